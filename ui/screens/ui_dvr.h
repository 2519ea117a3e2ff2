// The live view: the recorder paints the camera pictures into the video
// layers under the UI plane, and this screen fills its window with the
// video colour key so they show through, with its controls on top.
//
// Thread contract: the UI's main thread.
#pragma once

#include "ui_base.h"

class RVXButton;
class UIFileList;
class UIIndicator;
class UIMenu;
class UISetupFormat;

class UIDvr : public UIBase {
public:
    UIDvr();
    ~UIDvr() override;
    static UIDvr* GetInstance() { return m_globalDvr; }
    // The video colour key in the window system's byte order.
    static unsigned VideoColourKey();

    void SetIndicatorObj(UIIndicator* target) { m_indicatorObj = target; }
    void SetMenuObj(UIMenu* target) { m_menuObj = target; }
    void SetFileListObj(UIFileList* target) { m_fileListObj = target; }
    void SetFormatObj(UISetupFormat* target) { m_formatObj = target; }

    void OnInit() override;
    void OnHide() override;
    void OnDraw() override;
    void OnQuit(RVXButton* button);

private:
    UIIndicator* m_indicatorObj = nullptr;
    UIMenu* m_menuObj = nullptr;
    UIFileList* m_fileListObj = nullptr;
    UISetupFormat* m_formatObj = nullptr;

    static UIDvr* m_globalDvr;
};
