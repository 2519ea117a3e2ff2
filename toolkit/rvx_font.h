// The font engine: each font file is read into memory once, and one
// window-system font is made per (file, pixel size) and shared by every
// handle of that file and size. RVXFont is the small per-object handle.
//
// Thread contract: the cache is used from the UI's main thread only; the
// window-system calls take RVXApp::m_mutex.
#pragma once

#include "nanox.h"

#include <map>
#include <string>

class RVXFontCacheItem {
public:
    RVXFontCacheItem(GR_FONT_ID id, int size) : m_id(id), m_size(size) {}
    virtual ~RVXFontCacheItem();
    RVXFontCacheItem(const RVXFontCacheItem&) = delete;
    RVXFontCacheItem& operator=(const RVXFontCacheItem&) = delete;

    GR_FONT_ID m_id = 0xFFFF;
    int m_size = 0;
    int m_attr = 3;
};

class RVXFontEngine {
public:
    virtual ~RVXFontEngine();

    struct FONT_ITEM {
        FONT_ITEM(const std::string& path, unsigned char* data, long length)
            : m_path(path), m_data(data), m_length(length)
        {
        }
        virtual ~FONT_ITEM();
        FONT_ITEM(const FONT_ITEM&) = delete;
        FONT_ITEM& operator=(const FONT_ITEM&) = delete;

        std::string m_path;
        unsigned char* m_data;
        long m_length;
        std::map<int, RVXFontCacheItem*> m_sizes;
    };

    static RVXFontCacheItem* Load(const char* path, int size);
    static bool Unload(const char* path);
    static void UnloadAll();

    static std::map<std::string, FONT_ITEM*> m_fontCache;
};

class RVXFont {
public:
    RVXFont(const char* path, int size);
    virtual ~RVXFont() = default;
    RVXFont(const RVXFont&) = delete;
    RVXFont& operator=(const RVXFont&) = delete;

    const char* GetPath() const { return m_path.c_str(); }
    GR_FONT_ID GetId() const { return m_item ? m_item->m_id : 0xFFFF; }
    int GetSize() const { return m_item ? m_item->m_size : -1; }
    int GetAttr() const { return m_item ? m_item->m_attr : -1; }
    int SetAttr(int attr);
    int SetSize(int size);

private:
    std::string m_path;
    RVXFontCacheItem* m_item = nullptr;
};
