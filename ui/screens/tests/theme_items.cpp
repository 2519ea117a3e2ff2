/*
 * Three fixed lists describe what the screens expect from a theme: the items they look up by
 * section and name, the places where each text is drawn with the box and font size it must fit,
 * and the picture files on the board. Each list is a function-local static built on the first call
 * and returned by reference, so every caller shares one copy. ThemeItems depends on TextPlaces,
 * appending on its first call a "string" item for every text place. The theme tests walk these
 * lists across every language, checking presence, required keys, text fit and readable pictures.
 */
#include "theme_items.h"

// Returns the table below with one "string" item added per entry of TextPlaces. A name listed more
// than once there, such as VoltCalib, gives the same string item more than once. The presence
// checks then simply repeat, and the lookup test turns the list into a set, so the repeats change
// no result.
const std::vector<ThemeItem>& ThemeItems()
{
    // The font, color, size, rect and path sections have keys the theme tests require. The widget
    // sections (label, button, scroll, listbox, progressbar) only have to be present. One name can
    // appear under two sections, as TimeYear does under rect and path, because a lookup goes by
    // section and name together and the two are separate items.
    static const std::vector<ThemeItem> items = {
        {"font", "default"},
        // Colours.
        {"color", "DefaultTextColor"}, {"color", "TextColor"}, {"color", "TitleTextColor"},
        {"color", "IndTextColor"}, {"color", "IndTextColor2"},
        // Sizes.
        {"size", "TitleFontSize"}, {"size", "PopupFontSize"}, {"size", "PopupMiniFontSize"},
        {"size", "PopupMiniWidth"}, {"size", "PopupMiniHeight"}, {"size", "EnMFontSize"},
        {"size", "IndFontSize"}, {"size", "IndVoltX"}, {"size", "IndVoltY"},
        {"size", "MenuDVRFontSize"}, {"size", "MenuReplayFontSize"}, {"size", "MenuSafeFontSize"},
        {"size", "MenuAudioFontSize"}, {"size", "MenuGSensorFontSize"}, {"size", "MenuSettingFontSize"},
        {"size", "DVRFontSize"}, {"size", "PlayModeFontSize"}, {"size", "ScrollBtnHigh"}, {"size", "ScrollStep"},
        {"size", "FileListFontSize"}, {"size", "SafeModeFontSize"}, {"size", "setupSafeTemp"},
        {"size", "SafeTempTitle"}, {"size", "setupSafeVolt"}, {"size", "SafeVoltTitle"}, {"size", "AudioFontSize"},
        {"size", "GSensorFontSize"}, {"size", "setupList"}, {"size", "setupParking"}, {"size", "LCDSleep"},
        {"size", "LCDSleepTitle"}, {"size", "setupAlarm"}, {"size", "setupAlarmTitle"}, {"size", "setupFormat"},
        {"size", "setupTime"}, {"size", "setupLanguage"}, {"size", "setupCalibration"}, {"size", "setupUpgrade"},
        {"size", "setupInfo"},
        // Rectangles.
        {"rect", "LblTitle1Btn"}, {"rect", "LblTitle2Btn"}, {"rect", "ScrollBar"}, {"rect", "ListBox"},
        {"rect", "TimeYear"}, {"rect", "SafeModeLabel"}, {"rect", "IndPm"}, {"rect", "IndGps"}, {"rect", "IndRc"},
        {"rect", "IndSd"}, {"rect", "IndMic"}, {"rect", "IndSpk"},
        // Pictures.
        {"path", "ReplayTitle"}, {"path", "SafeModeTitle"}, {"path", "SafeGuardTitle"}, {"path", "AudioTitle"},
        {"path", "GsensorTitle"}, {"path", "SetupTitle"}, {"path", "TimeYear"}, {"path", "SafeDown"},
        {"path", "SafeDownP"}, {"path", "SafeUp"}, {"path", "SafeUpP"}, {"path", "GsensorDown"},
        {"path", "GsensorDownP"}, {"path", "GsensorUp"}, {"path", "GsensorUpP"},
        // Widgets.
        {"label", "default"}, {"label", "ReplayTitle"}, {"label", "DvrLcdOffMsg"},
        {"button", "default"}, {"button", "PopupButton"}, {"button", "MenuDVR"}, {"button", "MenuReplay"},
        {"button", "MenuSafe"}, {"button", "MenuAudio"}, {"button", "MenuGSensor"}, {"button", "MenuSettings"},
        {"button", "DVRMenu"}, {"button", "DVRPrk"}, {"button", "DVRMute"}, {"button", "DVRHiber"},
        {"button", "HeadLeftPlayMode"}, {"button", "HeadLeftSetup"}, {"button", "HeadLeftAudio"},
        {"button", "HeadLeftGsensor"}, {"button", "HeadLeftSafeMode"}, {"button", "HeadRightSetup"},
        {"button", "HeadRightAudio"}, {"button", "HeadRightGsensor"}, {"button", "HeadRightSafeMode"},
        {"button", "PlayModeNormal"}, {"button", "PlayModeParking"}, {"button", "PlayModeEvent"},
        {"button", "SafeGuardOn"}, {"button", "SafeGuardOff"}, {"button", "AudioVolumeOn"},
        {"button", "AudioVolumeOff"}, {"button", "AudioVolumeDown"}, {"button", "AudioVolumeUp"},
        {"button", "TimeYearDown"}, {"button", "TimeYearUp"}, {"button", "TimeMonthDown"}, {"button", "TimeMonthUp"},
        {"button", "TimeDayDown"}, {"button", "TimeDayUp"}, {"button", "TimeHourDown"}, {"button", "TimeHourUp"},
        {"button", "TimeMinDown"}, {"button", "TimeMinUp"}, {"button", "TimeSecDown"}, {"button", "TimeSecUp"},
        {"button", "ScrollUp"}, {"button", "ScrollDown"}, {"button", "ScrollThumb"},
        {"scroll", "DefaultScroll"}, {"listbox", "DefaultListBox"}, {"listbox", "SetupListBox"},
        {"progressbar", "default"},
    };
    // withTexts marks that `all` has been filled. Later calls skip the copy and return the same
    // unchanged vector, so references taken from earlier calls stay valid.
    static bool withTexts = false;
    static std::vector<ThemeItem> all;
    // The combined list is built on first use from the const table and TextPlaces. Each string
    // item points at the same name literal as its text place, so no names are copied.
    if (!withTexts) {
        all = items;
        // TextPlaces is itself built once, so the string items come out in its order, one per
        // place, after all entries of `items`.
        for (const TextPlace& place : TextPlaces())
            all.push_back({"string", place.name});
        withTexts = true;
    }
    return all;
}

