// The program-wide wiring of the device threads, and the controls that
// stand in while no screen has registered its own.
#include "service_wiring.h"

namespace {

class NoRecorder : public RecorderControl {
public:
    int Pid() override { return 0; }
    int Status() override { return -1; }
    int Channels() override { return 1; }
    int CtrlDvr(int, void*) override { return 0; }
    void RestartDvr() override {}
};

class NoPlayer : public PlayerControl {
public:
    int Pid() override { return 0; }
    int Status() override { return 2; }
    bool CtrlPlayer(int, void*) override { return false; }
};

}  // namespace

RecorderControl& NoRecorderControl()
{
    static NoRecorder none;
    return none;
}

PlayerControl& NoPlayerControl()
{
    static NoPlayer none;
    return none;
}

ServicePorts& UiServicePorts()
{
    static ServicePorts ports;
    return ports;
}

void UiSetRecorderControl(RecorderControl* control)
{
    UiServicePorts().recorder.store(control);
}

void UiSetPlayerControl(PlayerControl* control)
{
    UiServicePorts().player.store(control);
}
