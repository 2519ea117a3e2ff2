// The screens' side of the device threads (see bbui_wiring.h).
#include "bbui_wiring.h"

#include "program_ports.h"
#include "service_wiring.h"
#include "ui_base.h"
#include "ui_dvr.h"
#include "ui_event_data.h"
#include "ui_player.h"
#include "ui_popup.h"

#include <cstdlib>

namespace {

void ReleaseEventData(unsigned ticket)
{
    std::free(UiEventDataTake(ticket));
}

// Shown by the watch thread just before the board powers down; the program
// ends right after, so the popup is never destroyed.
void ShowPowerDownPopup(int x, int y, const char* key)
{
    const char* text = UIBase::GetThemeString(key);
    auto* popup = new UIPopup(nullptr, x, y, text ? text : "", nullptr, UIPopup::STYLE_NONE, 0);
    popup->Show();
}

// The player screen's class-wide control, for the watch thread's power-down.
class ScreenPlayerControl : public PlayerControl {
public:
    int Pid() override { return UIPlayer::GetPid(); }
    int Status() override { return UIPlayer::GetStatus(); }
    bool CtrlPlayer(int code, void* data) override
    {
        return UIPlayer::CtrlPlayer(static_cast<UIPlayer::STATUS>(code), data);
    }
};

// The device threads' view of the live view's recorder control.
class LiveViewRecorder : public RecorderControl {
public:
    int Pid() override { return UIDvr::GetPid(); }
    int Status() override { return UIDvr::GetStatus(); }
    int Channels() override { return UIDvr::GetChannels(); }
    int CtrlDvr(int status, void* arg) override { return UIDvr::CtrlDvr(status, arg); }
    void RestartDvr() override { UIDvr::RestartDvr(); }
};

}  // namespace

void BbuiWireScreens()
{
    static ScreenPlayerControl player;
    UiSetPlayerControl(&player);
    UIPlayer::SetEventDataTake(UiEventDataTake);
    static LiveViewRecorder recorder;
    UIBase::SetEventDataRelease(ReleaseEventData);
    UIBase::SetEventDataTake(UiEventDataTake);
    UiSetRecorderControl(&recorder);
    UiSetPowerDownPopup(ShowPowerDownPopup);
}
