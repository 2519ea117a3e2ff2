// The main menu: each button opens its screen; without a card the live view
// and the recordings answer with the "NoCardMsg" popup and the menu stays.
#include "screens_fixture.h"

#include "ui_audio.h"
#include "ui_dvr.h"
#include "ui_gsensor.h"
#include "ui_menu.h"
#include "ui_playmode.h"
#include "ui_popup.h"
#include "ui_safeguard_mode.h"
#include "ui_setup.h"

#include "hvbbsetup.h"

#include "rvx_button.h"

namespace {

class MenuTest : public ScreensTest {};

// Each pass shows the menu, taps the centre of button `i` and expects `targets[i]` open, so the
// order of `targets` must match the menu's button indices.
TEST_F(MenuTest, ButtonsOpenTheirScreens)
{
    UIMenu menu;
    UIDvr dvr;
    UIPlayMode playMode;
    UISafeGuardMode safe;
    UIAudio audio;
    UIGsensor gsensor;
    UISetup system;
    menu.SetDvrObj(&dvr);
    menu.SetPlayModeObj(&playMode);
    menu.SetSafeGuardModeObj(&safe);
    menu.SetAudioObj(&audio);
    menu.SetGsensorObj(&gsensor);
    menu.SetSetupSystemObj(&system);
    RVXObj* targets[6] = {&dvr, &playMode, &safe, &audio, &gsensor, &system};
    // With a card, the live view and recordings buttons open their screens instead of the
    // "NoCardMsg" popup.
    SetCard(true);
    for (int i = 0; i < 6; ++i) {
        menu.Show();
        Drain();
        RVXButton* button = menu.GetButton(i);
        PostTap(button->x + button->width / 2, button->y + button->height / 2);
        Drain();
        EXPECT_TRUE(targets[i]->IsVisible()) << i;
        EXPECT_FALSE(menu.IsVisible()) << i;
        // Hidden again so the next pass starts from the menu alone.
        targets[i]->Hide();
    }
}

TEST_F(MenuTest, WithoutACardLiveViewAndRecordingsStay)
{
    UIMenu menu;
    UIDvr dvr;
    UIPlayMode playMode;
    UIAudio audio;
    menu.SetDvrObj(&dvr);
    menu.SetPlayModeObj(&playMode);
    menu.SetAudioObj(&audio);
    SetCard(false);
    menu.Show();
    Drain();
    for (int i : {0, 1}) {
        // The popup's OK button, at (57 + 129, 38 + 175), answers the modal loop.
        PostTap(57 + 129 + 50, 38 + 175 + 24);
        // The tap is posted before the press because the touch-up runs the popup's modal loop at
        // once; the queued tap, 50 and 24 pixels inside the OK button, is what ends it.
        menu.GetButton(i)->OnTouchDown(menu.GetButton(i)->x + 5, menu.GetButton(i)->y + 5);
        menu.GetButton(i)->OnTouchUp(menu.GetButton(i)->x + 5, menu.GetButton(i)->y + 5);
        EXPECT_TRUE(menu.IsVisible()) << i;
        EXPECT_FALSE(dvr.IsVisible());
        EXPECT_FALSE(playMode.IsVisible());
        EXPECT_EQ(UISplash::GetGlobal(), nullptr) << "the notice lives only while it is asked";
        EXPECT_EQ(g_pBbAppInst->sdMounted, 0);
    }
    // The other buttons need no card.
    PostTap(menu.GetButton(3)->x + 20, menu.GetButton(3)->y + 20);
    Drain();
    EXPECT_TRUE(audio.IsVisible());
}

TEST_F(MenuTest, ASecondMenuEndsTheProgram)
{
    UIMenu menu;
    // EXPECT_EXIT builds the second menu in a death-test child, so only that process exits with
    // code 1 and the message.
    EXPECT_EXIT(UIMenu second, testing::ExitedWithCode(1), "m_globalMenu Object already exists!");
}

}  // namespace
