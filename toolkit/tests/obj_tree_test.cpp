// The object tree: geometry in screen coordinates, the show/hide life
// cycle, searches, repainting after a hide, text alignment and rectangles.
#include "rvx_fixture.h"

namespace {

class TreeTest : public RvxTest {
protected:
    std::vector<std::string> log;
};

constexpr std::uint16_t kRed = 0xF800, kBlue = 0x001F, kGreen = 0x07E0, kBlack = 0;

TEST_F(TreeTest, ChildGeometryIsKeptInScreenCoordinates)
{
    Recorder top(nullptr, RVXRect(100, 50, 200, 200), "top", &log);
    auto* child = new Recorder(&top, RVXRect(10, 20, 50, 50), "child", &log);
    auto* grandchild = new Recorder(child, RVXRect(5, 5, 10, 10), "grandchild", &log);
    EXPECT_EQ(RVXRect(*grandchild), RVXRect(115, 75, 10, 10));
    EXPECT_TRUE(top.MoveObj(0, 0, false));
    EXPECT_EQ(RVXRect(*grandchild), RVXRect(15, 25, 10, 10));
    EXPECT_FALSE(top.MoveObj(0, 0, true));  // already there
    EXPECT_TRUE(child->MoveObj(30, 30, false));
    EXPECT_EQ(RVXRect(*child), RVXRect(30, 30, 50, 50));
    EXPECT_EQ(RVXRect(*grandchild), RVXRect(35, 35, 10, 10));

    // Removing converts back to parent-relative; a stranger is refused.
    Recorder stranger(nullptr, RVXRect(7, 8, 9, 9), "stranger", &log);
    EXPECT_FALSE(top.RemoveChild(&stranger));
    EXPECT_EQ(RVXRect(stranger), RVXRect(7, 8, 9, 9));
    EXPECT_FALSE(top.RemoveChild(nullptr));
    EXPECT_TRUE(child->RemoveChild(grandchild));
    EXPECT_EQ(RVXRect(*grandchild), RVXRect(5, 5, 10, 10));
    // Adopting moves it from wherever it was.
    top.AddChild(grandchild);
    EXPECT_EQ(top.GetChildList()->m_first, grandchild);
    EXPECT_EQ(grandchild->GetParent(), &top);
    EXPECT_EQ(RVXRect(*grandchild), RVXRect(5, 5, 10, 10));
    EXPECT_EQ(top.GetChildList()->m_count, 2u);

    // The window follows: the grandchild paints at its screen place.
    top.m_colour = 0xFF000000;
    grandchild->m_colour = 0xFF00FF00;
    top.Show();
    EXPECT_EQ(Pixel(7, 7), kGreen);
    EXPECT_EQ(Pixel(4, 4), kBlack);
    EXPECT_EQ(Pixel(15, 15), kBlack);
}

TEST_F(TreeTest, ShowAndHideRunTheLifeCycle)
{
    Recorder parent(nullptr, RVXRect(0, 0, 100, 100), "P", &log);
    auto* child = new Recorder(&parent, RVXRect(10, 10, 20, 20), "C", &log);
    child->Show();  // the parent is not shown: only the hidden mark goes
    EXPECT_FALSE(child->IsVisible());
    parent.Show();
    EXPECT_TRUE(child->IsVisible());
    EXPECT_EQ(log, (std::vector<std::string> {"P:Init", "C:Init"}));
    child->Hide();
    EXPECT_TRUE(child->IsHidden());
    parent.Hide();
    parent.Show();  // a hidden child stays hidden
    EXPECT_FALSE(child->IsVisible());
    child->Show();  // shown again: Init again
    EXPECT_EQ(log, (std::vector<std::string> {"P:Init", "C:Init", "P:Init", "C:Init"}));
}

TEST_F(TreeTest, HidingAChildRepaintsTheParentOverItsArea)
{
    Recorder parent(nullptr, RVXRect(0, 0, 200, 200), "P", &log);
    auto* child = new Recorder(&parent, RVXRect(30, 40, 50, 20), "C", &log);
    child->m_colour = 0xFFFF0000;  // blue
    parent.Show();
    EXPECT_EQ(Pixel(35, 45), kBlue);
    EXPECT_EQ(Pixel(25, 45), kRed);
    child->Hide();
    EXPECT_EQ(Pixel(35, 45), kRed);
    EXPECT_EQ(Pixel(79, 59), kRed);
}

TEST_F(TreeTest, HidingATopLevelObjectLeavesRepaintingToTheExposure)
{
    Recorder back(nullptr, RVXRect(0, 0, 200, 200), "back", &log);
    Recorder front(nullptr, RVXRect(50, 50, 50, 50), "front", &log);
    front.m_colour = 0xFFFF0000;
    back.Show();
    front.Show();
    Drain();
    EXPECT_EQ(Pixel(60, 60), kBlue);
    front.Hide();
    // The window system paints the uncovered background; the exposure of
    // the root window makes the application redraw every object.
    EXPECT_EQ(Pixel(60, 60), kBlack);
    EXPECT_GE(Drain(), 1);
    EXPECT_EQ(Pixel(60, 60), kRed);
}

TEST_F(TreeTest, SearchesGoFrontToBackAndChildrenFirst)
{
    Recorder a(nullptr, RVXRect(0, 0, 100, 100), "a", &log);
    auto* deep = new Recorder(new Recorder(&a, RVXRect(0, 0, 50, 50), "a1", &log), RVXRect(0, 0, 10, 10), "x", &log);
    auto* shallow = new Recorder(&a, RVXRect(60, 60, 10, 10), "a2", &log);
    Recorder b(nullptr, RVXRect(0, 0, 100, 100), "x", &log);
    // New top-level objects go to the back: a's subtree is searched first.
    EXPECT_EQ(RVXApp::FindObjByName("x"), deep);
    b.Show();
    EXPECT_EQ(RVXApp::FindObjByName("x"), &b);
    b.SetName("b");
    EXPECT_EQ(RVXApp::FindObjByName("x"), deep);
    EXPECT_EQ(RVXApp::FindObjById(shallow->GetWinId()), shallow);
    EXPECT_EQ(RVXApp::FindObjById(12345), nullptr);
    EXPECT_EQ(RVXApp::FindObjByName(nullptr), nullptr);
    b.Hide();
    EXPECT_EQ(RVXObj::FindObjList(65, 65), &b);  // in front, if hidden
    b.SendToBack();
    EXPECT_EQ(RVXObj::FindObjList(65, 65), &a);  // nothing of a shown yet
    a.Show();
    EXPECT_EQ(RVXObj::FindObjList(65, 65), shallow);
    EXPECT_EQ(RVXObj::FindObjList(5, 5), deep);
    EXPECT_EQ(RVXObj::FindObjList(300, 5), nullptr);
}

TEST_F(TreeTest, DestroyingAParentDestroysItsChildren)
{
    auto* parent = new Recorder(nullptr, RVXRect(0, 0, 100, 100), "P", &log);
    new Recorder(new Recorder(parent, RVXRect(0, 0, 50, 50), "C", &log), RVXRect(0, 0, 5, 5), "G", &log);
    parent->Show();
    unsigned before = RVXObj::GetObjList()->m_count;
    delete parent;  // the sanitizer build catches a child left behind or freed twice
    EXPECT_EQ(RVXObj::GetObjList()->m_count, before - 1);
    EXPECT_EQ(RVXApp::FindObjByName("G"), nullptr);
}

TEST_F(TreeTest, RectangleIntersection)
{
    struct Case {
        RVXRect a, b, expected;
    } cases[] = {
        {RVXRect(0, 0, 10, 10), RVXRect(10, 0, 5, 5), RVXRect(0, 0, 0, 0)},
        {RVXRect(0, 0, 10, 10), RVXRect(9, 9, 5, 5), RVXRect(9, 9, 1, 1)},
        {RVXRect(5, 5, 10, 10), RVXRect(0, 0, 30, 7), RVXRect(5, 5, 10, 2)},
        {RVXRect(-4, -4, 8, 8), RVXRect(0, 0, 8, 8), RVXRect(0, 0, 4, 4)},
        {RVXRect(0, 0, 10, 10), RVXRect(0, 11, 10, 10), RVXRect(0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a / c.b, c.expected);
        EXPECT_EQ(c.b / c.a, c.expected);
    }
    RVXRect r(1, 2, 3, 4);
    r = RVXRect(5, 6, 7, 8);
    r.m_left = 9;  // the views stay bound to the object's own fields
    EXPECT_EQ(r.x, 9);
    EXPECT_EQ(RVXRect::invisible, RVXRect(-1, -1, 1, 1));
}

// Records where text is drawn by looking at the lit rows of the screen.
class TextBox : public RVXObj {
public:
    TextBox(const RVXRect& rect, const char* text, RVX_ALIGN align) : RVXObj(nullptr, rect, 0), m_align(align)
    {
        SetText(text);
    }
    void OnDraw() override
    {
        SetFgColor(0xFF000000);
        DrawRect(0, 0, width, height, true);
        SetFgColor(0xFFFFFFFF);
        DrawTextAlign(0, 0, width, height, nullptr, m_align);
    }
    RVX_ALIGN m_align;
};

// The first and last screen rows with a lit pixel in columns [x0, x1).
std::pair<int, int> LitRows(const std::uint16_t* screen, int x0, int x1, int y0, int y1)
{
    int first = -1, last = -1;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (screen[y * 480 + x]) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
    return {first, last};
}

int FirstLitColumn(const std::uint16_t* screen, int y0, int y1)
{
    for (int x = 0; x < 480; ++x)
        for (int y = y0; y < y1; ++y)
            if (screen[y * 480 + x])
                return x;
    return -1;
}

TEST_F(TreeTest, AlignedTextLandsWhereTheAlignmentSays)
{
    // Font size 16: "A\nB" in a box two sizes high, middle: A in the top
    // 16 rows, B in the next 16.
    TextBox box(RVXRect(0, 0, 100, 32), "A\nB", RVX_ALIGN_MIDDLE);
    box.Show();
    auto rowsA = LitRows(GsScreenPixels(), 0, 100, 0, 16);
    auto rowsB = LitRows(GsScreenPixels(), 0, 100, 16, 32);
    EXPECT_GE(rowsA.first, 0);
    EXPECT_GE(rowsB.first, 16);
    EXPECT_EQ(rowsB.first - rowsA.first, 16);  // one font size lower

    // Bottom alignment in a taller box puts the last line's glyph bottom
    // near the box bottom; right alignment ends near the right edge.
    TextBox bottom(RVXRect(0, 100, 200, 90), "Xy", static_cast<RVX_ALIGN>(RVX_ALIGN_BOTTOM | RVX_ALIGN_RIGHT));
    bottom.Show();
    auto rows = LitRows(GsScreenPixels(), 0, 200, 100, 190);
    EXPECT_GE(rows.first, 100 + 90 - 16 - 2);
    int left = FirstLitColumn(GsScreenPixels(), 100, 190);
    int w = 0, h = 0, base = 0;
    bottom.GetTextSize("Xy", w, h, base);
    EXPECT_NEAR(left, 200 - w, 2);

    // Centre: the text sits in the middle of the width.
    TextBox centre(RVXRect(0, 200, 300, 20), "Xy", RVX_ALIGN_CENTER);
    centre.Show();
    EXPECT_NEAR(FirstLitColumn(GsScreenPixels(), 200, 220), (300 - w) / 2, 2);

    // Spread: three lines over 90 pixels; the gap grows by (90 - 48) / 2.
    TextBox spread(RVXRect(300, 0, 100, 90), "A\nA\nA", RVX_ALIGN_SPREAD);
    spread.Show();
    auto one = LitRows(GsScreenPixels(), 300, 400, 0, 30);
    auto two = LitRows(GsScreenPixels(), 300, 400, 30, 60);
    EXPECT_EQ(two.first - one.first, 16 + 21);
}

TEST_F(TreeTest, LongTextIsCutAtOneHundredBytesOnACharacterBoundary)
{
    RVXObj obj(nullptr, RVXRect(0, 0, 10, 10), 0);
    int w100 = 0, w101 = 0, wCut = 0, h = 0, base = 0;
    obj.GetTextSize(std::string(100, 'x').c_str(), w100, h, base);
    obj.GetTextSize(std::string(150, 'x').c_str(), w101, h, base);
    EXPECT_EQ(w100, w101);
    // 99 bytes of 'x' and a two-byte letter: the letter is left out whole.
    obj.GetTextSize((std::string(99, 'x') + "я").c_str(), wCut, h, base);
    int w99 = 0;
    obj.GetTextSize(std::string(99, 'x').c_str(), w99, h, base);
    EXPECT_EQ(wCut, w99);
}

TEST_F(TreeTest, UserDataIsACopy)
{
    RVXObj obj(nullptr, RVXRect(0, 0, 10, 10), 0);
    int value = 1234;
    obj.SetUserData(&value, sizeof value);
    value = 0;
    int out = 0;
    obj.GetUserData(&out);
    EXPECT_EQ(out, 1234);
    EXPECT_EQ(obj.GetUserDataSize(), static_cast<int>(sizeof value));
    obj.ReleaseUserData();
    EXPECT_EQ(obj.GetUserDataSize(), 0);
}

}  // namespace
