// Where events go: touch, key, timer and user events through the object
// tree, the capture and key-focus chains, modal loops, quit requests and
// events posted from other threads.
#include "rvx_fixture.h"

#include <functional>
#include <thread>

namespace {

class RoutingTest : public RvxTest {
public:
    std::unique_ptr<RVXApp> MakeApp() override { return std::make_unique<RecordingApp>(&log); }
    void SetUp() override
    {
        RvxTest::SetUp();
        // A (A1 under A2 where they overlap) and B in front of it.
        a = new Recorder(nullptr, RVXRect(0, 0, 200, 200), "A", &log);
        a1 = new Recorder(a, RVXRect(10, 10, 60, 60), "A1", &log);
        a2 = new Recorder(a, RVXRect(40, 40, 60, 60), "A2", &log);
        b = new Recorder(nullptr, RVXRect(300, 0, 100, 100), "B", &log);
        a->Show();
        b->Show();
        Drain();
        log.clear();
    }
    void TearDown() override
    {
        delete b;
        delete a;
        RvxTest::TearDown();
    }
    // Queues a window-system event as the window system's own clients would.
    void Post(int type, GR_WINDOW_ID wid, unsigned w0, unsigned w1, unsigned w2)
    {
        RVXLock lock;
        GR_EVENT* ev = GsAllocEvent(GsPrepareWindow(RVXApp::GetWinId())->eventclients.at(0).client);
        ev->general = {type, wid, {w0, w1, w2, 0, 0, 0}};
        GrPostEventDone();
    }
    RecordingApp* app() { return static_cast<RecordingApp*>(m_app.get()); }

