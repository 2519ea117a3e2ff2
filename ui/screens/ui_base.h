// The base of every screen and popup of bbui: theme lookups, the boot-logo
// bookkeeping, the language table, and the reaction to SD card insertion
// and removal that every screen inherits.
//
// Thread contract: the UI's main thread. The LCD is switched while holding
// RVXApp::m_mutex because the watch thread switches it too.
#pragma once

#include "rvx_themeobj.h"

#include <string>

// What a `language` code of the settings selects. Codes outside 1..5 are
// Korean.
struct UILanguage {
    int code;                // the code the table answers for (0..5)
    const char* themePath;   // "/usr/res/theme_kor.xml" ...
    const char* bootImage;   // "/usr/res/images/start-bgK.bmp" ...
    const char* logoSet;     // "kor" or "eng"
};

class UIBase : public RVXThemeObj {
public:
    UIBase(RVXObj* parent, const RVXRect& rect);
    ~UIBase() override;

    // Theme lookups in the current theme; the defaults when the item or the
    // attribute is missing: opaque black, 0, RVXRect::null, null.
    static unsigned GetThemeColor(const char* name);
    static int GetThemeSize(const char* name);
    static RVXRect GetThemeRect(const char* name);
    static const char* GetThemePath(const char* name);
    static const char* GetThemeString(const char* name);
    // Every (kind, name) looked up since the last call, for the theme tests.
    static void SetLookupLog(std::string* log) { m_lookupLog = log; }

    static const UILanguage& GetLanguage(int code);
    // Makes the theme of `code` current (and its default font). A theme that
    // cannot be read leaves the Korean one, with a line on standard error.
    static bool LoadLanguageTheme(int code);

    // Boot logo of the boot loader: marker "/mnt/userdata/logo.json" and
    // image "/mnt/userdata/logo.bin" copied from "/usr/res/logo/logo_%s.bin".
    static bool ChangeLogo(const char* set);
    // Installs `set` unless the marker says it is installed; then saves the
    // settings. True when it had to install.
    static bool ComfirmLogo(const char* set);
    // Every object of `list` and, depth first, of their child lists gets
    // `font` while keeping its own font size.
    static void ChangeDefaultFont(RVXObjList* list, RVXFont* font);
    // Whether "/mnt/mmc" is mounted; also stored as the shared `sdMounted`.
    static bool IsSdExist();

    // The watch thread hands report texts to the screens as numbered blocks
    // (a pointer does not fit an event word); the screen that handled the
    // event gives the block back through this function.
    static void SetEventDataRelease(void (*release)(unsigned data)) { m_eventDataRelease = release; }
    static void ReleaseEventData(unsigned data);
    // A screen that reads the block takes it (and frees it with free());
    // null when none is registered or the block was taken already.
    static void SetEventDataTake(void* (*take)(unsigned data)) { m_eventDataTake = take; }
    static void* TakeEventData(unsigned data);

    bool OnUser(unsigned type, unsigned data, unsigned length) override;
    void OnInit() override;

    virtual void OnSdRemove();
    virtual void OnSdInsert();
    virtual void OnChangeLanguage() {}

protected:
    // Switches the LCD and its backlight on under the display mutex and
    // restarts its automatic switch-off, unless the LCD sleeps on purpose.
    static void WakeDisplay();

private:
    static std::string* m_lookupLog;
    static void (*m_eventDataRelease)(unsigned data);
    static void* (*m_eventDataTake)(unsigned data);
};
