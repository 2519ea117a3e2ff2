/*
 * Gives every screen theme lookups with defaults, the language table, boot-logo installation under
 * the watch lock, font replacement across the object tree, and the handling of user events. OnUser
 * maps event types to watchdog resets, SD removal and insertion, and the return of event data
 * blocks. OnSdInsert reloads the settings from the card and applies the audio again. When the
 * language has changed, it switches the logo, theme, fonts and menu texts with touch locked, then
 * wakes the display unless the app record keeps the LCD asleep.
 */
#include "ui_base.h"

#include "ui_devices.h"
#include "ui_indicator.h"
#include "ui_menu.h"

#include "board.h"
#include "hvbbsetup.h"
#include "logo.h"
#include "rvx_app.h"
#include "rvx_font.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Null unless a test sets it; each lookup then appends its kind and name as one line.
std::string* UIBase::m_lookupLog = nullptr;
// Null until registered; ReleaseEventData and TakeEventData do nothing or return null until then.
void (*UIBase::m_eventDataRelease)(unsigned) = nullptr;
void* (*UIBase::m_eventDataTake)(unsigned) = nullptr;

namespace {

// Only code 0 uses the "kor" logo set; codes 1..5 share "eng".
const UILanguage kLanguages[] = {
    {0, "/usr/res/theme_kor.xml", "/usr/res/images/start-bgK.bmp", "kor"},
    {1, "/usr/res/theme_eng.xml", "/usr/res/images/start-bgE.bmp", "eng"},
    {2, "/usr/res/theme_rus.xml", "/usr/res/images/start-bgR.bmp", "eng"},
    {3, "/usr/res/theme_chn.xml", "/usr/res/images/start-bgC.bmp", "eng"},
    {4, "/usr/res/theme_esp.xml", "/usr/res/images/start-bgS.bmp", "eng"},
    {5, "/usr/res/theme_jpn.xml", "/usr/res/images/start-bgJ.bmp", "eng"},
};

}  // namespace

// Texts are drawn over the screen's own picture, without a background box.
UIBase::UIBase(RVXObj* parent, const RVXRect& rect) : RVXThemeObj(parent, rect, 0, nullptr, nullptr) {}

UIBase::~UIBase() = default;

unsigned UIBase::GetThemeColor(const char* name)
{
    if (m_lookupLog)
        *m_lookupLog += std::string("color ") + (name ? name : "") + "\n";
    unsigned long value = 0;
    RVXTheme* theme = RVXApp::GetTheme();
    if (!theme || !theme->GetInteger("color", name, "value", value))
        return 0xFF000000;
    return static_cast<unsigned>(value);
}

int UIBase::GetThemeSize(const char* name)
{
    if (m_lookupLog)
        *m_lookupLog += std::string("size ") + (name ? name : "") + "\n";
    unsigned long value = 0;
    RVXTheme* theme = RVXApp::GetTheme();
    if (!theme || !theme->GetInteger("size", name, "value", value))
        return 0;
    return static_cast<int>(value);
}

RVXRect UIBase::GetThemeRect(const char* name)
{
    if (m_lookupLog)
        *m_lookupLog += std::string("rect ") + (name ? name : "") + "\n";
    GR_RECT rect {};
    RVXTheme* theme = RVXApp::GetTheme();
    if (!theme || !theme->GetRect("rect", name, "x", "y", "w", "h", rect))
        return RVXRect::null;
    return RVXRect(rect);
}

const char* UIBase::GetThemePath(const char* name)
{
    if (m_lookupLog)
        *m_lookupLog += std::string("path ") + (name ? name : "") + "\n";
    const char* value = nullptr;
    RVXTheme* theme = RVXApp::GetTheme();
    if (!theme || !theme->GetString("path", name, "value", &value))
        return nullptr;
    return value;
}

const char* UIBase::GetThemeString(const char* name)
{
    if (m_lookupLog)
        *m_lookupLog += std::string("string ") + (name ? name : "") + "\n";
    const char* value = nullptr;
    RVXTheme* theme = RVXApp::GetTheme();
    if (!theme || !theme->GetString("string", name, "value", &value))
        return nullptr;
    return value;
}

const UILanguage& UIBase::GetLanguage(int code)
{
    for (const UILanguage& language : kLanguages)
        if (language.code == code)
            return language;
    // Unknown codes, e.g. 9, fall back to the first entry, code 0.
    return kLanguages[0];
}

