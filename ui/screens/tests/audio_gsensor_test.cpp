// The audio and G-sensor screens: each volume step heard at once (also at
// the ends), the saved microphone and volume put back on leaving without
// saving, the sensitivities' steps and texts (a custom driving value of 0
// included), and save and discard.
#include "settings_fixture.h"

#include "ui_audio.h"
#include "ui_gsensor.h"
#include "ui_menu.h"

#include "hvbbsetup.h"

#include <string>

namespace {

// Adds only the arrow positions. The tap, store and language helpers used below come from the
// fixture.
class AudioGsensorTest : public SettingsTest {
protected:
    // Left (down) and right (up) arrow x, shared by every row of both screens. The row's y is
    // given per tap: 184 for the volume, and 83, 148 and 213 for the three sensitivities.
    static constexpr int kDownX = 204, kUpX = 383;
};

// The fake device calls that one volume step leaves: the playing sound stopped, speaker channel 0
// set, then the beep played.
const std::string kBeep = "AudioStopPCM AudioSetVolume(0,%d) AudioPlayPCM(/usr/pcm/beep.pcm)";

// Fills the %d slot with the percent. Beep(80) gives "... AudioSetVolume(0,80) ...", which is
// level 4 times 20.
std::string Beep(int percent)
{
    std::string text = kBeep;
    return text.replace(text.find("%d"), 2, std::to_string(percent));
}

TEST_F(AudioGsensorTest, EachVolumeStepBeepsAtTheNewLevelAlsoAtTheEnds)
{
    struct Case {
        int stored;
        bool up;
        int level;
    };
    // Each case gives the stored level, the arrow and the expected level. The beep is always at
    // level x 20 percent, even when the level cannot move.
    const Case cases[] = {
        {5, true, 5},   // at the top: stays and still beeps
        {4, true, 5},
        {1, false, 0},  // down to off
        {0, false, 0},  // at the bottom
        {9, false, 4},  // a stored level past the top counts as 5
    };
    UIAudio audio;
    for (const Case& c : cases) {
        g_pBbSetupInst->speakerVolume = c.stored;
        // Showing again reads the stored volume afresh. The calls made by Show are then thrown
        // away, so only the tap's calls are compared.
        audio.Show();
        Drain();
        fake::Take();
        TapBox(audio, c.up ? kUpX : kDownX, 184);
        EXPECT_EQ(audio.GetLevel(), c.level) << c.stored << (c.up ? " up" : " down");
        EXPECT_EQ(fake::Take(), Beep(c.level * 20)) << c.stored << (c.up ? " up" : " down");
        audio.Hide();
    }
}

TEST_F(AudioGsensorTest, VolumeTexts)
{
    // Level 0 reads OFF, and any other level is two digits with a leading zero.
    const std::pair<int, const char*> cases[] = {{0, "OFF"}, {1, "01"}, {5, "05"}};
    for (const auto& [level, text] : cases) {
        char out[8];
        UIAudio::LevelText(level, out, sizeof out);
        EXPECT_STREQ(out, text);
    }
}

TEST_F(AudioGsensorTest, LeavingWithoutSavingPutsTheSavedSoundBack)
{
    UIMenu menu;
    UIAudio audio;
    audio.SetMenuObj(&menu);
    // Stored 2 with the microphone on, saved so that Stored() keeps them while the screen changes
    // only its working copy.
    g_pBbSetupInst->speakerVolume = 2;
    g_pBbSetupInst->voiceRecording = 1;
    ASSERT_EQ(SetupSave(), 0);
    audio.Show();
    Drain();
    TapBox(audio, kUpX, 184);
    TapBox(audio, kUpX, 184);
    TapBox(audio, 325, 100, 107);  // microphone off
    EXPECT_FALSE(audio.IsMicOn());
    fake::Take();
    TapBox(audio, 0, 0, 93, 55);  // back
    // Back puts the saved state back: mute 0 because the microphone is on, and volume 2 x 20 = 40.
    // A watchdog kick follows.
    EXPECT_EQ(fake::Take(), "AudioSetMute(2,0) AudioSetVolume(0,40) McuWdtReset(30)");
    EXPECT_TRUE(menu.IsVisible());
    EXPECT_EQ(Stored().speakerVolume, 2);
    EXPECT_EQ(Stored().voiceRecording, 1);
}

TEST_F(AudioGsensorTest, SaveAppliesAndStoresMicrophoneAndVolume)
{
    UIMenu menu;
    UIAudio audio;
    audio.SetMenuObj(&menu);
    g_pBbSetupInst->speakerVolume = 3;
    g_pBbSetupInst->voiceRecording = 1;
    audio.Show();
    Drain();
    TapBox(audio, kUpX, 184);
    TapBox(audio, 325, 100, 107);  // microphone off
    fake::Take();
    TapBox(audio, 387, 0, 93, 55);  // save
    // 3 plus one step is 4, heard at 80. The microphone turned off becomes mute 1.
    EXPECT_EQ(fake::Take(), "AudioSetMute(2,1) AudioSetVolume(0,80) McuWdtReset(30)");
    EXPECT_TRUE(menu.IsVisible());
    // After PowerCycle, the saved 4 and 0 are read back.
    PowerCycle();
    EXPECT_EQ(g_pBbSetupInst->speakerVolume, 4);
    EXPECT_EQ(g_pBbSetupInst->voiceRecording, 0);
}

TEST_F(AudioGsensorTest, SensitivityStepsAndTheirTexts)
{
    // The order matters: an odd value is an up arrow, and value / 2 is the row, so MOTION_DOWN (4)
    // taps down on row 2.
    enum Arrow { DRIVING_DOWN, DRIVING_UP, PARKING_DOWN, PARKING_UP, MOTION_DOWN, MOTION_UP };
    struct Case {
        int driving, parking, motion;
        Arrow arrow;
        int drivingAfter, parkingAfter, motionAfter;
        const char* texts[3];  // English theme
    };
    // Driving runs 1 to 10, with a stored 0 kept as it is. Parking runs 1 to 3 and reads Low,
    // Medium, High; a stored 0 steps up to 1. Motion runs 0 to 2 and reads High, Medium, Low. At
    // either end a tap leaves the value alone.
    const Case cases[] = {
        // A stored 0 (custom thresholds) is shown as it is and steps only up, to 1.
        {0, 2, 1, DRIVING_DOWN, 0, 2, 1, {"0", "Medium", "Medium"}},
        {0, 2, 1, DRIVING_UP, 1, 2, 1, {"1", "Medium", "Medium"}},
        {10, 2, 1, DRIVING_UP, 10, 2, 1, {"10", "Medium", "Medium"}},
        {1, 2, 1, DRIVING_DOWN, 1, 2, 1, {"1", "Medium", "Medium"}},
        {5, 3, 1, PARKING_UP, 5, 3, 1, {"5", "High", "Medium"}},
        {5, 1, 1, PARKING_DOWN, 5, 1, 1, {"5", "Low", "Medium"}},
        {5, 0, 1, PARKING_UP, 5, 1, 1, {"5", "Low", "Medium"}},
        // Motion counts the other way: up lowers the value towards 0, "High".
        {5, 2, 1, MOTION_UP, 5, 2, 0, {"5", "Medium", "High"}},
        {5, 2, 0, MOTION_UP, 5, 2, 0, {"5", "Medium", "High"}},
        {5, 2, 1, MOTION_DOWN, 5, 2, 2, {"5", "Medium", "Low"}},
        {5, 2, 2, MOTION_DOWN, 5, 2, 2, {"5", "Medium", "Low"}},
    };
    // English texts, so the expected words match.
    UseLanguage(1);
    UIGsensor gsensor;
    const int rowY[3] = {83, 148, 213};
    for (const Case& c : cases) {
        g_pBbSetupInst->drivingSensitivity = c.driving;
        g_pBbSetupInst->parkingSensitivity = c.parking;
        g_pBbSetupInst->motionSensitivity = c.motion;
        gsensor.Show();
        Drain();
        TapBox(gsensor, c.arrow % 2 ? kUpX : kDownX, rowY[c.arrow / 2]);
        SCOPED_TRACE(testing::Message() << c.driving << "/" << c.parking << "/" << c.motion << " arrow " << c.arrow);
        EXPECT_EQ(gsensor.GetDriving(), c.drivingAfter);
        EXPECT_EQ(gsensor.GetParking(), c.parkingAfter);
        EXPECT_EQ(gsensor.GetMotion(), c.motionAfter);
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(gsensor.GetValueText(row), c.texts[row]) << row;
        gsensor.Hide();
    }
}

TEST_F(AudioGsensorTest, GsensorSaveStoresAndDiscardDoesNot)
{
    UIMenu menu;
    UIGsensor gsensor;
    gsensor.SetMenuObj(&menu);
    g_pBbSetupInst->drivingSensitivity = 0;
    g_pBbSetupInst->parkingSensitivity = 2;
    g_pBbSetupInst->motionSensitivity = 1;
    ASSERT_EQ(SetupSave(), 0);
    gsensor.Show();
    Drain();
    // Driving 0 up once makes 1, and back then discards it.
    TapBox(gsensor, kUpX, 83);
    TapBox(gsensor, 0, 0, 93, 55);  // back
    EXPECT_TRUE(menu.IsVisible());
    EXPECT_EQ(Stored().drivingSensitivity, 0) << "custom thresholds kept";
    // Hidden so that the later visibility check shows the save alone.
    menu.Hide();

    gsensor.Show();
    Drain();
    EXPECT_EQ(gsensor.GetDriving(), 0) << "the working copy starts again from the settings";
    // Driving goes from 0 to 3, parking 2 down to 1 and motion 1 up to 0, matching the stored
    // values checked after the save.
    for (int i = 0; i < 3; ++i)
        TapBox(gsensor, kUpX, 83);
    TapBox(gsensor, kDownX, 148);
    TapBox(gsensor, kUpX, 213);
    TapBox(gsensor, 387, 0, 93, 55);  // save
    EXPECT_TRUE(menu.IsVisible());
    BbSetupRecord stored = Stored();
    EXPECT_EQ(stored.drivingSensitivity, 3);
    EXPECT_EQ(stored.parkingSensitivity, 1);
    EXPECT_EQ(stored.motionSensitivity, 0);
}

}  // namespace
