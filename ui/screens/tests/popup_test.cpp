// Popups: the buttons of each style and their modal results and handlers,
// one popup at a time (heap popups destroyed, automatic ones forgotten, a
// popup replaced from its own handler destroyed only after it), and the
// automatic close that calls no handler.
#include "screens_fixture.h"

#include "ui_popup.h"

#include "hvbbsetup.h"
#include "rvx_button.h"
#include "rvx_obj.h"

#include <memory>

namespace {

std::uint64_t g_now = 1000;
std::uint64_t TestClock() { return g_now; }

class PopupTest : public ScreensTest {
protected:
    void SetUp() override
    {
        ScreensTest::SetUp();
        g_now = 4294960000ull;  // just below 2^32 ms: timers must cross it
        GsSetClock(TestClock);
    }
    void TearDown() override
    {
        ScreensTest::TearDown();
        GsSetClock(nullptr);
    }
};

// Notes which handler ran, and can replace the popup from inside one.
class Handlers : public RVXObj {
public:
    Handlers() : RVXObj(nullptr, RVXRect(0, 0, 1, 1), 0) {}
    void Ok(UIPopup*) { calls += "ok "; }
    void Cancel(UIPopup*) { calls += "cancel "; }
    void Move(UIPopup*) { calls += "move "; }
    void Replace(UIPopup*)
    {
        calls += "replace ";
        UISplash::Create<UIPopupMini>(nullptr, 86, 85, "next", nullptr, 0)->Show();
    }
    std::string calls;
};

// A heap popup that tells when it is destroyed.
class CountedPopup : public UIPopup {
public:
    CountedPopup(int* deaths, int style) : UIPopup(nullptr, 57, 38, "text", nullptr, style, 0), m_deaths(deaths) {}
    ~CountedPopup() override { ++*m_deaths; }

private:
    int* m_deaths;
};

// The centre of a popup button, in screen coordinates.
void TapButton(UIPopup& popup, int index)
{
    RVXButton* button = popup.GetButton(index);
    ASSERT_NE(button, nullptr);
    ScreensTest::PostTap(button->x + button->width / 2, button->y + button->height / 2);
}

TEST_F(PopupTest, EachStyleHasItsButtonsAndResults)
{
    struct Case {
        int style;
        const char* labels[2];
        int xs[2];
        const char* calls[2];  // handler called by each button
        int results[2];
    };
    const Case cases[] = {
        {0, {nullptr, nullptr}, {0, 0}, {"", ""}, {0, 0}},
        {1, {"확인", nullptr}, {129, 0}, {"ok ", ""}, {1, 0}},
        {2, {"취소", nullptr}, {129, 0}, {"cancel ", ""}, {2, 0}},
        {3, {"이동", nullptr}, {129, 0}, {"move ", ""}, {3, 0}},
        {4, {"확인", "취소"}, {59, 194}, {"ok ", "cancel "}, {1, 2}},
        {5, {"이동", "확인"}, {59, 194}, {"move ", "ok "}, {3, 1}},
    };
    for (const Case& c : cases) {
        for (int pressed = 0; pressed < 2; ++pressed) {
            if (!c.labels[pressed])
                continue;
            Handlers handlers;
            UIPopup popup(nullptr, 57, 38, "message", nullptr, c.style, 0);
            popup.RegOkHandler(&handlers, &Handlers::Ok);
            popup.RegCancelHandler(&handlers, &Handlers::Cancel);
            popup.RegMoveHandler(&handlers, &Handlers::Move);
            for (int i = 0; i < 2; ++i) {
                RVXButton* button = popup.GetButton(i);
                if (!c.labels[i]) {
                    EXPECT_EQ(button, nullptr) << c.style;
                    continue;
                }
                ASSERT_NE(button, nullptr) << c.style;
                EXPECT_STREQ(button->GetText(), c.labels[i]);
                EXPECT_EQ(button->x - popup.x, c.xs[i]);
                EXPECT_EQ(button->y - popup.y, 175);
                EXPECT_EQ(button->width, 107);
                EXPECT_EQ(button->height, 49);
            }
            popup.Show();
            Drain();
            TapButton(popup, pressed);
            EXPECT_EQ(popup.RunModal(), c.results[pressed]) << "style " << c.style << " button " << pressed;
            EXPECT_EQ(handlers.calls, c.calls[pressed]) << "style " << c.style << " button " << pressed;
            EXPECT_FALSE(popup.IsVisible());
        }
    }
    // Style 0 has nothing to press and names no buttons.
    UIPopup bare(nullptr, 57, 38, "message", nullptr, 0, 0);
    EXPECT_EQ(bare.GetButton(0), nullptr);
}

TEST_F(PopupTest, AButtonWithoutHandlerStillClosesWithItsResult)
{
    UIPopup popup(nullptr, 57, 38, "message", nullptr, UIPopup::STYLE_OK_CANCEL, 0);
    popup.Show();
    TapButton(popup, 1);
    EXPECT_EQ(popup.RunModal(), UIPopup::RESULT_CANCEL);
}

TEST_F(PopupTest, AutoCloseEndsTheLoopWithoutHandlers)
{
    Handlers handlers;
    UIPopup popup(nullptr, 57, 38, "reminder", nullptr, UIPopup::STYLE_MOVE_OK, 60000);
    popup.RegOkHandler(&handlers, &Handlers::Ok);
    popup.RegMoveHandler(&handlers, &Handlers::Move);
    popup.Show();
    Drain();
    g_now += 59999;
    Drain();
    EXPECT_TRUE(popup.IsVisible()) << "closed before its minute";
    g_now += 1;
    EXPECT_EQ(popup.RunModal(), 0);
    EXPECT_FALSE(popup.IsVisible());
    EXPECT_EQ(handlers.calls, "");
}

TEST_F(PopupTest, OnlyOnePopupAtATime)
{
    int deaths = 0;
    CountedPopup* first = UISplash::Create<CountedPopup>(&deaths, 1);
    first->Show();
    EXPECT_EQ(UISplash::GetGlobal(), first);
    // A mini popup replaces the heap popup, which is destroyed.
    UIPopupMini* mini = UISplash::Create<UIPopupMini>(nullptr, 86, 85, "mini", nullptr, 0);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(UISplash::GetGlobal(), mini);
    {
        // An automatic popup replaces it in turn and is only forgotten when
        // replaced itself.
        CountedPopup automatic(&deaths, 1);
        automatic.Show();
        EXPECT_EQ(UISplash::GetGlobal(), &automatic);
        UIPopup next(nullptr, 57, 38, "next", nullptr, 1, 0);
        EXPECT_EQ(deaths, 1);
        EXPECT_FALSE(automatic.IsVisible());
        EXPECT_EQ(UISplash::GetGlobal(), &next);
    }
    EXPECT_EQ(deaths, 2);  // the automatic one, at the end of its scope
    EXPECT_EQ(UISplash::GetGlobal(), nullptr);
    UISplash::Create<CountedPopup>(&deaths, 1);
    UISplash::DestroyGlobal();
    EXPECT_EQ(deaths, 3);
    EXPECT_EQ(UISplash::GetGlobal(), nullptr);
}

TEST_F(PopupTest, APopupReplacedByItsOwnHandlerDiesAfterIt)
{
    int deaths = 0;
    Handlers handlers;
    CountedPopup* popup = UISplash::Create<CountedPopup>(&deaths, UIPopup::STYLE_OK);
    popup->RegOkHandler(&handlers, &Handlers::Replace);
    popup->Show();
    Drain();
    TapButton(*popup, 0);
    // The tap reaches the handler through the modal loop; the replacement
    // inside it must not free the popup under its loop.
    popup->RunModal();
    EXPECT_EQ(handlers.calls, "replace ");
    EXPECT_EQ(deaths, 1);
    ASSERT_NE(UISplash::GetGlobal(), nullptr);
    EXPECT_STREQ(UISplash::GetGlobal()->GetName(), "PopupMini");
}

TEST_F(PopupTest, AReplacedModalPopupGivesItsLoopBack)
{
    UIPopup waiting(nullptr, 57, 38, "waiting", nullptr, UIPopup::STYLE_OK, 0);
    waiting.Show();
    // The replacement arrives while the first waits (as the watch thread's
    // power-down notice would): the first loop ends with no result.
    RVXApp::PostEvent(GR_EVENT_TYPE_USER_NOTIFY, 5, 0, 0);
    struct Replacer : UIBase {
        Replacer() : UIBase(nullptr, RVXRect(0, 0, 1, 1)) {}
        bool OnUser(unsigned, unsigned, unsigned) override
        {
            UISplash::Create<UIPopup>(nullptr, 57, 38, "power", nullptr, 0, 0)->Show();
            return true;
        }
    } replacer;
    replacer.SetKeyFocus();
    EXPECT_EQ(waiting.RunModal(), 0);
    EXPECT_FALSE(waiting.IsVisible());
    replacer.ReleaseKeyFocus();
}

TEST_F(PopupTest, ShowingWakesTheDisplayUnlessItSleepsOnPurpose)
{
    for (int sleep : {0, 1}) {
        g_pBbAppInst->lcdSleep = sleep;
        UIPopup popup(nullptr, 57, 38, "text", nullptr, 1, 0);
        fake::Take();
        popup.Show();
        EXPECT_EQ(fake::Take(), sleep ? "McuWdtReset(30)" : "McuWdtReset(30) TouchSetHibernation(0) LcdExitSleep LcdBacklightOn");
        popup.Hide();
        EXPECT_EQ(fake::Take(), "TouchSetHibernation(60)");
    }
}

TEST_F(PopupTest, ParkingReportValues)
{
    UIPopupReport report(nullptr, 57, 38, kFixedTime, 3, 12, kFixedTime + 3600 * 26 + 59, 5, 10000);
    EXPECT_STREQ(report.GetName(), "PopupReport");
    EXPECT_STREQ(report.GetValue(0), "03/07 09:05:04");
    EXPECT_STREQ(report.GetValue(1), "3");
    EXPECT_STREQ(report.GetValue(2), "12");
    EXPECT_STREQ(report.GetValue(3), "03/08 11:06:03");
    EXPECT_EQ(report.GetStyle(), 5);
    EXPECT_EQ(report.GetAutoClose(), 10000u);
}

}  // namespace
