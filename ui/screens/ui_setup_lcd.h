// The time without a touch after which the LCD switches itself off.
// A screen of the system setup list editing a working copy: the right
// header button saves it (and applies it at once), the left one discards it.
//
// Thread contract: the UI's main thread.
#pragma once

#include "ui_base.h"

#include <cstddef>

class RVXButton;
class UIMenu;
class UISetup;

class UISetupLCD : public UIBase {
public:
    // Seconds offered.
    static const int m_times[4];

    UISetupLCD();
    ~UISetupLCD() override;
    void SetMenuObj(UIMenu* target) { m_menuObj = target; }
    void SetSetupSystemObj(UISetup* target) { m_setupObj = target; }

    void OnInit() override;
    void OnHide() override;
    void OnDraw() override;
    void OnChangeLanguage() override;
    void OnSdInsert() override;
    void OnPrev(RVXButton* button);
    void OnSave(RVXButton* button);
    void OnTimeDown(RVXButton* button);
    void OnTimeUp(RVXButton* button);

    // The working copy, in seconds, and its text ("60 s", "3 min").
    int GetTime() const { return m_times[m_index]; }
    static void FormatTime(int seconds, char* out, size_t size);

private:
    void Load();
    void AddControls();

    UIMenu* m_menuObj = nullptr;
    UISetup* m_setupObj = nullptr;
    int m_index = 0;
    unsigned m_bar = 0xFFFF;
};
