// The keypad thread's records: camera-unplug keys restart the recorder, the
// TV cable key tells it about the TV output.
#include "fake_ports.h"
#include "keypad.h"

#include <gtest/gtest.h>

namespace {

// Each case gets a fresh board whose app record starts with rearCamera at 1 and feeds it one batch
// through Process. Only a press (value 1) of an unplug key restarts the recorder. Releases, the TV
// key's repeat (2), other keys and non-key records with the same codes change nothing.
TEST(Keypad, KeyRecordsDriveTheRecorder)
{
    struct Case {
        const char* name;
        std::vector<InputRecord> records;
        std::vector<int> controls;
        int restarts;
        std::vector<std::string> logged;
        int rearCamera;
    };
    const Case cases[] = {
        {"TV cable in, then out",
            {{0, 0, INPUT_EV_KEY, 227, 1}, {0, 0, INPUT_EV_SYN, 0, 0}, {0, 0, INPUT_EV_KEY, 227, 0}}, {10, 11}, 0,
            {}, 1},
        {"a repeat of the TV key tells nothing", {{0, 0, INPUT_EV_KEY, 227, 2}}, {}, 0, {}, 1},
        {"rear camera unplugged", {{0, 0, INPUT_EV_KEY, 206, 1}}, {}, 1, {"LogPut Rear Camera Disconnect"}, 0},
        {"front camera unplugged", {{0, 0, INPUT_EV_KEY, 183, 1}}, {}, 1, {"LogPut Front Camera Disconnect"}, 1},
        {"key releases of the cameras", {{0, 0, INPUT_EV_KEY, 206, 0}, {0, 0, INPUT_EV_KEY, 183, 0}}, {}, 0, {}, 1},
        {"not key records", {{0, 0, INPUT_EV_ABS, 206, 1}, {0, 0, INPUT_EV_SYN, 227, 1}}, {}, 0, {}, 1},
        {"other keys", {{0, 0, INPUT_EV_KEY, 2, 1}, {0, 0, INPUT_EV_KEY, 330, 1}}, {}, 0, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeBoard b;
        // Starting at 1 lets the rear-unplug case show the clear to 0, while the front-unplug case
        // shows rearCamera untouched.
        b.app.rearCamera = 1;
        KeypadService keypad(b.ports);
        keypad.Process(c.records.data(), static_cast<int>(c.records.size()));
        EXPECT_EQ(b.recorder.controls, c.controls);
        EXPECT_EQ(b.recorder.restarts, c.restarts);
        EXPECT_EQ(b.devices.calls, c.logged);
        EXPECT_EQ(b.app.rearCamera, c.rearCamera);
        // Both flags are expected to equal the restart count: 1 exactly when a camera unplug
        // restarts the recorder, and 0 otherwise.
        EXPECT_EQ(b.app.engineStopReported, c.restarts);
        EXPECT_EQ(b.app.silentRestart, c.restarts);
    }
}

// With no recorder wired, the unplug still clears rearCamera. The board's own fake recorder, now
// unreachable, must see no restart, so Process is expected to skip the null recorder.
TEST(Keypad, WithoutALiveViewTheKeysReachNoRecorder)
{
    FakeBoard b;
    b.ports.recorder = nullptr;
    KeypadService keypad(b.ports);
    const InputRecord unplug {0, 0, INPUT_EV_KEY, 206, 1};
    keypad.Process(&unplug, 1);
    EXPECT_EQ(b.app.rearCamera, 0);
    EXPECT_EQ(b.recorder.restarts, 0);
}

}  // namespace
