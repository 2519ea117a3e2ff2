// The main menu: six buttons to the live view, the recordings, the
// safeguards, audio, the G-sensor and the system setup. Unlike the other
// screens it makes its buttons once and keeps them.
//
// Thread contract: the UI's main thread.
#pragma once

#include "ui_base.h"

class RVXButton;
class UIAudio;
class UIDvr;
class UIGsensor;
class UIPlayMode;
class UISafeGuardMode;
class UISetup;

class UIMenu : public UIBase {
public:
    UIMenu();
    ~UIMenu() override;
    static UIMenu* GetInstance() { return m_globalMenu; }

    void SetDvrObj(UIDvr* target) { m_dvrObj = target; }
    void SetPlayModeObj(UIPlayMode* target) { m_playModeObj = target; }
    void SetSafeGuardModeObj(UISafeGuardMode* target) { m_safeGuardModeObj = target; }
    void SetAudioObj(UIAudio* target) { m_audioObj = target; }
    void SetGsensorObj(UIGsensor* target) { m_gsensorObj = target; }
    void SetSetupSystemObj(UISetup* target) { m_setupObj = target; }

    // Re-reads the six labels and font sizes from the current theme.
    void ChangeLanguage();
    // The button of a menu entry, 0 (live view) to 5 (system setup).
    RVXButton* GetButton(int index) const { return index >= 0 && index < 6 ? m_buttons[index] : nullptr; }

    void OnDVR(RVXButton* button);
    void OnPlay(RVXButton* button);
    void OnSafeGuard(RVXButton* button);
    void OnAudio(RVXButton* button);
    void OnGSensor(RVXButton* button);
    void OnSystem(RVXButton* button);
    void OnChangeLanguage() override;

private:
    // Without a card: the "NoCardMsg" popup, run modally; true when a card is in.
    bool CheckCard();

    RVXButton* m_buttons[6] = {};
    UIDvr* m_dvrObj = nullptr;
    UIPlayMode* m_playModeObj = nullptr;
    UISafeGuardMode* m_safeGuardModeObj = nullptr;
    UIAudio* m_audioObj = nullptr;
    UIGsensor* m_gsensorObj = nullptr;
    UISetup* m_setupObj = nullptr;

    static UIMenu* m_globalMenu;
};
