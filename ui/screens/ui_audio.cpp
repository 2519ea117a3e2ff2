/*
 * Edits a working copy of the microphone recording switch and the speaker level (0..5), which Load
 * takes from the settings record. OnInit loads the copy, loads the bar image once and builds the
 * themed controls. OnHide removes the controls and forgets the two toggle pointers. Volume steps
 * take effect on the speaker at once. OnSave writes the copy back, applies it and saves it, while
 * OnPrev restores the audio from the record; both then return to the menu screen.
 */
#include "ui_audio.h"

#include "ui_devices.h"
#include "ui_menu.h"
#include "ui_screen_parts.h"
#include "ui_setting_parts.h"

#include "hvbbsetup.h"
#include "rvx_app.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kVolumeY = 184;
// StepVolume plays this after each step.
const char* const kBeep = "/usr/pcm/beep.pcm";

}  // namespace

UIAudio::UIAudio() : UIBase(nullptr, UIAreaBelowBar())
{
    SetName("Audio");
    SetFgColor(GetThemeColor("DefaultTextColor"));
    LoadImage("/usr/res/images/bg.bmp");
}

UIAudio::~UIAudio()
{
    // 0xFFFF and 0 both mean no image was loaded, so only a real handle is freed.
    if (m_bar != 0xFFFF && m_bar != 0)
        RVXApp::FreeImage(m_bar);
}

void UIAudio::Load()
{
    if (!g_pBbSetupInst)
        return;
    m_mic = g_pBbSetupInst->voiceRecording != 0;
    // Stored levels outside 0..5 are clamped, e.g. 7 becomes 5.
    m_level = std::clamp<int>(g_pBbSetupInst->speakerVolume, 0, 5);
}

void UIAudio::AddControls()
{
    // A missing theme size (0) keeps the current font size.
    if (int size = GetThemeSize("AudioFontSize"))
        SetFontSize(size);
    UIAddTitle(this, "LblTitle2Btn", "AudioTitle", "AudioTitle");
    UIAddThemeButton(this, "HeadLeftAudio", nullptr, this, UIHandler(&UIAudio::OnPrev));
    UIAddThemeButton(this, "HeadRightAudio", nullptr, this, UIHandler(&UIAudio::OnSave));
    int size = GetThemeSize("AudioFontSize");
    m_onButton = UIAddThemeToggle(this, "AudioVolumeOn", "ButtonOn", size, this, UIHandler(&UIAudio::OnMicVolumeOn));
    m_offButton =
        UIAddThemeToggle(this, "AudioVolumeOff", "ButtonOff", size, this, UIHandler(&UIAudio::OnMicVolumeOff));
    UIAddThemeButton(this, "AudioVolumeDown", nullptr, this, UIHandler(&UIAudio::OnSpeakerVolumeDown));
    UIAddThemeButton(this, "AudioVolumeUp", nullptr, this, UIHandler(&UIAudio::OnSpeakerVolumeUp));
    // Puts the toggles back in line with the working copy after every rebuild.
    ShowMic();
}

void UIAudio::ShowMic() { UIShowChoice(m_onButton, m_offButton, m_mic); }

void UIAudio::OnInit()
{
    Load();
    // The bar image is loaded on the first init only and kept across hides until the destructor.
    if (m_bar == 0xFFFF || m_bar == 0)
        m_bar = RVXApp::LoadImage("/usr/res/images/bar.bmp", 0);
    AddControls();
    UIBase::OnInit();
}

void UIAudio::OnHide()
{
    RemoveAllChilds();
    // RemoveAllChilds took these buttons away; clearing them keeps ShowMic from reaching freed
    // controls.
    m_onButton = m_offButton = nullptr;
    UIBase::OnHide();
}

void UIAudio::OnDraw()
{
    UIBase::OnDraw();
    UIDrawRowLabel(this, 100, "AudioMicVol");
    UIDrawRowLabel(this, kVolumeY, "AudioSpkVol");
    char text[8];
    // Level 3 gives "03" and 0 gives "OFF"; both fit the 8 bytes.
    LevelText(m_level, text, sizeof text);
    UIDrawBarValue(this, RVXRect(258, kVolumeY, 120, 49), m_bar, text, GetThemeColor("TextColor"));
}

void UIAudio::LevelText(int level, char* out, size_t size)
{
    if (level == 0)
        std::snprintf(out, size, "OFF");
    else
        std::snprintf(out, size, "%02d", level);
}

void UIAudio::OnChangeLanguage()
{
    if (IsVisible()) {
        // A visible screen rebuilds its controls with the new theme's texts; a hidden one gets
        // them at its next OnInit.
        RemoveAllChilds();
        AddControls();
        Redraw(true);
    }
    UIBase::OnChangeLanguage();
}

void UIAudio::OnSdInsert()
{
    UIBase::OnSdInsert();
    if (!IsVisible())
        return;
    // The base has just reloaded the settings from the card, so the working copy is replaced and
    // unsaved edits are lost.
    Load();
    ShowMic();
    Redraw(true);
}

void UIAudio::OnMicVolumeOn(RVXButton*)
{
    m_mic = true;
    ShowMic();
}

void UIAudio::OnMicVolumeOff(RVXButton*)
{
    m_mic = false;
    ShowMic();
}

// The beep plays at the new level even when the level did not change (at
// either end), so a touch is always answered.
void UIAudio::StepVolume(int delta)
{
    m_level = std::clamp(m_level + delta, 0, 5);
    AudioStopPCM();
    // Levels 0..5 map to 0..100, e.g. 3 gives 60.
    AudioSetVolume(UI_AUDIO_SPEAKER, m_level * 20);
    AudioPlayPCM(kBeep);
    GR_RECT area {258, kVolumeY, 120, 49};
    // Only the bar's rectangle is redrawn, the same one OnDraw fills.
    Redraw(area, false);
}

void UIAudio::OnSpeakerVolumeDown(RVXButton*) { StepVolume(-1); }
void UIAudio::OnSpeakerVolumeUp(RVXButton*) { StepVolume(+1); }

void UIAudio::OnSave(RVXButton*)
{
    if (g_pBbSetupInst) {
        g_pBbSetupInst->voiceRecording = m_mic ? 1 : 0;
        g_pBbSetupInst->speakerVolume = m_level;
        // The microphone is muted when recording is off.
        AudioSetMute(UI_AUDIO_MICROPHONE, !m_mic);
        AudioSetVolume(UI_AUDIO_SPEAKER, m_level * 20);
        SetupSave();
    }
    UIGoTo(this, m_menuObj);
}

// The steps already heard are undone: the saved microphone and volume.
void UIAudio::OnPrev(RVXButton*)
{
    if (g_pBbSetupInst) {
        AudioSetMute(UI_AUDIO_MICROPHONE, g_pBbSetupInst->voiceRecording == 0);
        AudioSetVolume(UI_AUDIO_SPEAKER, g_pBbSetupInst->speakerVolume * 20);
    }
    UIGoTo(this, m_menuObj);
}