bool UIBase::LoadLanguageTheme(int code)
{
    RVXApp* app = RVXApp::GetApp();
    if (!app)
        return false;
    const UILanguage& language = GetLanguage(code);
    if (app->LoadTheme(language.themePath))
        return true;
    std::fprintf(stderr, "%s: Can't load theme \"%s\"!\n", "LoadLanguageTheme", language.themePath);
    // Retries with the code-0 theme only when the failed one was not already code 0; false when
    // that also fails.
    return language.code != 0 && app->LoadTheme(kLanguages[0].themePath);
}

// The logo file first, its marker after it (logo.h): a power cut between
// the two leaves the old marker, and the next start copies again.
bool UIBase::ChangeLogo(const char* set)
{
    WatchLock();
    bool ok = LogoInstall(set) != 0;
    WatchUnlock();
    return ok;
}

bool UIBase::ComfirmLogo(const char* set)
{
    // An installed set is left alone and nothing is saved.
    if (LogoIsInstalled(set))
        return false;
    ChangeLogo(set);
    SetupSave();
    return true;
}

void UIBase::ChangeDefaultFont(RVXObjList* list, RVXFont* font)
{
    if (!list || !font)
        return;
    for (RVXObj* o = list->m_first; o; o = o->GetNext()) {
        // The size is read before SetFont and set again only when positive, so objects without a
        // size of their own take the font's.
        int size = o->GetFontSize();
        o->SetFont(font);
        if (size > 0)
            o->SetFontSize(size);
        // Recurses into each child list before moving to the next sibling.
        ChangeDefaultFont(o->GetChildList(), font);
    }
}

bool UIBase::IsSdExist()
{
    bool mounted = IsMount("/mnt/mmc") != 0;
    if (g_pBbAppInst)
        g_pBbAppInst->sdMounted = mounted ? 1 : 0;
    return mounted;
}

void* UIBase::TakeEventData(unsigned data)
{
    return m_eventDataTake ? m_eventDataTake(data) : nullptr;
}

void UIBase::ReleaseEventData(unsigned data)
{
    if (m_eventDataRelease)
        m_eventDataRelease(data);
}

bool UIBase::OnUser(unsigned type, unsigned data, unsigned length)
{
    (void)length;
    switch (type) {
    // Type 0 resets the MCU watchdog to 30; every type returns true, as handled.
    case 0: McuWdtReset(30); break;
    case 1: OnSdRemove(); break;
    case 2: OnSdInsert(); break;
    case 14:
    // Types 14 and 22 carry a data block number, which is handed back here.
    case 22: ReleaseEventData(data); break;
    default: break;
    }
    return true;
}

void UIBase::OnInit()
{
    McuWdtReset(30);
    RVXThemeObj::OnInit();
}

void UIBase::WakeDisplay()
{
    // A deliberately sleeping LCD is left off.
    if (g_pBbAppInst && g_pBbAppInst->lcdSleep)
        return;
    TouchSetHibernation(g_pBbSetupInst ? g_pBbSetupInst->lcdOffTime : 0);
    RVXLock lock;
    LcdExitSleep();
    LcdBacklightOn();
}

void UIBase::OnSdInsert()
{
    if (!g_pBbSetupInst || !g_pBbAppInst)
        return;
    // The language is captured before SetupLoad so that a changed language on the card can be
    // detected.
    int before = g_pBbSetupInst->language;
    g_pBbAppInst->sdMounted = 1;
    SetupLoad();
    AudioSetMute(UI_AUDIO_MICROPHONE, g_pBbSetupInst->voiceRecording == 0);
    AudioSetVolume(UI_AUDIO_SPEAKER, g_pBbSetupInst->speakerVolume * 20);
    int now = g_pBbSetupInst->language;
    if (now != before) {
        // Touch stays locked while the theme and fonts change; the indicator is stopped first and
        // shown again afterwards.
        TouchLock();
        UIIndicator* indicator = UIIndicator::GetInstance();
        if (indicator)
            indicator->Stop();
        ChangeLogo(GetLanguage(now).logoSet);
        LoadLanguageTheme(now);
        ChangeDefaultFont(RVXObj::GetObjList(), RVXApp::GetDefaultFont());
        if (UIMenu* menu = UIMenu::GetInstance())
            menu->ChangeLanguage();
        if (indicator)
            indicator->Show();
        OnChangeLanguage();
        // The settings are saved again after the language switch.
        SetupSave();
        // With lcdSleep set, it returns here without TouchUnlock or waking the display.
        if (g_pBbAppInst->lcdSleep)
            return;
        TouchUnlock();
    }
    if (g_pBbAppInst->lcdSleep)
        return;
    WakeDisplay();
}

void UIBase::OnSdRemove()
{
    if (g_pBbAppInst)
        g_pBbAppInst->sdMounted = 0;
    // Removing the card also wakes the display, unless lcdSleep is set.
    WakeDisplay();
}
