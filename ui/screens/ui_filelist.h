// The recording list: the sub-folders and video files of one recording
// folder of the card, handed to the player screen.
//
// Thread contract: the UI's main thread.
#pragma once

#include "ui_base.h"

#include <string>

class RVXButton;
class RVXListBox;
class RVXListBoxItem;
class RVXScrollBar;
class UIMenu;
class UIPlayMode;
class UIPlayer;

// The data of one list row (owned by the row, freed with free()). Sized to
// its path: a card holds thousands of recordings, and fixed 4 KiB fields
// per row would cost tens of megabytes for one list.
struct UIFileItem {
    bool isFolder;
    unsigned nameOffset;  // the name is the path's last part
    char path[1];         // NUL-terminated; the record is allocated to fit it

    const char* Name() const { return path + nameOffset; }
    // A record for `folder` + "/" + `name`, or null.
    static UIFileItem* Make(const char* folder, const char* name, bool isFolder);
    // The record of a list row, or null.
    static const UIFileItem* Of(const RVXListBoxItem* item);
};

class UIFileList : public UIBase {
public:
    enum MODE { MODE_NORMAL = 0, MODE_EVENT = 1, MODE_PARKING = 2 };

    UIFileList();
    ~UIFileList() override;
    void SetMenuObj(UIMenu* target) { m_menuObj = target; }
    void SetPlayModeObj(UIPlayMode* target) { m_playModeObj = target; }
    void SetPlayerObj(UIPlayer* target) { m_playerObj = target; }
    void SetMode(MODE mode) { m_mode = mode; }
    MODE GetMode() const { return m_mode; }
    // Sets both the root and the current folder.
    void SetPath(const char* path);
    const char* GetPath() const { return m_path.c_str(); }
    RVXListBox* GetListBox() const { return m_listBox; }

    // Fills the list with the current folder's sub-folders and video files;
    // a folder that cannot be read leads back to the menu.
    void OpenDir();
    // Folders first; then names byte by byte (ascending) or the reverse.
    static int CompareItem(RVXListBoxItem* a, RVXListBoxItem* b, bool ascending);
    // Whether a name ends in ".avi" or ".mp4", in any case.
    static bool IsVideoName(const char* name);

    void OnInit() override;
    void OnShow() override;
    void OnHide() override;
    void OnSdRemove() override;
    void OnChangeLanguage() override;
    void OnSelect(RVXListBoxItem* item);
    void OnPrev(RVXButton* button);
    // The scroll bar's arrows and thumb: the list turns its page and is redrawn.
    void OnPageUp(RVXButton* button);
    void OnPageDown(RVXButton* button);
    void OnMove(RVXButton* button, int x, int y);

private:
    void AddControls();

    UIMenu* m_menuObj = nullptr;
    UIPlayMode* m_playModeObj = nullptr;
    UIPlayer* m_playerObj = nullptr;
    MODE m_mode = MODE_NORMAL;
    std::string m_rootPath = "/mnt/mmc";
    std::string m_path = "/mnt/mmc";
    RVXScrollBar* m_scrollBar = nullptr;
    RVXListBox* m_listBox = nullptr;
};
