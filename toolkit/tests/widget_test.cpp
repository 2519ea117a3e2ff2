// Widgets: button touch sequences as a table, theme keys of labels and
// buttons, and screenshots of every widget state in Latin, Cyrillic and
// CJK text.
#include "rvx_button.h"
#include "rvx_fixture.h"
#include "rvx_image.h"
#include "rvx_label.h"
#include "screenshot_check.h"

namespace {

// Target of button handlers: records what it was told.
class Handlers : public RVXObj {
public:
    // Only a target for the button's member-function handlers; each handler appends one line such
    // as "move b 120,115" to the log, and that log must outlive this object because only its
    // address is kept.
    explicit Handlers(std::vector<std::string>* log) : RVXObj(nullptr, RVXRect(0, 0, 1, 1), 0), m_log(log) {}
    void Down(RVXButton* b) { m_log->push_back(std::string("down ") + b->GetName()); }
    void Up(RVXButton* b) { m_log->push_back(std::string("up ") + b->GetName()); }
    void Move(RVXButton* b, int x, int y)
    {
        m_log->push_back(std::string("move ") + b->GetName() + " " + std::to_string(x) + "," + std::to_string(y));
    }

private:
    // Not owned: it points at the fixture's log, which each case compares with its expected calls
    // and then clears.
    std::vector<std::string>* m_log;
};

class WidgetTest : public RvxTest {
protected:
    std::vector<std::string> log;
};

// Each case builds a fresh button covering x 100..179 and y 100..139, feeds its steps through the
// application's event pump, and checks the handler calls, the state and the pressed flag. The
// checks after the loop cover hiding and a handler with no target.
TEST_F(WidgetTest, ButtonTouchSequences)
{
    struct Step {
        int type;  // 3 down, 4 up, 5 motion
        int x, y;
    };
    struct Case {
        const char* name;
        bool toggle;
        // The pressed flag is set before the touches, so toggle cases can start from either side.
        bool pressedBefore;
        std::vector<Step> steps;
        std::vector<std::string> calls;
        RVXButton::STATE state;
        bool pressed;
    } cases[] = {
        {"press and release inside", false, false, {{3, 110, 110}, {4, 150, 130}}, {"down b", "up b"}, RVXButton::UP,
            false},
        {"release outside calls no touch-up handler", false, false, {{3, 110, 110}, {4, 300, 300}}, {"down b"},
            RVXButton::UP, false},
        {"drag across: motions go to the holder wherever they are", false, false,
            {{3, 110, 110}, {5, 120, 115}, {5, 400, 10}, {4, 170, 139}},
            {"down b", "move b 120,115", "move b 400,10", "up b"}, RVXButton::UP, false},
        {"held down: pressed while the finger is on it", false, false, {{3, 179, 139}}, {"down b"}, RVXButton::DOWN,
            true},
        {"toggle: first tap presses", true, false, {{3, 110, 110}, {4, 110, 110}}, {"down b", "up b"},
            RVXButton::DOWN, true},
        {"toggle: second tap releases", true, true, {{3, 110, 110}, {4, 110, 110}}, {"down b", "up b"},
            RVXButton::OVER, false},
        {"toggle: a pressed toggle released outside stays pressed", true, true, {{3, 110, 110}, {4, 10, 10}},
            {"down b"}, RVXButton::DOWN, true},
        {"a touch beside the button does not reach it", false, false, {{3, 180, 110}, {4, 180, 110}}, {},
            RVXButton::UP, false},
    };
    Handlers handlers(&log);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVXButton b(nullptr, RVXRect(100, 100, 80, 40), "B", nullptr);
        b.SetName("b");
        // The casts turn Handlers' member functions into the button's handler types, which are
        // then called on the registered target.
        b.RegTouchDownHandler(&handlers, static_cast<RVXButton::TouchHandler>(&Handlers::Down));
        b.RegTouchUpHandler(&handlers, static_cast<RVXButton::TouchHandler>(&Handlers::Up));
        b.RegTouchMotionHandler(&handlers, static_cast<RVXButton::MotionHandler>(&Handlers::Move));
        b.SetToggle(c.toggle);
        b.SetPressed(c.pressedBefore);
        b.Show();
        for (const Step& s : c.steps) {
            // Each step becomes one raw event. In the drag case, a motion at 400,10 lies far
            // outside the button, yet it must still reach the handler after the down.
            rvx_event ev {s.type, s.x, s.y};
            m_app->PumpIntoEvent(&ev);
        }
        // The log is compared whole, so an extra call, a missing call or a wrong order fails; for
        // example, a touch-up after a release outside would fail.
        EXPECT_EQ(log, c.calls);
        EXPECT_EQ(b.GetState(), c.state);
        EXPECT_EQ(b.GetPressed(), c.pressed);
        log.clear();
        // This leaves no capture behind, for example in the held-down case, where no up event
        // comes and the next case's button sits at the same place.
        b.ReleaseCapture();
    }
    // Hiding resets the state; a toggle keeps its pressed flag.
    RVXButton t(nullptr, RVXRect(0, 0, 10, 10), "", nullptr);
    t.SetToggle(true);
    t.Show();
    t.SetPressed(true);
    t.OnMouseEnter();  // a pressed toggle is not lit
    EXPECT_EQ(t.GetState(), RVXButton::DOWN);
    // Hiding drops the DOWN look to UP, while GetPressed stays true.
    t.Hide();
    EXPECT_EQ(t.GetState(), RVXButton::UP);
    EXPECT_TRUE(t.GetPressed());
    // A handler registered with no target is not called.
    RVXButton n(nullptr, RVXRect(200, 0, 10, 10), "", nullptr);
    // The target is null but the member function is valid. The down event is still taken by the
    // button, as the true return below shows, yet nothing is logged.
    n.RegTouchDownHandler(nullptr, static_cast<RVXButton::TouchHandler>(&Handlers::Down));
    n.Show();
    // The point 205,5 falls inside n's rect, which covers x 200..209 and y 0..9.
    rvx_event down {3, 205, 5};
    EXPECT_TRUE(m_app->PumpIntoEvent(&down));
    EXPECT_TRUE(log.empty());
    n.ReleaseCapture();
}

