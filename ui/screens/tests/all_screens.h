// The 24 screens of the program, built in the order the program builds
// them, for tests that need every screen at once.
#pragma once

#include "ui_admin.h"
#include "ui_audio.h"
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

// Members are built in declaration order, the same order as main's screen table, and destroyed in
// reverse. Unlike main's table, there is no constructor setting the links between screens, so a
// test that needs a link calls that screen's Set...Obj method itself.
struct AllScreens {
    // Built first, as in main.
    UICalibration calibration;
    UIIndicator indicator;
    UIMenu menu;
    UIDvr dvr;
    UIPlayMode playMode;
    UIFileList fileList;
    UIPlayer player;
    UISafeGuardMode safeMode;
    UISafeGuardTemp safeTemp;
    UISafeGuardVolt safeVolt;
    UIAudio audio;
    UIGsensor gsensor;
    UISetup setup;
    UISetupParking parking;
    UISetupLCD lcd;
    UISetupAlarm alarm;
    UISetupFormat format;
    UISetupTime time;
    UISetupLanguage language;
    UISetupVoltCalib voltCalib;
    UISetupCalibration setupCalibration;
    UISetupUpgrade upgrade;
    UISetupInfo info;
    // The last member, so it is built last and destroyed first.
    UIAdmin admin;
};
