// The player screen: the player program shows the recording on a video
// layer under the UI plane; this screen fills its window with the colour
// key and draws the player's controls on top.
//
// Thread contract: the UI's main thread.
#pragma once

#include "ui_base.h"

class RVXButton;
class UIFileList;
class UIIndicator;
class UIMenu;

class UIPlayer : public UIBase {
public:
    UIPlayer();
    ~UIPlayer() override;
    static UIPlayer* GetInstance() { return m_globalPlayer; }

    void SetIndicatorObj(UIIndicator* target) { m_indicatorObj = target; }
    void SetMenuObj(UIMenu* target) { m_menuObj = target; }
    void SetFileListObj(UIFileList* target) { m_fileListObj = target; }

    void OnInit() override;
    void OnHide() override;
    void OnDraw() override;
    void OnClose(RVXButton* button);
    void OnHome(RVXButton* button);

private:
    UIIndicator* m_indicatorObj = nullptr;
    UIMenu* m_menuObj = nullptr;
    UIFileList* m_fileListObj = nullptr;

    static UIPlayer* m_globalPlayer;
};
