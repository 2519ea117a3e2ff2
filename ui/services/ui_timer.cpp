// The program's clock object over the device services' clock.
#include "ui_timer.h"

namespace {

class ProgramClock : public UiClock {
public:
    UiMs NowMs() override { return UiNowMs(); }
};

}  // namespace

UiClock& UiProgramClock()
{
    static ProgramClock clock;
    return clock;
}