// Every text the screens draw, with the box it is drawn in. When sizeName is null the fixed size
// applies (the 16, 18, 19, 20 and 24 entries); otherwise size is 0 and the theme size of that name
// is used. The fit test allows as many lines as whole font sizes fit in the height. EnmTitle, 42
// high at size 20, may take two lines (40) but not three (60), while DvrStartMsg, 30 high at size
// 18, may take only one.
const std::vector<TextPlace>& TextPlaces()
{
    // Popup message: 365 wide less the frame, 2.5 font sizes high.
    const int popupW = 341, popupH = 50;
    // A name appears more than once when its text is shown in several boxes or at several sizes,
    // and each entry is checked on its own, so the text must fit every one. ButtonOn must fit 103
    // by 49 at the setupParking, SafeTempTitle, SafeVoltTitle, AudioFontSize and setupAlarm sizes.
    // TimeMinite must fit after the prefix "20 " at setupParking size and after "5 " at LCDSleep
    // size. popupW and popupH are read once, when the static is first built.
    static const std::vector<TextPlace> places = {
        {"ButtonOK", 103, 49, nullptr, 20, ""}, {"ButtonCancel", 103, 49, nullptr, 20, ""},
        {"ButtonMove", 103, 49, nullptr, 20, ""}, {"ButtonOn", 103, 49, "setupParking", 0, ""},
        {"ButtonOff", 103, 49, "setupParking", 0, ""}, {"ButtonAgree", 103, 49, "TitleFontSize", 0, ""},
        {"NoCardMsg", popupW, popupH, "PopupFontSize", 0, ""}, {"CutOffMsg", popupW, popupH, "PopupFontSize", 0, ""},
        {"PowerDownTempMsg", popupW, popupH, "PopupFontSize", 0, ""},
        {"PowerDownVoltMsg", popupW, popupH, "PopupFontSize", 0, ""},
        {"EnmTitle", 345, 42, nullptr, 20, ""}, {"EnmIn", 103, 31, "EnMFontSize", 0, ""},
        {"EnmEvent", 103, 31, "EnMFontSize", 0, ""}, {"EnmMd", 103, 31, "EnMFontSize", 0, ""},
        {"EnmOut", 103, 31, "EnMFontSize", 0, ""}, {"IndicatorVolt", 42, 16, "IndFontSize", 0, ""},
        {"MenuDvr", 142, 36, "MenuDVRFontSize", 0, ""}, {"MenuReplay", 142, 36, "MenuReplayFontSize", 0, ""},
        {"MenuSafe", 142, 36, "MenuSafeFontSize", 0, ""}, {"MenuAudio", 142, 36, "MenuAudioFontSize", 0, ""},
        {"MenuGSensor", 142, 36, "MenuGSensorFontSize", 0, ""},
        {"MenuSettings", 142, 36, "MenuSettingFontSize", 0, ""},
        {"DvrLcdOffMsg", 460, 120, "TitleFontSize", 0, ""}, {"DvrMenu", 72, 44, "DVRFontSize", 0, ""},
        {"DvrParking", 72, 44, "DVRFontSize", 0, ""}, {"DvrMute", 72, 44, "DVRFontSize", 0, ""},
        {"DvrHiber", 72, 44, "DVRFontSize", 0, ""}, {"DvrStartMsg", 460, 30, nullptr, 18, ""},
        {"DvrStopMsg", 460, 30, nullptr, 16, ""}, {"DvrEventMsg", 287, 150, "PopupMiniFontSize", 0, ""},
        {"DvrErrorMsg", popupW, popupH, "PopupFontSize", 0, ""}, {"DvrFormatMsg", popupW, popupH, "PopupFontSize", 0, ""},
        {"PlayModeTitle", 278, 55, "TitleFontSize", 0, ""}, {"PlayModeNormal", 136, 44, "PlayModeFontSize", 0, ""},
        {"PlayModeParking", 136, 44, "PlayModeFontSize", 0, ""}, {"PlayModeEvent", 136, 44, "PlayModeFontSize", 0, ""},
        {"PlayModeNotDir", popupW, popupH, "PopupFontSize", 0, ""}, {"PlayerNormal", 278, 55, "TitleFontSize", 0, ""},
        {"PlayerEvent", 278, 55, "TitleFontSize", 0, ""}, {"PlayerParking", 278, 55, "TitleFontSize", 0, ""},
        {"PlayerVtrack1", 91, 48, nullptr, 19, ""}, {"PlayerVtrack2", 91, 48, nullptr, 19, ""},
        {"PlayerHaveNotVtrack2", popupW, popupH, "PopupFontSize", 0, ""},
        {"SafeTitle", 278, 55, "TitleFontSize", 0, ""}, {"SafeTemp", 200, 52, "SafeModeFontSize", 0, ""},
        {"SafeVolt", 200, 52, "SafeModeFontSize", 0, ""}, {"SafeTempTitle", 278, 55, "TitleFontSize", 0, ""},
        {"SafeVoltTitle", 278, 55, "TitleFontSize", 0, ""}, {"SafeMode", 97, 49, "setupSafeTemp", 0, ""},
        {"SafeTempSetting", 470, 49, "setupSafeTemp", 0, ""}, {"SafeVoltSetting", 97, 49, "setupSafeVolt", 0, ""},
        {"SafePowerOn", 97, 49, "setupSafeTemp", 0, ""}, {"SafePowerOff", 97, 49, "setupSafeTemp", 0, ""},
        {"AudioTitle", 278, 55, "TitleFontSize", 0, ""}, {"AudioMicVol", 200, 49, "AudioFontSize", 0, ""},
        {"AudioSpkVol", 200, 49, "AudioFontSize", 0, ""}, {"GsensorTitle", 278, 55, "TitleFontSize", 0, ""},
        {"GsensorDriving", 200, 49, "GSensorFontSize", 0, ""}, {"GsensorParking", 200, 49, "GSensorFontSize", 0, ""},
        {"Md1ch", 200, 49, "GSensorFontSize", 0, ""}, {"Sensi1", 116, 49, "GSensorFontSize", 0, ""},
        {"Sensi2", 116, 49, "GSensorFontSize", 0, ""}, {"Sensi3", 116, 49, "GSensorFontSize", 0, ""},
        {"SetupTitle", 278, 55, "TitleFontSize", 0, ""},
        // The setup entries are both list rows and titles; the title is the narrower place.
        {"SetupItem0", 278, 55, "TitleFontSize", 0, ""}, {"SetupItem1", 278, 55, "TitleFontSize", 0, ""},
        {"SetupItem2", 278, 55, "TitleFontSize", 0, ""}, {"SetupItem3", 278, 55, "TitleFontSize", 0, ""},
        {"SetupItem4", 278, 55, "TitleFontSize", 0, ""}, {"SetupItem5", 278, 55, "TitleFontSize", 0, ""},
        {"SetupItem6", 278, 55, "TitleFontSize", 0, ""}, {"SetupItem7", 278, 55, "TitleFontSize", 0, ""},
        {"SetupItem8", 278, 55, "TitleFontSize", 0, ""}, {"VoltCalib", 278, 55, "TitleFontSize", 0, ""},
        {"ParkingEnm", 200, 49, "setupParking", 0, ""}, {"ParkingMode", 200, 49, "setupParking", 0, ""},
        {"ParkingMdEvt", 103, 49, nullptr, 18, ""}, {"ParkingEvent", 103, 49, nullptr, 18, ""},
        {"ParkingTime", 200, 49, "setupParking", 0, ""}, {"TimeMinite", 116, 49, "setupParking", 0, "20 "},
        {"TimeSecond", 116, 49, "LCDSleep", 0, "60 "}, {"TimeDay", 116, 49, "setupAlarm", 0, "20 "},
        {"LcdSleep", 200, 49, "LCDSleep", 0, ""}, {"AlarmCycleSetting", 200, 49, "setupAlarm", 0, ""},
        {"AlarmCycle", 200, 49, "setupAlarm", 0, ""}, {"FormatNotics", 470, 50, "setupFormat", 0, ""},
        {"CalibrationStartMsg", 470, 50, "setupCalibration", 0, ""}, {"UpgradeMsg", 470, 50, "setupUpgrade", 0, ""},
        {"InfoProduct", 200, 49, "setupInfo", 0, ""}, {"InfoSWVer", 200, 49, "setupInfo", 0, ""},
        {"InfoHWVer", 200, 49, "setupInfo", 0, ""}, {"TimeSetOK", popupW, popupH, "PopupFontSize", 0, ""},
        {"FormatAsk", popupW, popupH, "PopupFontSize", 0, ""}, {"FormatDone", popupW, popupH, "PopupFontSize", 0, ""},
        {"FormatFail", popupW, popupH, "PopupFontSize", 0, ""}, {"UpgradeError", popupW, popupH, "PopupFontSize", 0, ""},
        {"UpgradeAsk", popupW, popupH, "PopupFontSize", 0, ""}, {"UpgradeDone", popupW, popupH, "PopupFontSize", 0, ""},
        {"UpgradeFail", popupW, popupH, "PopupFontSize", 0, ""},
        {"FormatProcess", popupW, popupH, "PopupFontSize", 0, ""},
        {"UpgradeProcess", popupW, popupH, "PopupFontSize", 0, ""},
        {"CalibrationNotics", 470, 160, nullptr, 18, ""}, {"CalibrationAsk", popupW, popupH, "PopupFontSize", 0, ""},
        // Settings screens: row labels beside the arrows, and the voltage calibration title at its own size.
        {"VoltCalib", 200, 49, "setupLanguage", 0, ""}, {"VoltCalib", 278, 55, nullptr, 24, ""},
        {"SetupItem5", 200, 49, "setupLanguage", 0, ""}, {"SetupItem1", 278, 55, "LCDSleepTitle", 0, ""},
        {"SetupItem2", 278, 55, "setupAlarmTitle", 0, ""}, {"TimeMinite", 116, 49, "LCDSleep", 0, "5 "},
        {"ButtonOn", 103, 49, "SafeTempTitle", 0, ""}, {"ButtonOff", 103, 49, "SafeTempTitle", 0, ""},
        {"ButtonOn", 103, 49, "SafeVoltTitle", 0, ""}, {"ButtonOff", 103, 49, "SafeVoltTitle", 0, ""},
        {"ButtonOn", 103, 49, "AudioFontSize", 0, ""}, {"ButtonOff", 103, 49, "AudioFontSize", 0, ""},
        {"ButtonOn", 103, 49, "setupAlarm", 0, ""}, {"ButtonOff", 103, 49, "setupAlarm", 0, ""},
        {"SafeMode", 97, 49, "setupSafeVolt", 0, ""}, {"SafePowerOn", 97, 49, "setupSafeVolt", 0, ""},
        {"SafePowerOff", 97, 49, "setupSafeVolt", 0, ""},
        // Player screen.
        {"PlayerPlayFailed", popupW, popupH, "PopupFontSize", 0, ""},
    };
    // The reference stays valid for the whole run, which ThemeItems relies on while it iterates
    // over it.
    return places;
}