TEST_F(WidgetTest, ThemeKeysOfLabelsAndButtons)
{
    // The theme is written into the test's root before loading, with kTestFont spliced into the
    // font path. The escaped \\n reaches the file as a backslash and an n, and the label must show
    // it as a real line end.
    zvtest::WriteFile(m_root.host("/usr/res/theme.xml"),
        std::string("<theme><font name='default' path='") + kTestFont + "' size='16'/>"
        "<label name='full' textColor='0xFF00FF00' textX='3' textY='4' textWidth='50' textHeight='20' "
        "  textAlign='right;bottom' text='Hello\\nWorld' w='120' h='60' x='7' y='8' bgColor='0xFF112233' "
        "  fontSize='22' borderSize='1' borderColor2='0xFF0000FF'/>"
        "<label name='partial' textX='9' textY='9' textWidth='9' w='300'/>"
        "<button name='b' textColor='0xFFFFFFFF' text='OK' textAlign='left' upImg='/usr/res/none.bmp'/>"
        "</theme>");
    // The theme is loaded before any widget is made, since the widgets below take their keys from
    // it by name in their constructors.
    ASSERT_NE(m_app->LoadTheme("/usr/res/theme.xml"), nullptr);
    RVXThemeObj parent(nullptr, RVXRect(10, 10, 400, 300), 0, nullptr, nullptr);
    // The theme's w, h, x, y and text replace the constructor's 0,0,10,10 rect and "text".
    RVXLabel full(&parent, RVXRect(0, 0, 10, 10), "text", nullptr, "full");
    EXPECT_EQ(full.GetTextColor(), 0xFF00FF00u);
    EXPECT_EQ(full.GetTextRect(), RVXRect(3, 4, 50, 20));
    EXPECT_EQ(full.GetTextAlign(), 34u);
    EXPECT_STREQ(full.GetText(), "Hello\nWorld");
    // Worked: the parent at 10,10 plus the theme's x 7 and y 8 gives 17,18.
    EXPECT_EQ(RVXRect(full), RVXRect(17, 18, 120, 60));  // x and y relative to the parent
    EXPECT_EQ(full.GetBgColor(), 0xFF112233u);
    EXPECT_EQ(full.GetFontSize(), 22);
    EXPECT_EQ(full.GetBorderSize(), 1);

    // partial has no parent, and each of its size keys lacks its partner, so none of them takes
    // effect.
    RVXLabel partial(nullptr, RVXRect(0, 0, 40, 30), nullptr, nullptr, "partial");
    EXPECT_EQ(partial.GetTextRect(), RVXRect(0, 0, 40, 30));  // without textHeight: unchanged
    EXPECT_EQ(partial.width, 40);                             // "w" without "h": unchanged

    // Only the constructor is captured, since that is where the button meets its upImg path and
    // reports the missing file.
    testing::internal::CaptureStderr();
    RVXButton b(nullptr, RVXRect(0, 0, 40, 30), "x", "b");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_STREQ(b.GetText(), "OK");
    EXPECT_EQ(b.GetTextColor(), 0xFFFFFFFFu);
    EXPECT_EQ(b.GetTextAlign(), 0u);
    EXPECT_NE(err.find("/usr/res/none.bmp"), std::string::npos);  // a missing picture is named
    // Keys the theme leaves out keep the button's defaults: border 2 and this background colour.
    EXPECT_EQ(b.GetBorderSize(), 2);
    EXPECT_EQ(b.GetBgColor(), 0xFFC0C0C0u);
}

