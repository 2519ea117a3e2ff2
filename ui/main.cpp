// bbui: the touch-screen program of the camera. main only brings the
// program up in its order (display, settings, logo and theme, devices,
// screens and their links), runs the toolkit's event loop, and leaves the
// rest to the quit handler; what each step does lives in its service or
// screen (bbui_start.h, services/, screens/).
#include "bbui_start.h"
#include "bbui_wiring.h"
#include "hvbbsetup.h"
#include "rvx_app.h"
#include "ui_admin.h"
#include "ui_audio.h"
#include "ui_base.h"
#include "ui_calibration.h"
#include "ui_dvr.h"
#include "ui_filelist.h"
#include "ui_gsensor.h"
#include "ui_indicator.h"
#include "ui_menu.h"
#include "ui_player.h"
#include "ui_playmode.h"
#include "ui_safeguard_mode.h"
#include "ui_safeguard_temp.h"
#include "ui_safeguard_volt.h"
#include "ui_setup.h"
#include "ui_setup_alarm.h"
#include "ui_setup_calibration.h"
#include "ui_setup_format.h"
#include "ui_setup_info.h"
#include "ui_setup_language.h"
#include "ui_setup_lcd.h"
#include "ui_setup_parking.h"
#include "ui_setup_time.h"
#include "ui_setup_upgrade.h"
#include "ui_setup_volt_calib.h"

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

// Every screen of the program, created in the order of the screen table
// and destroyed in reverse when the event loop has returned; the links of
// each are set right after it is created.
struct Screens {
    UICalibration calibration;
    UIIndicator indicator;
    UIMenu menu;
    UIDvr dvr;
    UIPlayMode playMode;
    UIFileList fileList;
    UIPlayer player;
    UISafeGuardMode safeGuardMode;
    UISafeGuardTemp safeGuardTemp;
    UISafeGuardVolt safeGuardVolt;
    UIAudio audio;
    UIGsensor gsensor;
    UISetup setup;
    UISetupParking setupParking;
    UISetupLCD setupLcd;
    UISetupAlarm setupAlarm;
    UISetupFormat setupFormat;
    UISetupTime setupTime;
    UISetupLanguage setupLanguage;
    UISetupVoltCalib setupVoltCalib;
    UISetupCalibration setupCalibration;
    UISetupUpgrade setupUpgrade;
    UISetupInfo setupInfo;
    UIAdmin admin;

    Screens()
    {
        // A screen may only be linked to screens created before the link
        // is used (at the first showing, after all exist); members are
        // constructed in declaration order, so every pointer is valid here.
        menu.SetDvrObj(&dvr);
        menu.SetPlayModeObj(&playMode);
        menu.SetSafeGuardModeObj(&safeGuardMode);
        menu.SetAudioObj(&audio);
        menu.SetGsensorObj(&gsensor);
        menu.SetSetupSystemObj(&setup);
        dvr.SetIndicatorObj(&indicator);
        dvr.SetMenuObj(&menu);
        dvr.SetFileListObj(&fileList);
        dvr.SetFormatObj(&setupFormat);
        playMode.SetMenuObj(&menu);
        playMode.SetFileListObj(&fileList);
        fileList.SetMenuObj(&menu);
        fileList.SetPlayModeObj(&playMode);
        fileList.SetPlayerObj(&player);
        player.SetIndicatorObj(&indicator);
        player.SetMenuObj(&menu);
        player.SetFileListObj(&fileList);
        safeGuardMode.SetMenuObj(&menu);
        safeGuardMode.SetSafeTempObj(&safeGuardTemp);
        safeGuardMode.SetSafeVoltObj(&safeGuardVolt);
        safeGuardTemp.SetMenuObj(&menu);
        safeGuardTemp.SetSafeGuardModeObj(&safeGuardMode);
        safeGuardVolt.SetMenuObj(&menu);
        safeGuardVolt.SetSafeGuardModeObj(&safeGuardMode);
        audio.SetMenuObj(&menu);
        gsensor.SetMenuObj(&menu);
        setup.SetMenuObj(&menu);
        setup.SetSetupParkingObj(&setupParking);
        setup.SetSetupLCDObj(&setupLcd);
        setup.SetSetupAlarmObj(&setupAlarm);
        setup.SetSetupFormatObj(&setupFormat);
        setup.SetSetupTimeObj(&setupTime);
        setup.SetSetupLanguageObj(&setupLanguage);
        setup.SetSetupVoltCalibObj(&setupVoltCalib);
        setup.SetSetupCalibObj(&setupCalibration);
        setup.SetSetupUpgradeObj(&setupUpgrade);
        setup.SetSetupInfoObj(&setupInfo);
        setupParking.SetMenuObj(&menu);
        setupParking.SetSetupSystemObj(&setup);
        setupLcd.SetMenuObj(&menu);
        setupLcd.SetSetupSystemObj(&setup);
        setupAlarm.SetMenuObj(&menu);
        setupAlarm.SetSetupSystemObj(&setup);
        setupFormat.SetMenuObj(&menu);
        setupFormat.SetSetupSystemObj(&setup);
        setupTime.SetMenuObj(&menu);
        setupTime.SetSetupSystemObj(&setup);
        setupLanguage.SetMenuObj(&menu);
        setupLanguage.SetSetupSystemObj(&setup);
        setupVoltCalib.SetMenuObj(&menu);
        setupVoltCalib.SetSetupSystemObj(&setup);
        setupCalibration.SetMenuObj(&menu);
        setupCalibration.SetSetupSystemObj(&setup);
        setupCalibration.SetCalibObj(&calibration);
        setupUpgrade.SetMenuObj(&menu);
        setupUpgrade.SetSetupSystemObj(&setup);
        setupInfo.SetMenuObj(&menu);
        setupInfo.SetSetupSystemObj(&setup);
        setupInfo.SetAdminObj(&admin);
        admin.SetReturnObj(&setupInfo);
    }
};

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
    const UILanguage& language = UIBase::GetLanguage(g_pBbSetupInst ? static_cast<int>(g_pBbSetupInst->language) : 0);
    UIBase::ComfirmLogo(language.logoSet);
    {
        RVXLock lock;
        GrDrawImageFromFile(RVXApp::GetWinId(), RVXApp::GetGcId(), 0, 0, 480, 320, language.bootImage, 0);
    }
    UIBase::LoadLanguageTheme(language.code);

    BbuiWireScreens();
    BbuiStartDevices();
    std::atexit(QuitHandler);

    {
        Screens screens;
        if (calibrate || !screens.calibration.Init()) {
            screens.calibration.Show();
            screens.calibration.RunModal();
        }
        screens.indicator.Show();
        if (UIBase::IsSdExist())
            screens.dvr.Show();
        else
            screens.menu.Show();

        try {
            app.Run();
        } catch (...) {
            std::fprintf(stderr, "Unhandled exception caught in main! Aborting execution.\n");
            BbuiErrorHandler();
        }
    }
    return 0;
}
