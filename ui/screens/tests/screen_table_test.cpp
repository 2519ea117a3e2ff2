// The screen objects of the program: each class with its object name and
// area, and the single-instance classes refusing a second object.
#include "all_screens.h"
#include "screens_fixture.h"


namespace {

class ScreenTableTest : public ScreensTest {};

TEST_F(ScreenTableTest, NamesAndAreas)
{
    AllScreens all;
    // The names bind by position, so each is right only while this order matches the order of
    // AllScreens' members; a swap shows up below as a wrong name or area.
    auto& [calibration, indicator, menu, dvr, playMode, fileList, player, safeMode, safeTemp, safeVolt, audio, gsensor, setup, parking, lcd, alarm, format, time, language, voltCalib, setupCalibration, upgrade, info, admin] = all;
    // whole is the 480 x 320 screen, bar is its top 26-pixel strip, and below is the rest: 26 +
    // 294 = 320.
    const RVXRect whole(0, 0, 480, 320), bar(0, 0, 480, 26), below(0, 26, 480, 294);
    struct Row {
        RVXObj* screen;
        const char* name;
        RVXRect area;
    };
    const Row rows[] = {
        {&calibration, "Calibrate", whole}, {&indicator, "Indicator", bar}, {&menu, "Menu", below},
        {&dvr, "DVR", whole}, {&playMode, "Playmode", below}, {&fileList, "FileList", below},
        {&player, "Player", whole}, {&safeMode, "SafeGuardMode", below}, {&safeTemp, "SafeGuardTemp", below},
        {&safeVolt, "SafeGuardVolt", below}, {&audio, "Audio", below}, {&gsensor, "Gsensor", below},
        {&setup, "System", below}, {&parking, "Parking", below}, {&lcd, "SetupLCD", below},
        {&alarm, "SetupAlarm", below}, {&format, "Format", below}, {&time, "Time", below},
        {&language, "SetupLanguage", RVXRect(0, 26, 480, 294)}, {&voltCalib, "SetupVoltCalib", below},
        {&setupCalibration, "SetupCalibration", below}, {&upgrade, "SetupUpgrade", below}, {&info, "Info", below},
        {&admin, "admin", below},
    };
    for (const Row& row : rows) {
        EXPECT_STREQ(row.screen->GetName(), row.name);
        // On failure, the message prints the screen's actual position and size next to the
        // expected one.
        EXPECT_TRUE(*row.screen == row.area) << row.name << " at " << row.screen->x << "," << row.screen->y << " "
                                             << row.screen->width << "x" << row.screen->height;
        // Every screen is a top-level object with no parent.
        EXPECT_EQ(row.screen->GetParent(), nullptr) << row.name;
    }
    // GetInstance returns the object that was constructed just above, for these four classes.
    EXPECT_EQ(UIIndicator::GetInstance(), &indicator);
    EXPECT_EQ(UIMenu::GetInstance(), &menu);
    EXPECT_EQ(UIDvr::GetInstance(), &dvr);
    EXPECT_EQ(UIPlayer::GetInstance(), &player);
    // The statement runs in a death-test child process, where a second UIDvr constructed while dvr
    // exists must exit with code 1 and print this message.
    EXPECT_EXIT(UIDvr second, testing::ExitedWithCode(1), "UIDvr Object already exists!");
    EXPECT_EXIT(UIPlayer second, testing::ExitedWithCode(1), "UIPlayer Object already exists!");
}

TEST_F(ScreenTableTest, TheCalibrationTargetsFollowTheScreen)
{
    UICalibration calibration;
    fake::State().calibrationResult = 1;
    // Init passes back the fake's calibration result, which is set to 1 just above.
    EXPECT_EQ(calibration.Init(), 1);
    // The targets 48 and 32 are a tenth of the screen's 480 and 320.
    EXPECT_EQ(fake::Take(), "TouchGetCalibration(48,32)");
}

// Going back from each screen reaches its parent.
TEST_F(ScreenTableTest, HeaderButtonsLeadBack)
{
    UIMenu menu;
    UISetup setup;
    UISetupParking parking;
    UISafeGuardMode safeMode;
    UISafeGuardTemp safeTemp;
    // Each screen is given the objects that its buttons lead to; the steps below go through these
    // links.
    setup.SetMenuObj(&menu);
    parking.SetSetupSystemObj(&setup);
    parking.SetMenuObj(&menu);
    safeMode.SetMenuObj(&menu);
    safeMode.SetSafeTempObj(&safeTemp);
    safeTemp.SetSafeGuardModeObj(&safeMode);
    struct Step {
        RVXObj* from;
        int x, y;  // screen point tapped
        RVXObj* to;
    };
    // The y values add the 26-pixel status bar to the point inside the screen below it.
    const Step steps[] = {
        {&parking, 40, 26 + 27, &setup},       // header back
        {&setup, 40, 26 + 27, &menu},          // back button
        {&safeMode, 120, 26 + 150, &safeTemp},  // the temperature choice
        {&safeTemp, 40, 26 + 27, &safeMode},   // header back
        {&safeMode, 40, 26 + 27, &menu},
    };
    for (const Step& step : steps) {
        step.from->Show();
        // This Drain lets the shown screen handle its events before the tap; the second Drain
        // handles the tap itself.
        Drain();
        PostTap(step.x, step.y);
        Drain();
        EXPECT_TRUE(step.to->IsVisible()) << step.from->GetName() << " -> " << step.to->GetName();
        EXPECT_FALSE(step.from->IsVisible()) << step.from->GetName();
        // Hiding the target means each step starts with only its own screen shown.
        step.to->Hide();
    }
}

}  // namespace
