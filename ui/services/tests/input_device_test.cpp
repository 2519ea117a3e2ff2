// The touch and keypad threads on the simulated board's input devices: a
// tap (as the simulator window makes it from a mouse click) arrives as raw
// TSC2007 samples and is posted in pixels once calibrated; the TV cable key
// reaches the recorder control.
#include "fake_ports.h"
#include "keypad.h"
#include "sim_state.h"
#include "temp_board.h"
#include "touch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// The toolkit and the recorder as other threads reach them.
class ThreadSafeUi : public FakeUi {
public:
    using FakeUi::FakeUi;
    bool PostEvent(int type, unsigned p1, unsigned p2, unsigned p3) override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        posted.push_back({type, p1, p2, p3, 0});
        m_changed.notify_all();
        return true;
    }
    void LockDisplay() override
    {
        m_display.lock();
        held = true;
    }
    void UnlockDisplay() override
    {
        held = false;
        m_display.unlock();
    }
    // Waits (up to a generous ceiling) until `count` events were posted.
    std::vector<PostedEvent> WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> hold(m_mutex);
        m_changed.wait_for(hold, std::chrono::seconds(30), [&] { return posted.size() >= count; });
        return posted;
    }
    std::vector<PostedEvent> posted;

private:
    std::mutex m_mutex, m_display;
    std::condition_variable m_changed;
};

class ThreadSafeRecorder : public RecorderControl {
public:
    int Pid() override { return 4321; }
    int Status() override { return 0; }
    int Channels() override { return 1; }
    int CtrlDvr(int code, void*) override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        controls.push_back(code);
        m_changed.notify_all();
        return 1;
    }
    void RestartDvr() override {}
    std::vector<int> WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> hold(m_mutex);
        m_changed.wait_for(hold, std::chrono::seconds(30), [&] { return controls.size() >= count; });
        return controls;
    }
    std::vector<int> controls;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

TEST(InputDevices, ATapOnTheSimulatedPanelIsPostedInPixelsOnceCalibrated)
{
    zvtest::TempBoardRoot root;
    FakeBoard b;
    ThreadSafeUi ui(b.clock);
    b.ports.ui = &ui;
    b.devices.displayHeld = &ui.held;
    b.ports.clock = &UiProgramClock();
    TouchService touch(b.ports);
    b.ports.touch = &touch;
    ASSERT_EQ(touch.Start(), 1);

    // Uncalibrated: the raw units of the controller.
    int rawX = 0, rawY = 0;
    SimTouchRaw(137, 251, &rawX, &rawY);
    SimInjectTouch(137, 251, true);
    SimInjectTouch(137, 251, false);
    std::vector<PostedEvent> events = ui.WaitFor(2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].p1, unsigned {TOUCH_DOWN});
    EXPECT_EQ(static_cast<int>(events[0].p2), rawX);
    EXPECT_EQ(static_cast<int>(events[0].p3), rawY);
    EXPECT_EQ(events[1].p1, unsigned {TOUCH_UP});

    // The calibration screen's three targets, touched where the panel reports them.
    const TouchPoint targets[3] = {{48, 32}, {431, 160}, {240, 159}};
    TouchPoint raw[3];
    for (int i = 0; i < 3; ++i)
        SimTouchRaw(targets[i].x, targets[i].y, &raw[i].x, &raw[i].y);
    ASSERT_EQ(touch.SetCalibration(targets, raw, true), 1);
    SimInjectTouch(137, 251, true);
    SimInjectTouch(137, 251, false);
    events = ui.WaitFor(4);
    ASSERT_EQ(events.size(), 4u);
    for (int i : {2, 3}) {
        EXPECT_EQ(events[i].type, UI_EVENT_TOUCH);
        EXPECT_NEAR(static_cast<int>(events[i].p2), 137, 1);
        EXPECT_NEAR(static_cast<int>(events[i].p3), 251, 1);
    }
    touch.Stop();
}

TEST(InputDevices, TheTvCableKeyReachesTheRecorder)
{
    zvtest::TempBoardRoot root;
    FakeBoard b;
    ThreadSafeRecorder recorder;
    b.ports.recorder = &recorder;
    KeypadService keypad(b.ports);
    ASSERT_EQ(keypad.Start(), 1);
    SimInjectKey(227, 1);
    SimInjectKey(227, 0);
    EXPECT_EQ(recorder.WaitFor(2), (std::vector<int> {10, 11}));
    keypad.Stop();
}

}  // namespace
