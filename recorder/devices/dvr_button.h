// The keys and camera notices of "/dev/input/event0" in the stand-alone
// setting: buttons 1 to 4 (short and long presses; button 1 starts and
// stops a manual recording), camera unplugged, external camera motion, the
// video mode switch.
//
// Thread contract: DVRInitButton/DVRDeInitButton belong to the main
// thread; the button task owns its tracker and only posts to the queue.
#pragma once

#include "dvr_message.h"

#include <cstdint>

int DVRInitButton(DVR_MSG_HANDLE queue);
void DVRDeInitButton();

// One 16-byte input record.
struct DvrInputEvent {
    std::int32_t seconds;
    std::int32_t microseconds;
    std::uint16_t type;
    std::uint16_t code;
    std::int32_t value;
};
static_assert(sizeof(DvrInputEvent) == 16, "input records are 16 bytes");

enum {
    DVR_BUTTON_LONG_MS_1 = 4000,  // button 1 is held longer
    DVR_BUTTON_LONG_MS = 2000,    // buttons 2 to 4
};

// What the button task does with the records, apart from reading them:
// press times come from the records' own stamps, so `nowMs` given to
// DvrButtonPass must be on the same clock (the board's wall clock).
class DvrButtonTracker {
public:
    explicit DvrButtonTracker(DVR_MSG_HANDLE queue) : m_queue(queue) {}
    void OnEvent(const DvrInputEvent& event);
    // One pass of the task: reports at most one button held past its
    // long-press time.
    void OnPass(long long nowMs);

private:
    void Pressed(int button, bool longPress);
    void Post(int id);
    DVR_MSG_HANDLE m_queue;
    long long m_pressedAt[4] = {0, 0, 0, 0};
    bool m_held[4] = {false, false, false, false};
    bool m_longReported[4] = {false, false, false, false};
};
