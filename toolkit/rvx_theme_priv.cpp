/*
 * Stores a parsed theme: each item keeps its attributes as strings in a json-c object, and the
 * theme keeps items in two levels of RVXHashMap, by section and then by item name. The typed
 * getters all read through item->Find, so a missing item or key gives false. The overloads taking
 * a section and name look the item up first and then defer to the item overloads.
 */
#include "rvx_theme_priv.h"

#include <json-c/json.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

unsigned rvx_hashstr(const char* name)
{
    // Example: "ab" gives 0 * 5 + 97 = 97, then 97 * 5 + 98 = 583; the unsigned value wraps on
    // long names.
    unsigned hash = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
        hash = hash * 5 + *p;
    return hash;
}

RVXThemeItem::RVXThemeItem() : m_object(json_object_new_object())
{
    if (!m_object) {
        std::fprintf(stderr, "Out of memory!\n");
        throw std::bad_alloc();
    }
}

RVXThemeItem::~RVXThemeItem()
{
    json_object_put(m_object);
}

void RVXThemeItem::Add(const char* key, const char* value)
{
    if (!key || !value)
        return;
    std::string text;
    text.reserve(std::strlen(value));
    for (const char* p = value; *p; ++p) {
        // Reading p[1] stays in bounds because a final backslash sees the terminator; "a\nb"
        // written as backslash and n is stored as a, line feed, b.
        if (p[0] == '\\' && p[1] == 'n') {
            text += '\n';
            ++p;
        } else {
            text += *p;
        }
    }
    json_object_object_add(m_object, key, json_object_new_string_len(text.c_str(), static_cast<int>(text.size())));
}

const char* RVXThemeItem::Find(const char* key) const
{
    json_object* value = nullptr;
    if (!key || !json_object_object_get_ex(m_object, key, &value))
        return nullptr;
    // The string belongs to the json value, so it lives as long as the item or until the key is
    // added again.
    return json_object_get_string(value);
}

bool RVXThemePriv::RegItem(const char* section, const char* name, RVXThemeItem* item)
{
    if (!section || !name)
        return false;
    THEME_SUBITEMS* items = m_sections.Find(section);
    if (!items) {
        // A section is created by the first item that names it; Put then deletes any earlier item
        // of the same name.
        items = new THEME_SUBITEMS();
        m_sections.Put(section, items);
    }
    items->m_items.Put(name, item);
    return true;
}

RVXThemeItem* RVXThemePriv::FindItem(const char* section, const char* name)
{
    if (!section || !name)
        return nullptr;
    THEME_SUBITEMS* items = m_sections.Find(section);
    return items ? items->m_items.Find(name) : nullptr;
}

bool RVXThemePriv::GetString(RVXThemeItem* item, const char* key, const char** out)
{
    if (!item)
        return false;
    *out = item->Find(key);
    return *out != nullptr;
}

bool RVXThemePriv::GetString(const char* section, const char* name, const char* key, const char** out)
{
    return GetString(FindItem(section, name), key, out);
}

bool RVXThemePriv::GetInteger(RVXThemeItem* item, const char* key, unsigned long& out)
{
    const char* text = item ? item->Find(key) : nullptr;
    if (!text)
        return false;
    // Base 0 accepts decimal, 0x hexadecimal and leading-0 octal; text that is not a number yields
    // 0 and still counts as found.
    out = std::strtoul(text, nullptr, 0);
    return true;
}

bool RVXThemePriv::GetInteger(const char* section, const char* name, const char* key, unsigned long& out)
{
    return GetInteger(FindItem(section, name), key, out);
}

bool RVXThemePriv::GetRect(RVXThemeItem* item, const char* keyX, const char* keyY, const char* keyW,
    const char* keyH, GR_RECT& out)
{
    unsigned long v[4];
    if (!GetInteger(item, keyX, v[0]) || !GetInteger(item, keyY, v[1]) || !GetInteger(item, keyW, v[2]) ||
        !GetInteger(item, keyH, v[3]))
        return false;
    // All four keys must be present, otherwise out is left untouched; each value is cast to int.
    out = {static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3])};
    return true;
}

bool RVXThemePriv::GetRect(const char* section, const char* name, const char* keyX, const char* keyY,
    const char* keyW, const char* keyH, GR_RECT& out)
{
    return GetRect(FindItem(section, name), keyX, keyY, keyW, keyH, out);
}

bool RVXThemePriv::GetAlignment(RVXThemeItem* item, const char* key, RVX_ALIGN& out)
{
    const char* text = item ? item->Find(key) : nullptr;
    if (!text)
        return false;
    static const struct {
        const char* token;
        unsigned bit;
    } kTokens[] = {{"center", RVX_ALIGN_CENTER}, {"right", RVX_ALIGN_RIGHT}, {"middle", RVX_ALIGN_MIDDLE},
        {"bottom", RVX_ALIGN_BOTTOM}};
    unsigned bits = 0;
    const char* start = text;
    // Splits on ';' and ORs the bits of the known tokens. Unknown tokens, including ones with
    // spaces around them, add nothing, and left or top need no token because they are 0. Example:
    // "center;bottom" gives 1 | 32 = 33.
    for (;;) {
        const char* end = std::strchr(start, ';');
        size_t length = end ? static_cast<size_t>(end - start) : std::strlen(start);
        for (const auto& t : kTokens)
            if (std::strlen(t.token) == length && std::strncmp(start, t.token, length) == 0)
                bits |= t.bit;
        if (!end)
            break;
        start = end + 1;
    }
    out = static_cast<RVX_ALIGN>(bits);
    return true;
}

bool RVXThemePriv::GetAlignment(const char* section, const char* name, const char* key, RVX_ALIGN& out)
{
    return GetAlignment(FindItem(section, name), key, out);
}