// Pictures made here: a 4 x 4 checker in two colours, raw RGB565.
unsigned Checker(std::uint16_t a, std::uint16_t b)
{
    // Pixel i sits at row i / 4 and column i % 4. Where row plus column is odd it takes a,
    // otherwise b: i = 0 gives b, while i = 1 and i = 4 give a.
    std::uint16_t pixels[16];
    for (int i = 0; i < 16; ++i)
        pixels[i] = ((i / 4 + i % 4) & 1) ? a : b;
    // Sixteen pixels of two bytes each make 32 bytes, laid out 4 by 4. The caller frees the
    // returned handle with RVXApp::FreeImage.
    return RVXApp::LoadImageBufferRaw(pixels, 4, 4, sizeof pixels, GR_PF_RGB565, 0);
}

TEST_F(WidgetTest, ScreenshotOfEveryWidgetState)
{
    // A font with CJK glyphs, so the Cyrillic, Chinese and Korean captions below are drawn as
    // text.
    m_app->LoadDefaultFont(kTestCjkFont, 16);
    RVXThemeObj screen(nullptr, RVXRect(0, 0, 480, 320), 0, nullptr, nullptr);
    screen.SetName("screen");
    screen.SetBgColor(GR_RGB(70, 70, 70));
    // These four pictures are drawn until the screenshot is taken, and all of them are freed only
    // after it.
    unsigned picture = Checker(0x001F, 0xFFE0);
    unsigned up = Checker(0x07E0, 0x0000), down = Checker(0xF800, 0x0000), over = Checker(0xFFFF, 0x0000);

    // Labels: plain background, alignments, multi-line, image behind text.
    RVXLabel plain(&screen, RVXRect(8, 8, 150, 40), "Left top", nullptr, nullptr);
    plain.SetBgColor(GR_RGB(20, 40, 80));
    RVXLabel centre(&screen, RVXRect(166, 8, 150, 40), "Запись\n录像中", nullptr, nullptr);
    centre.SetBgColor(GR_RGB(20, 80, 40));
    centre.SetTextAlign(static_cast<RVX_ALIGN>(RVX_ALIGN_CENTER | RVX_ALIGN_MIDDLE));
    RVXLabel corner(&screen, RVXRect(324, 8, 148, 40), "녹화 右下", nullptr, nullptr);
    corner.SetBgColor(GR_RGB(80, 20, 40));
    corner.SetTextColor(GR_RGB(255, 255, 0));
    corner.SetTextAlign(static_cast<RVX_ALIGN>(RVX_ALIGN_RIGHT | RVX_ALIGN_BOTTOM));
    RVXLabel imageLabel(&screen, RVXRect(8, 56, 150, 40), "on a picture", nullptr, nullptr);
    imageLabel.SetImage(picture);
    // The text starts 10 pixels in, over the picture, and is centred only vertically.
    imageLabel.SetTextRect(10, 0, 140, 40);
    imageLabel.SetTextAlign(RVX_ALIGN_MIDDLE);
    RVXLabel empty(&screen, RVXRect(166, 56, 60, 40), nullptr, nullptr, nullptr);
    empty.SetBgColor(GR_RGB(200, 200, 200));
    RVXImage image(&screen, RVXRect(234, 56, 80, 40), nullptr);
    image.SetImage(picture);
    RVXThemeObj bordered(&screen, RVXRect(324, 56, 70, 40), 0, nullptr, nullptr);
    bordered.SetBorderSize(1);
    // Border sizes 1 and 2 sit side by side, so the screenshot shows both.
    RVXThemeObj sunken(&screen, RVXRect(402, 56, 70, 40), 0, nullptr, nullptr);
    sunken.SetBorderSize(2);

    // Buttons: up, held down, toggled on, with state pictures, no border.
    RVXButton upButton(&screen, RVXRect(8, 110, 110, 44), "Up", nullptr);
    RVXButton downButton(&screen, RVXRect(126, 110, 110, 44), "Вниз", nullptr);
    RVXButton toggled(&screen, RVXRect(244, 110, 110, 44), "切替", nullptr);
    toggled.SetToggle(true);
    RVXButton pictured(&screen, RVXRect(362, 110, 110, 44), "icons", nullptr);
    pictured.SetIcon(up, down, over);
    pictured.SetTextColor(GR_RGB(255, 255, 255));
    RVXButton flat(&screen, RVXRect(8, 162, 110, 44), "flat", nullptr);
    flat.SetBorderSize(0);
    flat.SetBgColor(GR_RGB(250, 200, 100));
    RVXButton aligned(&screen, RVXRect(126, 162, 228, 44), "right, bottom", nullptr);
    aligned.SetTextAlign(static_cast<RVX_ALIGN>(RVX_ALIGN_RIGHT | RVX_ALIGN_BOTTOM));
    RVXButton overButton(&screen, RVXRect(362, 162, 110, 44), "over", nullptr);
    overButton.SetIcon(up, down, over);

    for (auto [obj, name] : std::initializer_list<std::pair<RVXObj*, const char*>> {{&plain, "plain"}, {&centre, "centre"}, {&corner, "corner"}, {&imageLabel, "imageLabel"}, {&empty, "empty"}, {&image, "image"}, {&bordered, "bordered"}, {&sunken, "sunken"}, {&upButton, "upButton"}, {&downButton, "downButton"}, {&toggled, "toggled"}, {&pictured, "pictured"}, {&flat, "flat"}, {&aligned, "aligned"}, {&overButton, "overButton"}})
        obj->SetName(name);
    screen.Show();
    Drain();
    // The point 130,120 lies in downButton's rect (x 126..235, y 110..153), so this down event
    // reaches only that button.
    rvx_event press {3, 130, 120};
    m_app->PumpIntoEvent(&press);  // held: the bevel is sunk
    // No up event follows; the capture is dropped directly, so downButton keeps its held look for
    // the screenshot.
    downButton.ReleaseCapture();
    toggled.SetPressed(true);
    // The toggled and over looks are set by calls rather than by touches.
    overButton.OnMouseEnter();
    std::string failure = CheckScreenshot("widgets");
    EXPECT_TRUE(failure.empty()) << failure;
    RVXApp::FreeImage(picture);
    RVXApp::FreeImage(up);
    RVXApp::FreeImage(down);
    RVXApp::FreeImage(over);
}

}  // namespace
