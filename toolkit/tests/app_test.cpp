// The application's display switching and signal handling.
#include "rvx_fixture.h"

#include <signal.h>

namespace {

class AppTest : public RvxTest {};

TEST_F(AppTest, SwitchingOutputsOnlyFromTheOtherOne)
{
    MW_FB_INFO info {};
    RVXApp::Tv2Lcd();  // already on the LCD: nothing
    RVXApp::GetFB(&info);
    EXPECT_EQ(info.mode, MW_DISP_LCD);
    EXPECT_EQ(info.globalAlpha, 255);

    RVXApp::Lcd2Tv();
    RVXApp::GetFB(&info);
    EXPECT_EQ(info.mode, MW_DISP_TV);
    EXPECT_EQ(info.layer[MW_DISP_TV].tvType, MW_TV_NTSC);
    // The whole screen is the colour key (red F0, green 9C, blue C8), so the
    // video planes show through.
    EXPECT_EQ(Pixel(0, 0), 0xF4F9);
    EXPECT_EQ(Pixel(479, 319), 0xF4F9);

    GrClearScreen(GR_RGB(255, 255, 255));
    RVXApp::Lcd2Tv();  // already on TV: nothing, not even the clearing
    EXPECT_EQ(Pixel(10, 10), 0xFFFF);
    RVXApp::Tv2Lcd();
    RVXApp::GetFB(&info);
    EXPECT_EQ(info.mode, MW_DISP_LCD);
}

int g_aborts = 0;

TEST_F(AppTest, SignalsAreLoggedAndEndTheLoops)
{
    RVXApp::RegAboartHandler([] { ++g_aborts; });
    testing::internal::CaptureStderr();
    RVXApp::SignalHandler(SIGTERM);
    RVXApp::SignalHandler(SIGABRT);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("RVX: Received \"Termination\" signal\n"), std::string::npos);
    EXPECT_NE(err.find("RVX: Received \"Abort\" signal\n"), std::string::npos);
    EXPECT_EQ(g_aborts, 1);
    RVXApp::RegAboartHandler(nullptr);
    m_app->RunLoop();  // the queued quit ends it at once
    EXPECT_TRUE(RVXEvent::IsEmergencyQuit());
}

}  // namespace
