// Audio settings: microphone recording and the speaker volume.
//
// Thread contract: the UI's main thread.
#pragma once

#include "ui_base.h"

class RVXButton;
class UIMenu;

class UIAudio : public UIBase {
public:
    UIAudio();
    void SetMenuObj(UIMenu* target) { m_menuObj = target; }

    void OnInit() override;
    void OnHide() override;
    void OnChangeLanguage() override;
    void OnPrev(RVXButton* button);

private:
    void AddControls();

    UIMenu* m_menuObj = nullptr;
};
