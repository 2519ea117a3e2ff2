// The play-mode chooser: which kind of recording to browse (normal, event,
// parking) before the recording list.
//
// Thread contract: the UI's main thread.
#pragma once

#include "ui_base.h"

class RVXButton;
class UIFileList;
class UIMenu;

class UIPlayMode : public UIBase {
public:
    UIPlayMode();
    void SetMenuObj(UIMenu* target) { m_menuObj = target; }
    void SetFileListObj(UIFileList* target) { m_fileListObj = target; }

    void OnInit() override;
    void OnHide() override;
    void OnSdRemove() override;
    void OnChangeLanguage() override;
    void OnPrev(RVXButton* button);
    void OnSelectInf(RVXButton* button);
    void OnSelectEvt(RVXButton* button);
    void OnSelectPrk(RVXButton* button);

private:
    void AddControls();
    // Opens the recording list at the card's `folder`, or tells that there is none.
    void Select(const char* folder, int mode);

    UIMenu* m_menuObj = nullptr;
    UIFileList* m_fileListObj = nullptr;
};
