#include "ui_setup_format.h"

#include "ui_devices.h"
#include "ui_popup.h"
#include "ui_popup_format.h"

#include "hvbbsetup.h"
#include "service_wiring.h"

UISetupFormat::UISetupFormat() : UISetupNotice("Format", "SetupItem3", "FormatNotics", "setupFormat", nullptr) {}

void UISetupFormat::OnOK(RVXButton*)
{
    if (!IsMount("/mnt/mmc")) {
        RunPopup("NoCardMsg", UIPopup::STYLE_OK, 0);
        BackToList();
        return;
    }
    if (RunPopup("FormatAsk", UIPopup::STYLE_OK_CANCEL, 0) != UIPopup::RESULT_OK) {
        BackToList();
        return;
    }
    // A recorder still writing would lose its files under the format, and
    // write into a card that is no longer there: it ends first.
    RecorderControl& recorder = UiServicePorts().Recorder();
    if (recorder.Pid() > 0) {
        recorder.CtrlDvr(1, nullptr);
        recorder.CtrlDvr(2, nullptr);
    }
    // The watch thread's power checks wait until the device restarts.
    WatchLock();
    int status;
    {
        UIPopupFormat popup(nullptr, 57, 38);
        popup.Show();
        status = popup.RunModal();
    }
    if (status == MAINT_OK) {
        TouchLock();
        RunPopup("FormatDone", UIPopup::STYLE_NONE, 3000);
    } else {
        RunPopup("FormatFail", UIPopup::STYLE_OK, 0);
    }
    // Formatted or not, the device starts afresh: every program finds the
    // card as the start-up scripts mount it.
    McuCpuReset();
    SystemReboot();
    SystemExit(0);
}

void UISetupFormat::OnSdRemove()
{
    UISetupNotice::OnSdRemove();
    if (IsVisible())
        BackToList();
}
