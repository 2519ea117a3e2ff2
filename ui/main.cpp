// bbui: the touch-screen program of the camera. main only brings the
// program up in its order (display, settings, logo and theme, devices,
// screens), runs the toolkit's event loop, and leaves the rest to the quit
// handler; what each step does lives in its service or screen.
#include "bbui_start.h"
#include "hvbbsetup.h"
#include "rvx_app.h"

#include <cstdio>
#include <cstdlib>

namespace {

void ErrorHandler()
{
    BbuiErrorHandler();
}

void QuitHandler()
{
    BbuiQuit();
}

}  // namespace

int main()
{
    RVXApp app;
    RVXApp::RegAboartHandler(ErrorHandler);
    RVXApp::RegSegVHandler(ErrorHandler);
    if (!app.Init(MW_DISP_LCD, MW_TV_NTSC)) {
        std::fprintf(stderr, "Can't initialize screen!\n");
        BbuiErrorHandler();
    }

    SetupInit();
    bool calibrate = SetupLoad() != 0;
    BbuiLanguage language = BbuiLanguageFor(g_pBbSetupInst ? static_cast<int>(g_pBbSetupInst->language) : 0);
    BbuiConfirmLogo(language.logoSet);
    {
        RVXLock lock;
        GrDrawImageFromFile(RVXApp::GetWinId(), RVXApp::GetGcId(), 0, 0, 480, 320, language.background, 0);
    }
    app.LoadTheme(language.theme);

    BbuiStartDevices();
    std::atexit(QuitHandler);
    (void)calibrate;

    try {
        app.Run();
    } catch (...) {
        std::fprintf(stderr, "Unhandled exception caught in main! Aborting execution.\n");
        BbuiErrorHandler();
    }
    return 0;
}
