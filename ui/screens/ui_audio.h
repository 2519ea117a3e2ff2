// Audio settings: microphone recording and the speaker volume.
//
// The screen edits a working copy; each volume step is heard at once (the
// key beep at the new volume), so leaving without saving puts the saved
// microphone and volume back.
//
// Thread contract: the UI's main thread.
#pragma once

#include "ui_base.h"

#include <cstddef>

class RVXButton;
class UIMenu;

class UIAudio : public UIBase {
public:
    UIAudio();
    ~UIAudio() override;
    void SetMenuObj(UIMenu* target) { m_menuObj = target; }

    void OnInit() override;
    void OnHide() override;
    void OnDraw() override;
    void OnChangeLanguage() override;
    void OnSdInsert() override;
    void OnPrev(RVXButton* button);
    void OnSave(RVXButton* button);
    void OnMicVolumeOn(RVXButton* button);
    void OnMicVolumeOff(RVXButton* button);
    void OnSpeakerVolumeDown(RVXButton* button);
    void OnSpeakerVolumeUp(RVXButton* button);

    // The text of a volume level: "OFF" for 0, else two digits.
    static void LevelText(int level, char* out, size_t size);

    // The working copy.
    bool IsMicOn() const { return m_mic; }
    int GetLevel() const { return m_level; }

private:
    void Load();
    void AddControls();
    void ShowMic();
    void StepVolume(int delta);

    UIMenu* m_menuObj = nullptr;
    bool m_mic = true;
    int m_level = 0;  // 0..5
    RVXButton* m_onButton = nullptr;
    RVXButton* m_offButton = nullptr;
    unsigned m_bar = 0xFFFF;
};
