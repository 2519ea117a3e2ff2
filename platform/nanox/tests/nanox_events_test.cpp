// The event queue and timers: timers run on the server's clock (injected
// here), posting threads wake a blocked fetch.
#include "nanox_fixture.h"

#include <atomic>
#include <thread>

namespace {

std::atomic<std::uint64_t> g_now {1000};
std::uint64_t FakeClock() { return g_now; }

class TimerTest : public NanoxTest {
protected:
    void SetUp() override
    {
        NanoxTest::SetUp();
        g_now = 1000;
        GsSetClock(FakeClock);
        m_win = GrNewWindow(GR_ROOT_WINDOW_ID, 0, 0, 4, 4, 0, kRed, 0);
    }
    // Timer ids of the events due at `now`.
    std::vector<unsigned> FiredAt(std::uint64_t now)
    {
        g_now = now;
        std::vector<unsigned> ids;
        for (const GR_EVENT& ev : TakeEvents()) {
            EXPECT_EQ(ev.type, GR_EVENT_TYPE_TIMER);
            EXPECT_EQ(ev.timer.wid, m_win);
            ids.push_back(ev.timer.tid);
        }
        return ids;
    }
    GR_WINDOW_ID m_win = 0;
};

TEST_F(TimerTest, PeriodicAndOneShotTimersFireOnTheirClock)
{
    GR_TIMER_ID periodic = GrCreateTimer(m_win, 70, 1);
    GR_TIMER_ID once = GrCreateTimer(m_win, 130, 0);
    ASSERT_NE(periodic, 0u);
    ASSERT_NE(once, 0u);
    using Ids = std::vector<unsigned>;
    EXPECT_EQ(FiredAt(1069), Ids {});
    EXPECT_EQ(FiredAt(1070), Ids {periodic});
    EXPECT_EQ(FiredAt(1139), Ids {once});  // the periodic one is next due at 1140
    EXPECT_EQ(FiredAt(1500), Ids {periodic});  // a late fetch gives one event, not a burst
    EXPECT_EQ(FiredAt(1569), Ids {});
    EXPECT_EQ(FiredAt(1570), Ids {periodic});
    GrStopTimer(periodic);
    EXPECT_EQ(FiredAt(2000), Ids {});
    GrSetTimerTime(periodic, 55);  // restarts it
    EXPECT_EQ(FiredAt(2055), Ids {periodic});
    GrSetTimerTime(once, 10);  // a one-shot timer may be re-armed
    EXPECT_EQ(FiredAt(2065), Ids {once});
    GrDestroyTimer(periodic);
    EXPECT_EQ(FiredAt(3000), Ids {});
}

TEST_F(TimerTest, ShortPeriodicTimersAreRefusedAndWindowsTakeTheirTimersAlong)
{
    GrSetErrorHandler([](GR_EVENT*) {});
    EXPECT_EQ(GrCreateTimer(m_win, 49, 1), 0u);
    EXPECT_NE(GrCreateTimer(m_win, 49, 0), 0u);  // a one-shot may be short
    EXPECT_EQ(GrCreateTimer(999, 100, 1), 0u);
    GrCreateTimer(m_win, 50, 1);
    GrDestroyWindow(m_win);
    EXPECT_TRUE(FiredAt(5000).empty());
    GrSetErrorHandler(nullptr);
}

TEST_F(NanoxTest, APostFromAnotherThreadWakesABlockedFetch)
{
    GR_WINDOW_ID root = GrNewWindow(GR_ROOT_WINDOW_ID, 0, 0, 4, 4, 0, kRed, 0);
    GrSelectEvents(root, GR_EVENT_MASK_EXPOSURE);
    GR_CLIENT* client = GsPrepareWindow(root)->eventclients.at(0).client;
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        GR_EVENT* ev = GsAllocEvent(client);
        ev->general = {GR_EVENT_TYPE_USER_NOTIFY, root, {7, 8, 9, 0, 0, 0}};
        GrPostEventDone();
    });
    GR_EVENT ev {};
    GrGetNextEvent(&ev);  // blocks until the poster's event arrives
    poster.join();
    EXPECT_EQ(ev.type, GR_EVENT_TYPE_USER_NOTIFY);
    EXPECT_EQ(ev.general.words[2], 9u);
    // The quit of a signal handler comes before anything queued.
    GR_EVENT* queued = GsAllocEvent(client);
    queued->general = {GR_EVENT_TYPE_USER, root, {1, 0, 0, 0, 0, 0}};
    GrPostEventDone();
    GsPostQuitFromSignal();
    GrGetNextEvent(&ev);
    EXPECT_EQ(ev.type, GR_EVENT_TYPE_QUIT);
    GrGetNextEvent(&ev);
    EXPECT_EQ(ev.type, GR_EVENT_TYPE_USER);
}

}  // namespace
