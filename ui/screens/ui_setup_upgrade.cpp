/*
 * Runs a software upgrade from the SD card behind the notice screen's agree button. Each failure
 * or refusal shows a popup and returns to the setup list; on success the device is reset and
 * rebooted.
 */
#include "ui_setup_upgrade.h"

#include "ui_devices.h"
#include "ui_popup.h"
#include "ui_popup_upgrade.h"

#include <string>

UISetupUpgrade::UISetupUpgrade()
    : UISetupNotice("SetupUpgrade", "SetupItem7", "UpgradeMsg", "setupUpgrade", "TitleFontSize")
{
}

void UISetupUpgrade::OnOK(RVXButton*)
{
    if (!IsSdExist()) {
        RunPopup("NoCardMsg", UIPopup::STYLE_OK, 0);
        BackToList();
        return;
    }
    std::string name = MaintFindUpgradePackage("/mnt/mmc");
    if (name.empty()) {
        RunPopup("UpgradeError", UIPopup::STYLE_OK, 0);
        BackToList();
        return;
    }
    if (RunPopup("UpgradeAsk", UIPopup::STYLE_OK_CANCEL, 0) != UIPopup::RESULT_OK) {
        BackToList();
        return;
    }
    // The watch lock is held through the installation and released only on failure; on success the
    // process exits while still holding it.
    WatchLock();
    int status;
    {
        // Scoped so the popup is destroyed before its status is acted on.
        UIPopupUpgrade popup(nullptr, 57, 38);
        popup.Show(name.c_str());
        status = popup.RunModal();
    }
    if (status == MAINT_OK) {
        TouchLock();
        RunPopup("UpgradeDone", UIPopup::STYLE_NONE, 3000);
        McuCpuReset();
        SystemReboot();
        SystemExit(0);
        return;
    }
    WatchUnlock();
    RunPopup("UpgradeFail", UIPopup::STYLE_OK, 0);
    BackToList();
}
