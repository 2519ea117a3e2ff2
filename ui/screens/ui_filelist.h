// The recording list: the sub-folders and video files of one recording
// folder of the card, handed to the player screen.
//
// Thread contract: the UI's main thread.
#pragma once

#include "ui_base.h"

#include <string>

class RVXButton;
class UIMenu;
class UIPlayMode;
class UIPlayer;

class UIFileList : public UIBase {
public:
    enum MODE { MODE_NORMAL = 0, MODE_EVENT = 1, MODE_PARKING = 2 };

    UIFileList();
    void SetMenuObj(UIMenu* target) { m_menuObj = target; }
    void SetPlayModeObj(UIPlayMode* target) { m_playModeObj = target; }
    void SetPlayerObj(UIPlayer* target) { m_playerObj = target; }
    void SetMode(MODE mode) { m_mode = mode; }
    MODE GetMode() const { return m_mode; }
    // Sets both the root and the current folder.
    void SetPath(const char* path);
    const char* GetPath() const { return m_path.c_str(); }

    void OnInit() override;
    void OnHide() override;
    void OnSdRemove() override;
    void OnChangeLanguage() override;
    void OnPrev(RVXButton* button);

private:
    void AddControls();

    UIMenu* m_menuObj = nullptr;
    UIPlayMode* m_playModeObj = nullptr;
    UIPlayer* m_playerObj = nullptr;
    MODE m_mode = MODE_NORMAL;
    std::string m_rootPath = "/mnt/mmc";
    std::string m_path = "/mnt/mmc";
};
