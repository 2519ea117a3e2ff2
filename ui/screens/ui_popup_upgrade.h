// The upgrade popup: "UpgradeProcess" with the loading animation while its
// worker installs the signed package named by Show (MaintUpgrade). Modal
// status 1 installed, 2 refused or failed.
//
// Thread contract: see UIPopupWorker. The file name is set before the
// worker starts and only read by it.
#pragma once

#include "ui_popup_worker.h"

#include <string>

class UIPopupUpgrade : public UIPopupWorker {
public:
    static constexpr std::size_t kNameMax = 4095;

    UIPopupUpgrade(RVXObj* parent, int x, int y);
    // Keeps the package's name (of the card's top folder) and shows.
    void Show(const char* name);
    const std::string& GetFileName() const { return m_name; }

protected:
    int Work() override;

private:
    std::string m_name;
};