    std::vector<std::string> log;
    std::unique_ptr<Recorder> extra;
    Recorder *a = nullptr, *a1 = nullptr, *a2 = nullptr, *b = nullptr;
};

TEST_F(RoutingTest, ToolkitEventsFollowCaptureFocusAndTheTree)
{
    struct Case {
        const char* name;
        std::function<void(RoutingTest&)> setUp;
        rvx_event event;
        bool handled;
        std::vector<std::string> calls;
    } cases[] = {
        {"a touch climbs from the deepest object to the top, handled or not", nullptr, {3, 50, 50}, true,
            {"A2:TouchDown(50,50)", "A:TouchDown(50,50)"}},
        {"an object that takes the touch ends the climb", [](RoutingTest& t) { t.a2->m_touchAnswer = true; },
            {4, 50, 50}, true, {"A2:TouchUp(50,50)"}},
        {"the front child wins where children overlap; the one behind gets the rest", nullptr, {5, 20, 20}, true,
            {"A1:TouchMotion(20,20)", "A:TouchMotion(20,20)"}},
        {"a touch over nothing goes to the application, then every top-level object",
            nullptr, {3, 450, 300}, false, {"app:TouchDown(450,300)"}},
        {"the application may take a touch over nothing", [](RoutingTest& t) { t.app()->m_touchAnswer = true; },
            {3, 450, 300}, true, {"app:TouchDown(450,300)"}},
        {"the capture holder gets every touch, wherever it is", [](RoutingTest& t) { t.b->SetCapture(); },
            {3, 50, 50}, false, {"B:TouchDown(50,50)"}},
        {"a hidden top-level object in front still takes the point, and nothing gets it",
            [](RoutingTest& t) {
                auto* c = new Recorder(nullptr, RVXRect(0, 0, 100, 100), "C", &t.log);
                c->Show();
                c->Hide();
                t.extra.reset(c);
            },
            {3, 20, 20}, true, {}},
        {"a key goes to the focus holder first", [](RoutingTest& t) {
             t.a1->SetKeyFocus();
             t.a1->m_keyAnswer = true;
         },
            {1, 7, 0}, true, {"A1:KeyDown(7,0)"}},
        {"a key the focus holder refuses goes to the top-level objects front to back",
            [](RoutingTest& t) { t.a1->SetKeyFocus(); }, {2, 7, 0}, false,
            {"A1:KeyUp(7,0)", "B:KeyUp(7,0)", "A:KeyUp(7,0)"}},
        {"while captured, keys go to the capture holder only", [](RoutingTest& t) {
             t.a1->SetKeyFocus();
             t.a2->SetCapture();
         },
            {1, 9, 0}, false, {"A2:KeyDown(9,0)"}},
        {"event types the toolkit does not know go nowhere", nullptr, {9, 50, 50}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.setUp)
            c.setUp(*this);
        log.clear();
        rvx_event ev = c.event;
        EXPECT_EQ(m_app->PumpIntoEvent(&ev), c.handled);
        EXPECT_EQ(log, c.calls);
        log.clear();
        extra.reset();
        for (Recorder* r : {a, a1, a2, b}) {
            r->ReleaseCapture();
            r->ReleaseKeyFocus();
            r->m_touchAnswer = r->m_keyAnswer = false;
        }
        app()->m_touchAnswer = false;
    }
}

TEST_F(RoutingTest, WindowSystemEventsReachTheirTargetsDirectly)
{
    struct Case {
        const char* name;
        bool focusOnA1;
        int type;
        int wid;  // 0: the application's window; -1: A1's window; else as given
        unsigned w0, w1, w2;
        std::vector<std::string> calls;
    } cases[] = {
        {"a timer goes to the object owning the window", false, 21, -1, 5, 0, 0, {"A1:Timer(5,0)"}},
        {"a timer for a window nobody owns goes to the fallback", false, 21, 999, 6, 0, 0, {"app:Timer(6,0)"}},
        {"a user event goes to the focus holder", true, 28, 0, 3, 4, 0, {"A1:User(3,4)"}},
        {"without focus, to the front-most top-level object", false, 28, 0, 3, 4, 0, {"B:User(3,4)"}},
        {"types 24 and 29 are user events too", false, 24, 0, 1, 2, 0, {"B:User(1,2)"}},
        {"keypad: 0 presses", true, 26, 0, 0, 61, 0, {"A1:KeyDown(61,0)"}},
        {"keypad: 1 releases", false, 26, 0, 1, 61, 0, {"B:KeyUp(61,0)"}},
        {"keypad: other values do nothing", false, 26, 0, 2, 61, 0, {}},
        {"touch input becomes a toolkit touch at the point", false, 27, 0, 1, 20, 20,
            {"A1:TouchDown(20,20)", "A:TouchDown(20,20)"}},
        {"touch kind 3 is motion", false, 27, 0, 3, 320, 10, {"B:TouchMotion(320,10)"}},
        {"touch kinds other than 1 to 3 are dropped", false, 27, 0, 4, 20, 20, {}},
        {"unknown types are dropped", false, 23, 0, 1, 2, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.focusOnA1)
            a1->SetKeyFocus();
        GR_WINDOW_ID wid = c.wid == 0 ? RVXApp::GetWinId() : c.wid == -1 ? a1->GetWinId() : c.wid;
        Post(c.type, wid, c.w0, c.w1, c.w2);
        EXPECT_EQ(Drain(), 1);
        EXPECT_EQ(log, c.calls);
        log.clear();
        a1->ReleaseKeyFocus();
    }
    EXPECT_FALSE(RVXEvent::IsEmergencyQuit());
}

TEST_F(RoutingTest, CaptureAndFocusAreStacks)
{
    EXPECT_EQ(a1->SetCapture(), nullptr);
    EXPECT_EQ(a2->SetCapture(), a1);
    a1->ReleaseCapture();  // not on top: nothing happens
    EXPECT_EQ(RVXEvent::GetCapture(), a2);
    EXPECT_EQ(a2->SetCapture(), a1);  // already the holder: its predecessor, no change
    a2->ReleaseCapture();
    EXPECT_EQ(RVXEvent::GetCapture(), a1);
    a1->ReleaseCapture();
    EXPECT_EQ(RVXEvent::GetCapture(), nullptr);

    a1->SetKeyFocus();
    b->SetKeyFocus();
    delete b;  // a shown holder is hidden first, which hands focus back
    b = nullptr;
    EXPECT_EQ(RVXEvent::GetKeyFocus(), a1);
    auto* unseen = new Recorder(nullptr, RVXRect(0, 0, 5, 5), "U", &log);
    unseen->SetKeyFocus();
    delete unseen;  // never shown: the focus is dropped, not handed back
    EXPECT_EQ(RVXEvent::GetKeyFocus(), nullptr);
    a2->SetCapture();
    a2->Hide();  // hiding releases what the object holds
    EXPECT_EQ(RVXEvent::GetCapture(), nullptr);
    b = new Recorder(nullptr, RVXRect(300, 0, 100, 100), "B", &log);
}

// A modal object: only its subtree sees touches, timers still reach others,
// and a user event ends the loop with a status.
class ModalBox : public Recorder {
public:
    using Recorder::Recorder;
    bool OnUser(unsigned p1, unsigned p2, unsigned p3) override
    {
        Recorder::OnUser(p1, p2, p3);
        SetModalStatus(static_cast<int>(p1));
        QuitModal();
        return true;
    }
};

TEST_F(RoutingTest, ModalLoopKeepsTouchesInItsSubtree)
{
    ModalBox box(nullptr, RVXRect(100, 100, 100, 100), "M", &log);
    box.Show();
    Drain();
    log.clear();
    Post(27, RVXApp::GetWinId(), 1, 20, 20);    // over A1: outside the modal object
    Post(21, a1->GetWinId(), 8, 0, 0);          // A1's timer still fires
    Post(27, RVXApp::GetWinId(), 1, 150, 150);  // inside the modal object
    Post(28, RVXApp::GetWinId(), 42, 0, 0);     // front-most: the modal object
    EXPECT_EQ(box.RunModal(), 42);
    EXPECT_EQ(log, (std::vector<std::string> {"A1:Timer(8,0)", "M:TouchDown(150,150)", "M:User(42,0)"}));
}

TEST_F(RoutingTest, QuitRequestEndsEveryLoop)
{
    ModalBox box(nullptr, RVXRect(100, 100, 100, 100), "M", &log);
    box.Show();
    // A quit posted the way the signal handler does it, with no lock taken.
    GsPostQuitFromSignal();
    EXPECT_EQ(box.RunModal(), 0);
    EXPECT_TRUE(RVXEvent::IsEmergencyQuit());
    m_app->RunLoop();  // returns at once
    SUCCEED();
}

TEST_F(RoutingTest, EventsPostedFromAnotherThreadArriveInOrderAndWakeTheLoop)
{
    // B records motions wherever they are: it holds the capture.
    b->SetCapture();
    std::thread poster([] {
        for (unsigned i = 0; i < 200; ++i)
            RVXApp::PostEvent(27, 3, i, 7);
        RVXApp::PostEvent(28, 5, 6, 0);
        RVXApp::PostEvent(25, 0, 0, 0);
    });
    m_app->RunLoop();  // blocks until the poster's events wake it
    poster.join();
    ASSERT_EQ(log.size(), 201u);
    for (unsigned i = 0; i < 200; ++i)
        EXPECT_EQ(log[i], "B:TouchMotion(" + std::to_string(i) + ",7)");
    EXPECT_EQ(log.back(), "B:User(5,6)");
}

TEST(PostEventTest, RefusedWithoutAnOpenApplication)
{
    EXPECT_FALSE(RVXApp::PostEvent(28, 1, 2, 3));
}

}  // namespace
