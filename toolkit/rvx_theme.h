// Themes: the look and most texts of the UI, read from one XML file and
// kept as section name -> item name -> item of key/value strings.
//
// Thread contract: loaded and read on the UI's main thread.
#pragma once

#include "nanox.h"

struct json_object;

// Text alignment bits; 0 is left and top.
enum RVX_ALIGN : unsigned {
    RVX_ALIGN_LEFT = 0,
    RVX_ALIGN_CENTER = 1,
    RVX_ALIGN_RIGHT = 2,
    RVX_ALIGN_MIDDLE = 16,
    RVX_ALIGN_BOTTOM = 32,
    RVX_ALIGN_SPREAD = 64,  // spread the lines over the height
};

class RVXThemeItem {
public:
    RVXThemeItem();
    virtual ~RVXThemeItem();
    RVXThemeItem(const RVXThemeItem&) = delete;
    RVXThemeItem& operator=(const RVXThemeItem&) = delete;

    // Stores the value with every backslash-n pair turned into a line feed;
    // a key given again keeps its last value.
    void Add(const char* key, const char* value);
    const char* Find(const char* key) const;

private:
    json_object* m_object;
};

class RVXTheme {
public:
    virtual ~RVXTheme() = default;
    virtual RVXThemeItem* FindItem(const char* section, const char* name) = 0;
    virtual bool GetString(RVXThemeItem* item, const char* key, const char** out) = 0;
    virtual bool GetString(const char* section, const char* name, const char* key, const char** out) = 0;
    virtual bool GetInteger(RVXThemeItem* item, const char* key, unsigned long& out) = 0;
    virtual bool GetInteger(const char* section, const char* name, const char* key, unsigned long& out) = 0;
    virtual bool GetRect(RVXThemeItem* item, const char* keyX, const char* keyY, const char* keyW, const char* keyH,
        GR_RECT& out) = 0;
    virtual bool GetRect(const char* section, const char* name, const char* keyX, const char* keyY, const char* keyW,
        const char* keyH, GR_RECT& out) = 0;
    virtual bool GetAlignment(RVXThemeItem* item, const char* key, RVX_ALIGN& out) = 0;
    virtual bool GetAlignment(const char* section, const char* name, const char* key, RVX_ALIGN& out) = 0;

    // A new theme from the file, or null (with a line on standard error).
    static RVXTheme* Load(const char* path);
    static void Unload(RVXTheme* theme);
};
