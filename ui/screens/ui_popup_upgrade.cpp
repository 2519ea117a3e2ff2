#include "ui_popup_upgrade.h"

#include "ui_devices.h"

UIPopupUpgrade::UIPopupUpgrade(RVXObj* parent, int x, int y)
    : UIPopupWorker(parent, x, y, "PopupUpgrade", "UpgradeProcess")
{
}

void UIPopupUpgrade::Show(const char* name)
{
    m_name = name ? name : "";
    // A longer name is no file of the card: it is refused, not cut to another.
    if (m_name.size() > kNameMax)
        m_name.clear();
    RVXObj::Show();
}

int UIPopupUpgrade::Work() { return m_name.empty() ? MAINT_FAILED : MaintUpgrade(m_name.c_str()); }