// Board paths of every picture and logo file. The picture test adds any path a theme item names
// that starts with '/', and checks that every file exists under the test's root. It loads only the
// files ending in .bmp, so the two .bin logo files are checked for existence alone.
const std::vector<const char*>& ImageFiles()
{
    // Order carries no meaning: the picture test copies the list into a set, which also merges any
    // path a theme names again.
    static const std::vector<const char*> files = {
        "/usr/res/images/start-bgK.bmp", "/usr/res/images/start-bgE.bmp", "/usr/res/images/start-bgR.bmp",
        "/usr/res/images/start-bgC.bmp", "/usr/res/images/start-bgS.bmp", "/usr/res/images/start-bgJ.bmp",
        "/usr/res/images/bg.bmp", "/usr/res/images/bg_time.bmp", "/usr/res/images/bg_list.bmp",
        "/usr/res/images/bg_menu.bmp", "/usr/res/images/5-bg.bmp", "/usr/res/images/in-bg.bmp",
        "/usr/res/images/in-bg-1.bmp", "/usr/res/images/p-03.bmp", "/usr/res/images/p-04.bmp",
        "/usr/res/images/gps-03.bmp", "/usr/res/images/gps-04.bmp", "/usr/res/images/back-03.bmp",
        "/usr/res/images/back-04.bmp", "/usr/res/images/sd-01.bmp", "/usr/res/images/sd-02.bmp",
        "/usr/res/images/sd-03.bmp", "/usr/res/images/sd-04.bmp", "/usr/res/images/m-01.bmp",
        "/usr/res/images/m-02.bmp", "/usr/res/images/m-03.bmp", "/usr/res/images/m-04.bmp",
        "/usr/res/images/s-01.bmp", "/usr/res/images/s-02.bmp", "/usr/res/images/v-1-1.bmp",
        "/usr/res/images/v-1-2.bmp", "/usr/res/images/v-2-1.bmp", "/usr/res/images/v-2-2.bmp",
        "/usr/res/images/v-3-1.bmp", "/usr/res/images/v-3-2.bmp", "/usr/res/images/v-4-1.bmp",
        "/usr/res/images/v-4-2.bmp", "/usr/res/images/v-5-1.bmp", "/usr/res/images/v-5-2.bmp",
        "/usr/res/images/popup_b.bmp", "/usr/res/images/popup_s_icon.bmp", "/usr/res/images/popup_enm_2.bmp",
        "/usr/res/images/head_l_back.bmp", "/usr/res/images/head_l_back_p.bmp", "/usr/res/images/head_right.bmp",
        "/usr/res/images/head_right_p.bmp", "/usr/res/images/head_1btn.bmp", "/usr/res/images/head_2btn.bmp",
        "/usr/res/images/button_left.bmp", "/usr/res/images/button_left_p.bmp", "/usr/res/images/button_right.bmp",
        "/usr/res/images/button_right_p.bmp", "/usr/res/images/button_up.bmp", "/usr/res/images/button_up_p.bmp",
        "/usr/res/images/button_down.bmp", "/usr/res/images/button_down_p.bmp", "/usr/res/images/scroll.bmp",
        "/usr/res/images/scroll_p.bmp", "/usr/res/images/bar.bmp", "/usr/res/images/bar_2.bmp",
        "/usr/res/images/bar_info.bmp", "/usr/res/images/button.bmp", "/usr/res/images/button_p.bmp",
        "/usr/res/images/button_t.bmp", "/usr/res/images/button_t_p.bmp", "/usr/res/images/button_v.bmp",
        "/usr/res/images/button_v_p.bmp", "/usr/res/images/menu6.bmp", "/usr/res/images/menu6-p.bmp",
        "/usr/res/images/panel_lang_0.bmp", "/usr/res/images/panel_lang_1.bmp", "/usr/res/images/panel_lang_2.bmp",
        "/usr/res/images/panel_lang_3.bmp", "/usr/res/images/panel_lang_4.bmp", "/usr/res/images/panel_lang_5.bmp",
        "/usr/res/images/loading_1.bmp", "/usr/res/images/loading_2.bmp", "/usr/res/images/loading_3.bmp",
        "/usr/res/images/loading_4.bmp", "/usr/res/images/loading_5.bmp", "/usr/res/images/button_vol_spk.bmp",
        "/usr/res/images/button_vol_spk_p.bmp", "/usr/res/images/button_vol_down.bmp",
        "/usr/res/images/button_vol_down_p.bmp", "/usr/res/images/button_vol_up.bmp",
        "/usr/res/images/button_vol_up_p.bmp", "/usr/res/images/button_play_exit.bmp",
        "/usr/res/images/button_play_exit_p.bmp", "/usr/res/images/button_play_home.bmp",
        "/usr/res/images/button_play_home_p.bmp", "/usr/res/images/button_play_back.bmp",
        "/usr/res/images/button_play_back_p.bmp", "/usr/res/images/button_play_stop.bmp",
        "/usr/res/images/button_play_stop_p.bmp", "/usr/res/images/button_play_fast.bmp",
        "/usr/res/images/button_play_fast_p.bmp", "/usr/res/images/button_play_play.bmp",
        "/usr/res/images/button_play_play_p.bmp", "/usr/res/images/button_play_backplay.bmp",
        "/usr/res/images/button_play_backplay_p.bmp", "/usr/res/images/button_play.bmp",
        "/usr/res/images/button_play_p.bmp", "/usr/res/logo/logo_kor.bin", "/usr/res/logo/logo_eng.bin",
    };
    return files;
}
