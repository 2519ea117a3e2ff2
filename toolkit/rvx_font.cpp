/*
 * Loads font files into memory and makes window-system fonts from them, cached first by path and
 * then by pixel size. Load reads a file on its first request and keeps its bytes in a FONT_ITEM.
 * It then creates one font per size on demand, and every later request for the same path and size
 * returns that same RVXFontCacheItem. RVXFont holds a pointer into this cache, so an attribute set
 * through one handle is seen by every handle sharing the item. Window-system calls are made under
 * RVXLock.
 */
#include "rvx_font.h"

#include "rvx_app.h"

#include "board.h"

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>

std::map<std::string, RVXFontEngine::FONT_ITEM*> RVXFontEngine::m_fontCache;

namespace {

// Font files above this are refused: the whole file is kept in memory.
constexpr long kMaxFontFile = 64L << 20;

// Reads the whole file into a malloc'd buffer that the caller then owns; FONT_ITEM releases it
// with free. An empty file, a file over the limit, or a short read returns false and leaves
// nothing allocated.
bool ReadFontFile(const char* path, unsigned char** data, long* length)
{
    int fd = board_open(path, O_RDONLY);
    if (fd < 0)
        return false;
    struct stat info {};
    if (board_stat(path, &info) != 0 || info.st_size <= 0 || info.st_size > kMaxFontFile) {
        board_close(fd);
        return false;
    }
    auto* buffer = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(info.st_size)));
    long got = 0;
    // Loops because a read may return fewer bytes than asked; a zero or error result stops the
    // loop, and the size check below then fails.
    while (buffer && got < info.st_size) {
        ssize_t n = board_read(fd, buffer + got, static_cast<size_t>(info.st_size - got));
        if (n <= 0)
            break;
        got += n;
    }
    board_close(fd);
    if (!buffer || got < info.st_size) {
        std::free(buffer);
        return false;
    }
    *data = buffer;
    *length = got;
    return true;
}

}  // namespace

RVXFontCacheItem::~RVXFontCacheItem()
{
    // Both 0 and 0xFFFF are treated as holding no font.
    if (m_id != 0xFFFF && m_id != 0) {
        RVXLock lock;
        GrDestroyFont(m_id);
    }
}

RVXFontEngine::FONT_ITEM::~FONT_ITEM()
{
    for (auto& [size, item] : m_sizes)
        delete item;
    std::free(m_data);
}

RVXFontEngine::~RVXFontEngine()
{
    UnloadAll();
}

void RVXFontEngine::UnloadAll()
{
    for (auto& [path, item] : m_fontCache)
        delete item;
    m_fontCache.clear();
}

// A second request for the same path and size returns the very same item, so callers share it. If
// font creation fails, the file bytes stay cached while the size entry is not added.
RVXFontCacheItem* RVXFontEngine::Load(const char* path, int size)
{
    if (!path)
        return nullptr;
    auto found = m_fontCache.find(path);
    FONT_ITEM* item = found == m_fontCache.end() ? nullptr : found->second;
    if (!item) {
        // A file that cannot be read leaves nothing behind, so it is tried
        // again next time.
        unsigned char* data = nullptr;
        long length = 0;
        if (!ReadFontFile(path, &data, &length))
            return nullptr;
        item = new FONT_ITEM(path, data, length);
        m_fontCache[path] = item;
    }
    auto cached = item->m_sizes.find(size);
    if (cached != item->m_sizes.end())
        return cached->second;
    GR_FONT_ID id;
    {
        RVXLock lock;
        id = GrCreateFontFromBuffer(item->m_data, static_cast<unsigned>(item->m_length), "TTF", size, size);
    }
    if (id == 0)
        return nullptr;
    auto* font = new RVXFontCacheItem(id, size);
    item->m_sizes[size] = font;
    {
        RVXLock lock;
        GrSetFontAttr(id, GR_TFKERNING | GR_TFANTIALIAS, 0);
    }
    return font;
}

// Returns true for a non-null path whether or not it was cached.
bool RVXFontEngine::Unload(const char* path)
{
    if (!path)
        return false;
    auto found = m_fontCache.find(path);
    if (found != m_fontCache.end()) {
        delete found->second;
        m_fontCache.erase(found);
    }
    return true;
}

RVXFont::RVXFont(const char* path, int size) : m_path(path ? path : "")
{
    m_item = RVXFontEngine::Load(path, size);
    if (!m_item)
        std::fprintf(stderr, "RVX: Unable to create font (path=\"%s\", size=\"%i\"\n", path ? path : "(null)", size);
}

// Returns the previous attribute, or -1 without a font. The value lives in the shared cache item.
int RVXFont::SetAttr(int attr)
{
    if (!m_item)
        return -1;
    int old = m_item->m_attr;
    m_item->m_attr = attr;
    return old;
}

// Returns the old size. If the new Load fails, m_item becomes null and the getters then report -1.
int RVXFont::SetSize(int size)
{
    if (!m_item)
        return -1;
    int old = m_item->m_size;
    m_item = RVXFontEngine::Load(m_path.c_str(), size);
    return old;
}
