// Screenshots: what the window system and the toolkit draw, rendered into
// the 480 x 320 RGB565 plane and compared exactly with the reference PNGs
// (and object-tree dumps) in tests/reference. After a deliberate change of
// the drawing, regenerate them with
//   RVX_UPDATE_REFERENCES=1 build/toolkit/rvx_test --gtest_filter='Screenshot*'
// A mismatch writes <case>_err.png into the working folder and names the
// first differing pixel.
#include "rvx_fixture.h"
#include "sample_screen.h"
#include "screenshot_check.h"

namespace {

void Check(const std::string& name)
{
    std::string failure = CheckScreenshot(name);
    EXPECT_TRUE(failure.empty()) << failure;
}

class ScreenshotTest : public RvxTest {};

TEST_F(ScreenshotTest, WindowSystemPrimitives)
{
    GR_WINDOW_ID root = RVXApp::GetWinId();
    GR_GC_ID gc = GrNewGC();
    GR_WINDOW_ID a = GrNewWindow(root, 20, 20, 200, 140, 0, GR_RGB(30, 30, 90), 0);
    GR_WINDOW_ID b = GrNewWindow(root, 160, 100, 200, 140, 0, GR_RGB(90, 30, 30), 0);
    GR_WINDOW_ID child = GrNewWindow(b, 150, 100, 100, 100, 0, GR_RGB(30, 90, 30), 0);  // clipped by b
    for (GR_WINDOW_ID w : {a, b, child})
        GrMapWindow(w);
    GrSetGCForeground(gc, GR_RGB(255, 255, 0));
    GrLine(a, gc, 0, 0, 300, 200);  // runs under b: hidden there
    GrLine(a, gc, 10, 130, 190, 10);
    GrRect(a, gc, 5, 5, 50, 30);
    for (int i = 0; i < 20; ++i)
        GrPoint(a, gc, 60 + i * 3, 10);
    GrSetGCForeground(gc, 0x80FFFFFF);  // half-transparent white
    GrFillRect(b, gc, 10, 10, 300, 60);
    GrSetGCForeground(gc, GR_RGB(255, 255, 255));
    GrSetGCBackground(gc, GR_RGB(0, 0, 0));
    GrSetGCUseBackground(gc, 1);
    RVXFont font(kTestFont, 20);
    GrSetGCFont(gc, font.GetId());
    GrText(a, gc, 8, 60, "Nano-X text Ag", -1, GR_TFUTF8 | GR_TFTOP);
    GrSetGCUseBackground(gc, 0);
    GrText(b, gc, 8, 110, "baseline", -1, GR_TFUTF8 | GR_TFBASELINE);
    std::uint16_t checker[16 * 16];
    for (int i = 0; i < 256; ++i)
        checker[i] = ((i / 16 + i % 16) & 1) ? 0xFFFF : 0xF800;
    GrDrawImageFromBufferRaw(root, gc, 380, 20, 16, 16, checker, sizeof checker, GR_PF_RGB565, 0);
    GR_IMAGE_ID image = GrLoadImageFromBufferRaw(checker, 16, 16, sizeof checker, GR_PF_RGB565, 0);
    GrDrawImageToFit(root, gc, 380, 50, 64, 40, image);  // scaled
    GR_REGION_ID region = GrNewRegion();
    GR_RECT clip {0, 0, 32, 200};
    GrUnionRectWithRegion(region, &clip);
    GrSetGCRegion(gc, region);
    GrDrawImageToFit(child, gc, 0, 0, 100, 100, image);  // only the left strip, only what b shows
    GrDestroyRegion(region);
    GrFreeImage(image);
    GrDestroyGC(gc);
    Check("primitives");
}

TEST_F(ScreenshotTest, ScreenOfTenButtonsInSixLanguages)
{
    m_app->LoadDefaultFont(kTestCjkFont, 18);
    const char* labels[10] = {"녹화 설정", "Recording", "Запись", "录像设置", "Grabación", "録画設定", "G-센서",
        "Parking", "Звук", "OK"};
    SampleScreen screen("Ten buttons · 十 · Десять", labels);
    screen.Show();
    Drain();
    Check("ten_buttons");
}

TEST_F(ScreenshotTest, HiddenButtonAndMovedButton)
{
    m_app->LoadDefaultFont(kTestFont, 16);
    const char* labels[10] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    SampleScreen screen("hide and move", labels);
    screen.Show();
    RVXApp::FindObjByName("button3")->Hide();
    RVXObj* moved = RVXApp::FindObjByName("button6");
    moved->MoveObj(246, 152, true);  // into the place of the hidden one
    moved->SetText("moved");
    Drain();
    Check("hide_and_move");
}

}  // namespace
