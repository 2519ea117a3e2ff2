// Progress bar, scroll bar and list box: touch positions, layouts, paging,
// sorted insertion, selection by touch, and a screenshot of them all.
#include "rvx_fixture.h"
#include "rvx_list.h"
#include "rvx_progressbar.h"
#include "screenshot_check.h"

#include <cstdio>

namespace {

class Sink : public RVXObj {
public:
    explicit Sink(std::vector<std::string>* log) : RVXObj(nullptr, RVXRect(0, 0, 1, 1), 0), m_log(log) {}
    void Down(RVXProgressBar*, unsigned v) { m_log->push_back("down " + std::to_string(v)); }
    void Motion(RVXProgressBar*, unsigned v) { m_log->push_back("motion " + std::to_string(v)); }
    void Up(RVXProgressBar*, unsigned v) { m_log->push_back("up " + std::to_string(v)); }
    void ItemDown(RVXListBoxItem* i) { m_log->push_back("down " + i->m_text); }
    void ItemUp(RVXListBoxItem* i) { m_log->push_back("up " + i->m_text); }
    void Page(RVXButton* b) { m_log->push_back(std::string("page ") + b->GetText()); }

private:
    std::vector<std::string>* m_log;
};

class ListTest : public RvxTest {
protected:
    void Touch(std::initializer_list<rvx_event> events)
    {
        for (rvx_event ev : events)
            m_app->PumpIntoEvent(&ev);
    }
    std::vector<std::string> log;
};

TEST_F(ListTest, ProgressBarReportsTouchPositionsAcrossItsWidth)
{
    Sink sink(&log);
    RVXProgressBar bar(nullptr, RVXRect(40, 100, 400, 10), nullptr);
    bar.SetRange(0, 1000);
    bar.RegTouchDownHandler(&sink, static_cast<RVXProgressBar::Handler>(&Sink::Down));
    bar.RegTouchMotionHandler(&sink, static_cast<RVXProgressBar::Handler>(&Sink::Motion));
    bar.RegTouchUpHandler(&sink, static_cast<RVXProgressBar::Handler>(&Sink::Up));
    bar.Show();
    // Left end, middle, right end; a drag past either end reports that end.
    Touch({{3, 40, 105}, {5, 240, 105}, {5, 439, 105}, {5, 470, 300}, {5, 0, 105}, {4, 240, 105}});
    EXPECT_EQ(log, (std::vector<std::string> {"down 0", "motion 500", "motion 997", "motion 1000", "motion 0",
                       "up 500"}));
    EXPECT_EQ(bar.GetPos(), 0u);  // touches do not move it: the handler decides
    EXPECT_EQ(RVXEvent::GetCapture(), nullptr);

    bar.SetPos(5000);
    EXPECT_EQ(bar.GetPos(), 1000u);
    bar.SetRange(10, 20);
    bar.SetStep(4);
    bar.SetPos(0);
    EXPECT_EQ(bar.StepIt(), 4u);
    EXPECT_EQ(bar.StepIt(), 8u);
    EXPECT_EQ(bar.StepIt(), 10u);  // stops at maximum - minimum
    // Half full: the bar colour covers the left half exactly.
    bar.SetRange(0, 8);
    bar.SetPos(4);
    EXPECT_EQ(Pixel(40 + 199, 105), 0x0010u);  // dark blue (0x80 of 0xFF)
    EXPECT_EQ(Pixel(40 + 200, 105), 0u);  // the black background
    // A range of zero draws no bar and reports 0.
    bar.SetRange(5, 5);
    bar.SetPos(3);
    EXPECT_EQ(bar.GetPos(), 0u);
    EXPECT_EQ(Pixel(40, 105), 0u);
    log.clear();
    Touch({{3, 300, 105}, {4, 300, 105}});
    EXPECT_EQ(log, (std::vector<std::string> {"down 0", "up 0"}));
}

TEST_F(ListTest, ScrollBarLaysOutItsButtonsAndMovesTheThumb)
{
    RVXScrollBar v(nullptr, RVXRect(400, 0, 30, 230), 30, RVXScrollBar::VERTICAL, nullptr);
    EXPECT_EQ(RVXRect(*v.GetFirstArrow()), RVXRect(400, 0, 30, 30));
    EXPECT_EQ(RVXRect(*v.GetSecondArrow()), RVXRect(400, 200, 30, 30));
    EXPECT_EQ(RVXRect(*v.GetThumb()), RVXRect(400, 30, 30, 170));
    EXPECT_STREQ(v.GetFirstArrow()->GetText(), "\u25B2");
    v.SetRange(0, 4);
    v.SetPos(2);  // unit = 170 / 4 + 1 = 43.5
    EXPECT_EQ(RVXRect(*v.GetThumb()), RVXRect(400, 30 + 87, 30, 43));
    v.SetPos(9);
    EXPECT_EQ(v.GetPos(), 4u);
    v.SetType(RVXScrollBar::HORIZONTAL);
    EXPECT_EQ(RVXRect(*v.GetFirstArrow()), RVXRect(400, 0, 30, 230));
    EXPECT_STREQ(v.GetSecondArrow()->GetText(), "\u25B6");

    Sink sink(&log);
    RVXScrollBar h(nullptr, RVXRect(0, 280, 300, 40), 40, RVXScrollBar::HORIZONTAL, nullptr);
    h.RegPageUpHandler(&sink, static_cast<RVXButton::TouchHandler>(&Sink::Page));
    h.RegPageDownHandler(&sink, static_cast<RVXButton::TouchHandler>(&Sink::Page));
    h.Show();
    Touch({{3, 10, 300}, {4, 10, 300}, {3, 290, 300}, {4, 290, 300}, {3, 150, 300}, {4, 150, 300}});
    EXPECT_EQ(log, (std::vector<std::string> {"page \u25C0", "page \u25B6"}));
}

int ByText(RVXListBoxItem* a, RVXListBoxItem* b, bool ascending)
{
    int order = a->m_text.compare(b->m_text);
    return ascending ? order : -order;
}

int g_freed = 0;
void FreeData(void* data)
{
    ++g_freed;
    delete static_cast<int*>(data);
}

TEST_F(ListTest, SortedInsertionKeepsArrivalOrderAmongEquals)
{
    RVXListBox list(nullptr, RVXRect(0, 0, 200, 100), 20, nullptr);
    list.SortItems(ByText, true);
    const char* names[] = {"m", "c", "x", "c", "a", "m"};
    for (unsigned i = 0; i < 6; ++i)
        list.AddItem(new RVXListBoxItem(names[i], i, nullptr, nullptr));
    std::string order;
    for (RVXListBoxItem* i = list.GetFirstItem(); i; i = i->m_next)
        order += i->m_text + std::to_string(i->m_value) + " ";
    EXPECT_EQ(order, "a4 c1 c3 m0 m5 x2 ");
    EXPECT_EQ(list.GetTopItem()->m_text, "a");  // inserted before the top item: it is the top now

    RVXListBox down(nullptr, RVXRect(0, 0, 200, 100), 20, nullptr);
    down.SortItems(ByText, false);
    for (const char* n : {"b", "a", "c"})
        down.AddItem(new RVXListBoxItem(n, 0, nullptr, nullptr));
    EXPECT_EQ(down.GetFirstItem()->m_text, "c");
    EXPECT_FALSE(down.AddItem(nullptr));

    // Items that came before the order was set keep their places, and a
    // new item still goes before the first one it compares below.
    RVXListBox late(nullptr, RVXRect(0, 0, 200, 100), 20, nullptr);
    for (const char* n : {"z", "a"})
        late.AddItem(new RVXListBoxItem(n, 0, nullptr, nullptr));
    late.SortItems(ByText, true);
    late.AddItem(new RVXListBoxItem("m", 0, nullptr, nullptr));
    order.clear();
    for (RVXListBoxItem* i = late.GetFirstItem(); i; i = i->m_next)
        order += i->m_text;
    EXPECT_EQ(order, "mza");
}

TEST_F(ListTest, PagesAndTheBuddyFollowTheItems)
{
    struct Case {
        unsigned items;
        unsigned pages;
        bool buddyShown;
    } cases[] = {{0, 0, false}, {1, 1, false}, {10, 1, false}, {11, 2, true}, {25, 3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items);
        RVXListBox list(nullptr, RVXRect(0, 0, 300, 200), 20, nullptr);  // 10 rows a page
        auto* bar = new RVXScrollBar(nullptr, RVXRect(0, 0, 30, 200), 30, RVXScrollBar::VERTICAL, nullptr);
        list.SetBuddy(bar);
        list.Show();
        EXPECT_EQ(RVXRect(*bar), RVXRect(270, 0, 30, 200));
        for (unsigned i = 0; i < c.items; ++i)
            list.AddItem(new RVXListBoxItem(std::to_string(i).c_str(), i, nullptr, nullptr));
        EXPECT_EQ(list.GetPageCount(), c.pages);
        EXPECT_EQ(bar->GetMaxRange(), c.pages);
        EXPECT_EQ(bar->IsVisible(), c.buddyShown);
    }

    RVXListBox list(nullptr, RVXRect(0, 0, 300, 200), 20, nullptr);
    for (unsigned i = 0; i < 25; ++i)
        list.AddItem(new RVXListBoxItem(std::to_string(i).c_str(), i, nullptr, nullptr));
    list.PageUp(1);  // on the first page: nothing
    EXPECT_EQ(list.GetTopIndex(), 0u);
    list.PageDown(1);
    list.PageDown(1);
    EXPECT_EQ(list.GetTopIndex(), 20u);
    EXPECT_EQ(list.GetTopItem()->m_value, 20u);
    EXPECT_EQ(list.GetCurPage(), 2u);
    list.PageDown(1);  // on the last page: nothing
    EXPECT_EQ(list.GetTopIndex(), 20u);
    list.PageUp(2);
    EXPECT_EQ(list.GetTopItem()->m_value, 0u);
    list.PageMove(1);
    EXPECT_EQ(list.GetTopItem()->m_value, 10u);
    list.PageMove(3);  // no such page
    EXPECT_EQ(list.GetTopIndex(), 10u);
    list.PageTop();
    EXPECT_EQ(list.GetTopIndex(), 0u);
}

TEST_F(ListTest, DraggingTheThumbTurnsPages)
{
    // 50 rows, 10 a page: 5 pages. The thumb's motion asks for page
    // (y - 100 - row height) / ((200 - 2 * 20) / (5 + 1)) = (y - 120) / 26.
    RVXListBox list(nullptr, RVXRect(0, 100, 300, 200), 20, nullptr);
    auto* bar = new RVXScrollBar(nullptr, RVXRect(0, 0, 30, 200), 20, RVXScrollBar::VERTICAL, nullptr);
    list.SetBuddy(bar);
    for (unsigned i = 0; i < 50; ++i)
        list.AddItem(new RVXListBoxItem(std::to_string(i).c_str(), i, nullptr, nullptr));
    list.Show();
    RVXButton* thumb = bar->GetThumb();
    struct Step {
        int y;
        unsigned top;
    } steps[] = {{203, 30}, {230, 40}, {400, 40}, {150, 10}, {110, 0}};  // past the last page: stays
    Touch({{3, thumb->x + 5, thumb->y + 5}});
    ASSERT_EQ(RVXEvent::GetCapture(), thumb);
    for (const Step& s : steps) {
        Touch({{5, 285, s.y}});
        EXPECT_EQ(list.GetTopIndex(), s.top) << s.y;
        EXPECT_EQ(bar->GetPos(), s.top / 10) << s.y;
    }
    Touch({{4, 285, 110}});
    EXPECT_EQ(RVXEvent::GetCapture(), nullptr);
    // The arrows turn one page each.
    Touch({{3, 285, 290}, {4, 285, 290}});
    EXPECT_EQ(list.GetTopIndex(), 10u);
    Touch({{3, 285, 105}, {4, 285, 105}});
    EXPECT_EQ(list.GetTopIndex(), 0u);
}

TEST_F(ListTest, TouchSelectsRowsAndRemovedRowsLeaveNoTrace)
{
    Sink sink(&log);
    RVXListBox list(nullptr, RVXRect(20, 40, 200, 100), 20, nullptr);  // rows at y 40, 60, 80, 100, 120
    list.RegTouchDownHandler(&sink, static_cast<RVXListBox::Handler>(&Sink::ItemDown));
    list.RegTouchUpHandler(&sink, static_cast<RVXListBox::Handler>(&Sink::ItemUp));
    for (const char* n : {"zero", "one", "two"})
        list.AddItem(new RVXListBoxItem(n, 0, new int(1), FreeData));
    list.Show();
    struct Case {
        const char* name;
        std::vector<rvx_event> events;
        std::vector<std::string> calls;
    } cases[] = {
        {"press and release on one row", {{3, 50, 65}, {4, 60, 75}}, {"down one", "up one"}},
        {"released on another row: no touch-up", {{3, 50, 65}, {4, 50, 85}}, {"down one"}},
        {"released outside the list: no touch-up", {{3, 50, 45}, {4, 300, 45}}, {"down zero"}},
        {"an empty row takes the touch but reports nothing", {{3, 50, 125}, {4, 50, 125}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (rvx_event ev : c.events)
            m_app->PumpIntoEvent(&ev);
        EXPECT_EQ(log, c.calls);
        EXPECT_EQ(RVXEvent::GetCapture(), nullptr);
        log.clear();
    }
    // The top row removed: the next one is the top; a removed row is gone for touches.
    RVXListBoxItem* zero = list.GetFirstItem();
    EXPECT_TRUE(list.Delete(zero));
    EXPECT_FALSE(list.Delete(zero));
    EXPECT_EQ(list.GetTopItem()->m_text, "one");
    delete zero;
    EXPECT_EQ(g_freed, 1);
    Touch({{3, 50, 45}, {4, 50, 45}});
    EXPECT_EQ(log, (std::vector<std::string> {"down one", "up one"}));
    list.DeleteAll();
    EXPECT_EQ(g_freed, 3);
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.GetTopItem(), nullptr);
}

// Taps select the row drawn under them: rows begin below the top margin,
// and a tap in the margin selects nothing.
TEST_F(ListTest, TapsFollowTheTopMargin)
{
    Sink sink(&log);
    RVXListBox list(nullptr, RVXRect(20, 40, 200, 100), 20, nullptr);
    list.SetMargin(14, 0, 0, 0);  // rows drawn at y 54, 74, 94, 114
    list.RegTouchUpHandler(&sink, static_cast<RVXListBox::Handler>(&Sink::ItemUp));
    for (const char* n : {"zero", "one", "two", "three"})
        list.AddItem(new RVXListBoxItem(n, 0, nullptr, nullptr));
    list.Show();
    struct Case {
        int y;
        std::vector<std::string> calls;
    } cases[] = {
        {68, {"up zero"}},  // the first drawn row (54 to 74)
        {75, {"up one"}},
        {113, {"up two"}},
        {133, {"up three"}},
        {47, {}},           // the margin above the rows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        Touch({{3, 50, c.y}, {4, 50, c.y}});
        EXPECT_EQ(log, c.calls);
        EXPECT_EQ(RVXEvent::GetCapture(), nullptr);
        log.clear();
    }
}

// A list without a background picture: a row no longer held and the rows of
// a page turned away are erased to the list's colour.
TEST_F(ListTest, WithoutAPictureOldRowsAndTheHeldRowAreErased)
{
    RVXListBox list(nullptr, RVXRect(20, 40, 200, 100), 20, nullptr);  // 5 rows a page
    list.SetBgColor(GR_RGB(40, 40, 90));
    list.SetNormalTextColor(GR_RGB(255, 255, 255));
    for (const char* n : {"MMMMMMMM", "MMMMMMMM", "MMMMMMMM", "MMMMMMMM", "MMMMMMMM", "MMMMMMMM", "MMMMMMMM"})
        list.AddItem(new RVXListBoxItem(n, 0, nullptr, nullptr));
    list.Show();
    Drain();
    const std::uint16_t background = Pixel(215, 139);  // right of every text
    auto marked = [&](int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 20; x < 220; ++x)
                n += Pixel(x, y) != background;
        return n;
    };
    ASSERT_GT(marked(100, 140), 0) << "rows 3 and 4 drawn";

    // Held: the row is filled; released: erased again.
    Touch({{3, 200, 110}});
    EXPECT_GT(marked(100, 120), 300) << "the held row's fill";
    Touch({{4, 200, 110}});
    EXPECT_EQ(Pixel(200, 110), background);

    // The second page holds two items: rows 3 to 5 of the first are gone.
    list.PageDown(1);
    list.Redraw(false);
    EXPECT_GT(marked(40, 80), 0);
    EXPECT_EQ(marked(80, 140), 0);
}

TEST_F(ListTest, ScreenshotOfBarsAndAList)
{
    m_app->LoadDefaultFont(kTestCjkFont, 16);
    RVXThemeObj screen(nullptr, RVXRect(0, 0, 480, 320), 0, nullptr, nullptr);
    screen.SetName("screen");
    RVXProgressBar bar(&screen, RVXRect(10, 290, 460, 12), nullptr);
    bar.SetName("bar");
    bar.SetBgColor(GR_RGB(255, 255, 255));
    bar.SetRange(0, 300);
    RVXScrollBar horizontal(&screen, RVXRect(10, 250, 300, 30), 30, RVXScrollBar::HORIZONTAL, nullptr);
    horizontal.SetName("horizontal");
    horizontal.SetBgColor(GR_RGB(90, 90, 90));
    horizontal.SetRange(0, 3);
    RVXListBox list(&screen, RVXRect(10, 10, 300, 230), 24, nullptr);
    list.SetName("list");
    // The list draws no background of its own: the UI gives it a picture.
    std::uint16_t paper[2] = {0xEF7D, 0xDEFB};
    unsigned picture = RVXApp::LoadImageBufferRaw(paper, 1, 2, sizeof paper, GR_PF_RGB565, 0);
    list.SetImage(picture);
    list.SetMargin(2, 4, 2, 34);
    list.SetIndent(6);
    auto* buddy = new RVXScrollBar(nullptr, RVXRect(0, 0, 30, 230), 30, RVXScrollBar::VERTICAL, nullptr);
    buddy->SetName("buddy");
    buddy->SetBgColor(GR_RGB(90, 90, 90));
    list.SetBuddy(buddy);
    const char* rows[] = {"2026-12-13 01:02 前方 Front", "Задняя камера 02:10", "녹화 파일 03", "駐車 録画 04",
        "Grabación 05", "event 06", "normal 07", "parking 08", "manual 09", "後方 10", "11", "12"};
    for (const char* r : rows)
        list.AddItem(new RVXListBoxItem(r, 0, nullptr, nullptr));
    for (RVXScrollBar* s : {&horizontal, buddy}) {
        s->GetFirstArrow()->SetName((std::string(s->GetName()) + ".first").c_str());
        s->GetSecondArrow()->SetName((std::string(s->GetName()) + ".second").c_str());
        s->GetThumb()->SetName((std::string(s->GetName()) + ".thumb").c_str());
    }
    screen.Show();
    bar.SetPos(100);
    horizontal.SetPos(1);
    rvx_event press {3, 60, 10 + 24 * 2 + 5};  // hold the third row
    m_app->PumpIntoEvent(&press);
    Drain();
    std::string failure = CheckScreenshot("lists");
    EXPECT_TRUE(failure.empty()) << failure;
    list.ReleaseCapture();
    list.SetImage(0xFFFF);  // the list redraws as it goes
    RVXApp::FreeImage(picture);
}

}  // namespace
