// Screenshot references of the player screen in Korean and English (see
// screenshot_test.cpp for how references are renewed).
#include "player_fixture.h"
#include "screenshot_check.h"

namespace {

using playerscreen::PlayerTest;

// The player's controls over the colour key, the magnifier while paused and
// the notice of a file that cannot be played, in two scripts.
class PlayerScreenshot : public PlayerTest, public testing::WithParamInterface<int> {
protected:
    int Language() const override { return GetParam(); }
    void Check(const std::string& name)
    {
        std::string failure = CheckScreenshot(name + (GetParam() == 0 ? "_kor" : "_eng"));
        EXPECT_TRUE(failure.empty()) << failure;
    }
};

TEST_P(PlayerScreenshot, ControlsMagnifierAndNotice)
{
    g_pBbAppInst->sdMounted = 1;
    g_pBbAppInst->dcVoltage = 127;
    PlayUntilPosition("1.avi");
    Drain();
    Check("player");

    m_player->OnPauseResume(nullptr);
    Commands(1);
    RVXApp::PostEvent(GR_EVENT_TYPE_TOUCH, 1, 100, 100);
    Drain();
    Commands(1);
    Reports(0x5007);
    Check("player_magnifier");
    RVXApp::PostEvent(GR_EVENT_TYPE_TOUCH, 2, 100, 100);
    Drain();

    UISplash::Create<UIPopup>(m_player.get(), 57, 38, UIBase::GetThemeString("PlayerPlayFailed"), nullptr,
        UIPopup::STYLE_OK, 0)
        ->Show();
    Drain();
    Check("player_failed");
}

INSTANTIATE_TEST_SUITE_P(Languages, PlayerScreenshot, testing::Values(0, 1),
    [](const testing::TestParamInfo<int>& info) { return std::string(info.param == 0 ? "kor" : "eng"); });

}  // namespace
