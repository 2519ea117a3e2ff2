// The setup list and its sub-screens other than the date and time: entries
// and their screens, the remembered page, the card format entry without a
// card, the value tables of parking, LCD off time and format reminder, the
// input-voltage calibration with its preview, the language choice and its
// save, and the tap sequence of the information screen.
#include "settings_fixture.h"

#include "ui_admin.h"
#include "ui_menu.h"
#include "ui_popup.h"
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

#include "hvbbsetup.h"
#include "rvx_app.h"
#include "rvx_list.h"

#include <fstream>
#include <vector>
#include <sstream>

namespace {

class SetupListTest : public SettingsTest {
protected:
    // The centre of list row `row` (0 the top row of the page), on the screen.
    void TapRow(int row) { PostTap(100, 26 + 55 + 4 + row * 42 + 21), Drain(); }
    static RVXListBoxItem* Item(RVXListBox* list, unsigned value)
    {
        for (RVXListBoxItem* item = list->GetFirstItem(); item; item = item->m_next)
            if (item->m_value == value)
                return item;
        return nullptr;
    }
};

TEST_F(SetupListTest, EntriesInOrderAndThoseWithoutALabelLeftOut)
{
    UseLanguage(1);
    UISetup setup;
    setup.Show();
    Drain();
    std::string entries;
    for (RVXListBoxItem* item = setup.GetList()->GetFirstItem(); item; item = item->m_next)
        entries += std::to_string(item->m_value) + " " + item->m_text + "\n";
    EXPECT_EQ(entries,
        "0 Parking\n1 Screen off time\n2 Format reminder\n3 Format SD card\n4 Date and time\n5 Language\n"
        "6 Voltage calibration\n7 Touch calibration\n8 Software upgrade\n9 Information\n");
    EXPECT_EQ(setup.GetList()->GetPageCount(), 2u);
    setup.Hide();

    // A theme without the format reminder's text and the calibration's.
    std::ifstream in(m_root.host("/usr/res/theme_eng.xml"));
    std::string theme;
    for (std::string line; std::getline(in, line);)
        if (line.find("\"SetupItem2\"") == std::string::npos && line.find("\"VoltCalib\"") == std::string::npos)
            theme += line + "\n";
    std::ofstream(m_root.host("/usr/res/theme_short.xml")) << theme;
    ASSERT_NE(RVXApp::GetApp()->LoadTheme("/usr/res/theme_short.xml"), nullptr);
    setup.Show();
    Drain();
    entries.clear();
    for (RVXListBoxItem* item = setup.GetList()->GetFirstItem(); item; item = item->m_next)
        entries += std::to_string(item->m_value) + " ";
    EXPECT_EQ(entries, "0 1 3 4 5 6 7 8 9 ") << "the calibration keeps its fixed text";
    EXPECT_STREQ(UISetup::GetItemName(6), "VoltCalib");
}

TEST_F(SetupListTest, EntriesOpenTheirScreensAndThePageIsRemembered)
{
    UIMenu menu;
    UISetup setup;
    UISetupParking parking;
    UISetupLCD lcd;
    UISetupAlarm alarm;
    UISetupFormat format;
    UISetupTime time;
    UISetupLanguage language;
    UISetupVoltCalib voltCalib;
    UISetupCalibration calibration;
    UISetupUpgrade upgrade;
    UISetupInfo info;
    setup.SetMenuObj(&menu);
    setup.SetSetupParkingObj(&parking);
    setup.SetSetupLCDObj(&lcd);
    setup.SetSetupAlarmObj(&alarm);
    setup.SetSetupFormatObj(&format);
    setup.SetSetupTimeObj(&time);
    setup.SetSetupLanguageObj(&language);
    setup.SetSetupVoltCalibObj(&voltCalib);
    setup.SetSetupCalibObj(&calibration);
    setup.SetSetupUpgradeObj(&upgrade);
    setup.SetSetupInfoObj(&info);
    RVXObj* targets[10] = {&parking, &lcd, &alarm, &format, &time, &language, &voltCalib, &calibration, &upgrade,
        &info};
    const unsigned rows = 6;  // 239 / 42, the last row cut
    for (unsigned entry = 0; entry < 10; ++entry) {
        setup.Show();
        Drain();
        if (entry >= rows) {
            setup.GetList()->PageDown(1);
            Drain();
        }
        TapRow(static_cast<int>(entry % rows));
        EXPECT_TRUE(targets[entry]->IsVisible()) << entry;
        EXPECT_FALSE(setup.IsVisible()) << entry;
        targets[entry]->Hide();
        Drain();
    }
    // The last choice was on the second page: the list shows it again.
    setup.Show();
    Drain();
    EXPECT_EQ(setup.GetList()->GetCurPage(), 1u);
    EXPECT_EQ(setup.GetList()->GetTopItem()->m_value, 6u);
    TapBox(setup, 0, 0, 93, 55);  // back: to the menu, and the first page next time
    EXPECT_TRUE(menu.IsVisible());
    setup.Show();
    Drain();
    EXPECT_EQ(setup.GetList()->GetCurPage(), 0u);
}

TEST_F(SetupListTest, ALanguageChangeRelabelsTheListOnItsPage)
{
    UseLanguage(1);
    UISetup setup;
    setup.Show();
    Drain();
    setup.GetList()->PageDown(1);
    UseLanguage(2);
    setup.OnChangeLanguage();
    Drain();
    EXPECT_EQ(setup.GetList()->GetCurPage(), 1u);
    EXPECT_EQ(setup.GetList()->GetTopItem()->m_text, "Поправка напряжения");
}

// The scroll bar's arrows page the list and the new page is drawn at once.
TEST_F(SetupListTest, TheScrollArrowsShowTheOtherPage)
{
    UISetup setup;
    setup.Show();
    Drain();
    const RVXRect bar = UIBase::GetThemeRect("ScrollBar");
    const int button = UIBase::GetThemeSize("ScrollBtnHigh");
    auto firstRow = [&] {
        std::vector<std::uint16_t> pixels;
        for (int y = 26 + 55 + 4; y < 26 + 55 + 4 + 42; ++y)
            for (int x = 0; x < bar.x; ++x)
                pixels.push_back(Pixel(x, y));
        return pixels;
    };
    const std::vector<std::uint16_t> pageOne = firstRow();
    // The arrows sit at the ends of the bar, at the list's right edge.
    PostTap(bar.x + bar.width / 2, 26 + bar.y + bar.height - button / 2);
    Drain();
    ASSERT_EQ(setup.GetList()->GetCurPage(), 1u);
    EXPECT_NE(firstRow(), pageOne) << "the second page is drawn";
    PostTap(bar.x + bar.width / 2, 26 + bar.y + button / 2);
    Drain();
    ASSERT_EQ(setup.GetList()->GetCurPage(), 0u);
    EXPECT_EQ(firstRow(), pageOne) << "the first page is drawn again";
}

TEST_F(SetupListTest, CardFormatWithoutACardShowsTheNoticeAndStays)
{
    UISetup setup;
    UISetupFormat format;
    setup.SetSetupFormatObj(&format);
    SetCard(false);
    setup.Show();
    Drain();
    // The popup's OK button, at (57 + 129, 38 + 175), answers its modal loop.
    PostTap(57 + 129 + 50, 38 + 175 + 24);
    setup.OnItem(Item(setup.GetList(), 3));
    EXPECT_TRUE(setup.IsVisible());
    EXPECT_FALSE(format.IsVisible());
    EXPECT_EQ(UISplash::GetGlobal(), nullptr);
    SetCard(true);
    setup.OnItem(Item(setup.GetList(), 3));
    EXPECT_TRUE(format.IsVisible());
}

TEST_F(SetupListTest, StoredTimesLoadAsTheNextTableEntry)
{
    struct Case {
        int stored;
        int parking, lcd, days;  // shown
    };
    const Case cases[] = {
        {5, 5, 30, 7},
        {7, 10, 30, 7},
        {45, 20, 60, 20},  // 45 s: the LCD shows 60 s
        {61, 20, 180, 20},
        {-3, 5, 30, 7},
        {1000, 20, 300, 20},
    };
    UISetupParking parking;
    UISetupLCD lcd;
    UISetupAlarm alarm;
    for (const Case& c : cases) {
        g_pBbSetupInst->parkingTime = c.stored;
        g_pBbSetupInst->lcdOffTime = c.stored;
        g_pBbSetupInst->formatReminderDays = c.stored;
        parking.Show();
        lcd.Show();
        alarm.Show();
        Drain();
        EXPECT_EQ(parking.GetTime(), c.parking) << c.stored;
        EXPECT_EQ(lcd.GetTime(), c.lcd) << c.stored;
        EXPECT_EQ(alarm.GetDays(), c.days) << c.stored;
        parking.Hide();
        lcd.Hide();
        alarm.Hide();
    }
}

TEST_F(SetupListTest, LcdTimesReadInSecondsUpToAMinute)
{
    UseLanguage(1);
    const std::pair<int, const char*> cases[] = {{30, "30 s"}, {60, "60 s"}, {180, "3 min"}, {300, "5 min"}};
    for (const auto& [seconds, text] : cases) {
        char out[32];
        UISetupLCD::FormatTime(seconds, out, sizeof out);
        EXPECT_STREQ(out, text);
    }
}

TEST_F(SetupListTest, LcdSaveReplacesAnOddValueAndAppliesIt)
{
    UISetup setup;
    UISetupLCD lcd;
    lcd.SetSetupSystemObj(&setup);
    g_pBbSetupInst->lcdOffTime = 45;
    lcd.Show();
    Drain();
    fake::Take();
    TapBox(lcd, 387, 0, 93, 55);  // save
    EXPECT_EQ(Stored().lcdOffTime, 60);
    EXPECT_NE(fake::Take().find("TouchSetHibernation(60)"), std::string::npos);
    EXPECT_TRUE(setup.IsVisible());
}

TEST_F(SetupListTest, ParkingSaveStoresTheThreeSettings)
{
    UISetup setup;
    UISetupParking parking;
    parking.SetSetupSystemObj(&setup);
    g_pBbSetupInst->parkingReport = 1;
    g_pBbSetupInst->parkingMotion = 1;
    g_pBbSetupInst->parkingTime = 10;
    ASSERT_EQ(SetupSave(), 0);
    parking.Show();
    Drain();
    TapBox(parking, 325, 83, 107);   // report off
    TapBox(parking, 325, 148, 107);  // impacts only
    TapBox(parking, 383, 213);       // 15 minutes
    TapBox(parking, 0, 0, 93, 55);   // back: nothing stored
    EXPECT_EQ(Stored().parkingReport, 1);
    EXPECT_EQ(Stored().parkingTime, 10);
    parking.Show();
    Drain();
    EXPECT_TRUE(parking.GetReport());
    TapBox(parking, 325, 83, 107);
    TapBox(parking, 325, 148, 107);
    TapBox(parking, 383, 213);
    TapBox(parking, 387, 0, 93, 55);  // save
    EXPECT_TRUE(setup.IsVisible());
    BbSetupRecord stored = Stored();
    EXPECT_EQ(stored.parkingReport, 0);
    EXPECT_EQ(stored.parkingMotion, 0);
    EXPECT_EQ(stored.parkingTime, 15);
}

// Off, the period cannot change and is not saved; switched on, it starts
// again from the saved period.
TEST_F(SetupListTest, FormatReminderPeriodOnlyWhileOn)
{
    UISetup setup;
    UISetupAlarm alarm;
    alarm.SetSetupSystemObj(&setup);
    g_pBbSetupInst->formatReminder = 1;
    g_pBbSetupInst->formatReminderDays = 10;
    ASSERT_EQ(SetupSave(), 0);
    alarm.Show();
    Drain();
    TapBox(alarm, 383, 184);
    EXPECT_EQ(alarm.GetDays(), 15);
    TapBox(alarm, 325, 100, 107);  // off
    TapBox(alarm, 383, 184);
    EXPECT_EQ(alarm.GetDays(), 15) << "arrows do nothing while off";
    TapBox(alarm, 204, 100, 107);  // on again
    EXPECT_EQ(alarm.GetDays(), 10) << "the saved period";
    TapBox(alarm, 383, 184);
    TapBox(alarm, 325, 100, 107);  // off
    TapBox(alarm, 387, 0, 93, 55);  // save
    EXPECT_EQ(Stored().formatReminder, 0);
    EXPECT_EQ(Stored().formatReminderDays, 10);
    alarm.Show();
    Drain();
    TapBox(alarm, 204, 100, 107);  // on
    TapBox(alarm, 204, 184);
    TapBox(alarm, 387, 0, 93, 55);
    EXPECT_EQ(Stored().formatReminder, 1);
    EXPECT_EQ(Stored().formatReminderDays, 7);
}

TEST_F(SetupListTest, VoltageCalibrationBoundsAndPreview)
{
    struct Case {
        int stored;   // voltCalibration
        int dc;       // the shared reading, which carries the stored offset
        int steps;    // + up, - down
        int offset;
        const char* preview;
    };
    const Case cases[] = {
        {0, 127, +3, 3, "13.0V"},
        {-2, 125, +1, -1, "12.6V"},   // the reading without its stored offset is 12.7 V
        {-50, 80, -1, -50, "8.0V"},   // at the lowest offset
        {49, 170, +2, 50, "17.1V"},   // at the highest
        {80, 150, 0, 50, "12.0V"},    // a stored offset past the bounds
        {0, -1, +1, 1, "--.-V"},      // the reading failed
    };
    UISetup setup;
    UISetupVoltCalib calib;
    calib.SetSetupSystemObj(&setup);
    for (const Case& c : cases) {
        g_pBbSetupInst->voltCalibration = c.stored;
        g_pBbAppInst->dcVoltage = c.dc;
        calib.Show();
        Drain();
        for (int i = 0; i < (c.steps < 0 ? -c.steps : c.steps); ++i)
            TapBox(calib, c.steps < 0 ? 204 : 383, 148);
        EXPECT_EQ(calib.GetOffset(), c.offset) << c.stored << " " << c.steps;
        char preview[16];
        calib.GetPreview(preview, sizeof preview);
        EXPECT_STREQ(preview, c.preview) << c.stored << " " << c.steps;
        calib.Hide();
    }
    g_pBbSetupInst->voltCalibration = 50;
    calib.Show();
    Drain();
    TapBox(calib, 204, 148);
    TapBox(calib, 387, 0, 93, 55);  // save
    EXPECT_EQ(Stored().voltCalibration, 49);
    EXPECT_TRUE(setup.IsVisible());
}

TEST_F(SetupListTest, LanguageArrowsOfferKoreanEnglishAndRussian)
{
    struct Case {
        int stored;
        int shown;
        int left, right;  // the choice after one touch of each arrow
    };
    const Case cases[] = {
        {0, 0, 0, 1}, {1, 1, 0, 2}, {2, 2, 1, 2},
        {5, 5, 2, 2},  // a stored Japanese is shown; the arrows lead to the three offered
        {7, 0, 0, 1},  // an unknown code is Korean
        {-1, 0, 0, 1},
    };
    UISetupLanguage language;
    for (const Case& c : cases) {
        g_pBbSetupInst->language = c.stored;
        language.Show();
        Drain();
        EXPECT_EQ(language.GetChoice(), c.shown) << c.stored;
        TapBox(language, 204, 148);
        EXPECT_EQ(language.GetChoice(), c.left) << c.stored;
        language.Hide();
        language.Show();
        Drain();
        TapBox(language, 383, 148);
        EXPECT_EQ(language.GetChoice(), c.right) << c.stored;
        language.Hide();
    }
}

TEST_F(SetupListTest, LanguageSaveChangesEveryScreenAndIsStored)
{
    UIMenu menu;
    UISetup setup;
    UISetupLanguage language;
    language.SetSetupSystemObj(&setup);
    g_pBbSetupInst->language = 0;
    g_pBbSetupInst->lcdOffTime = 180;
    language.Show();
    Drain();
    TapBox(language, 383, 148);
    TapBox(language, 383, 148);
    fake::Take();
    TapBox(language, 387, 0, 93, 55);  // save
    EXPECT_STREQ(UIBase::GetThemeString("SetupTitle"), "Настройки");
    EXPECT_STREQ(menu.GetButton(0)->GetText(), UIBase::GetThemeString("MenuDvr"));
    EXPECT_EQ(Stored().language, 2);
    std::string calls = fake::Take();
    EXPECT_EQ(calls.substr(0, calls.find(" McuWdtReset")),
        "TouchLock TouchSetHibernation(0) TouchSetHibernation(180) TouchUnlock");
    EXPECT_FALSE(fake::State().touchLocked);
    EXPECT_TRUE(setup.IsVisible());

    // While the LCD sleeps for heat, the touch panel is left as it is.
    setup.Hide();
    g_pBbAppInst->lcdSleep = 1;
    language.Show();
    Drain();
    TapBox(language, 204, 148);
    fake::Take();
    TapBox(language, 387, 0, 93, 55);
    EXPECT_EQ(fake::Take().find("Touch"), std::string::npos);
    EXPECT_EQ(Stored().language, 1);
    EXPECT_STREQ(UIBase::GetThemeString("SetupTitle"), "Settings");
}

std::uint32_t g_ms = 0;
std::uint32_t TestMs() { return g_ms; }

class InfoTapTest : public SetupListTest {
protected:
    void SetUp() override
    {
        SetupListTest::SetUp();
        UISetupInfo::SetClock(TestMs);
    }
    void TearDown() override
    {
        UISetupInfo::SetClock(nullptr);
        SetupListTest::TearDown();
    }
};

// Taps on the hardware-version bar (x 204..431, y 239..287 of the screen),
// timed by a clock that wraps during the sequence.
TEST_F(InfoTapTest, TenQuickTapsOnTheHardwareBarOpenTheAdminScreen)
{
    struct Case {
        const char* name;
        std::vector<std::uint32_t> gaps;  // before each tap; 0 for a tap off the bar
        bool opens;
    };
    const Case cases[] = {
        {"ten quick taps", {1, 499, 499, 499, 499, 499, 499, 499, 499, 499}, true},
        {"nine then a pause", {1, 100, 100, 100, 100, 100, 100, 100, 100, 600}, false},
        {"a pause of 500 ms", {1, 100, 100, 100, 100, 500, 100, 100, 100, 100}, false},
        {"a pause restarts the count", {1, 100, 100, 600, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100}, true},
        {"a tap elsewhere restarts it", {1, 100, 100, 100, 100, 0, 100, 100, 100, 100, 100}, false},
    };
    UISetupInfo info;
    UIAdmin admin;
    info.SetAdminObj(&admin);
    for (const Case& c : cases) {
        g_ms = 0xFFFFFF00u;  // the count crosses 2^32 ms
        info.Show();
        Drain();
        for (std::uint32_t gap : c.gaps) {
            g_ms += gap ? gap : 50;
            if (gap)
                PostTap(204 + 1, 239 + 47);  // the bar's corner
            else
                PostTap(100, 180);
            Drain();
        }
        EXPECT_EQ(admin.IsVisible(), c.opens) << c.name;
        EXPECT_NE(info.IsVisible(), c.opens) << c.name;
        admin.Hide();
        info.Hide();
    }
    // A tap just outside the bar does not count.
    info.Show();
    Drain();
    for (int i = 0; i < 10; ++i) {
        g_ms += 10;
        PostTap(432, 250);
        Drain();
    }
    EXPECT_FALSE(admin.IsVisible());
    EXPECT_EQ(info.GetTapCount(), 0);
}

}  // namespace
