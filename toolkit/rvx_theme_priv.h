// The theme store behind RVXTheme: two levels of hash maps keyed by name.
#pragma once

#include "rvx_theme.h"

#include <string>
#include <vector>

// The hash of both levels: h = h * 5 + byte, over the name's bytes.
unsigned rvx_hashstr(const char* name);

// A hash map from a name to an owned value, with a fixed bucket count.
template <typename Value>
class RVXHashMap {
public:
    explicit RVXHashMap(unsigned buckets) : m_buckets(buckets) {}
    ~RVXHashMap()
    {
        for (auto& bucket : m_buckets)
            for (auto& entry : bucket)
                delete entry.second;
    }
    RVXHashMap(const RVXHashMap&) = delete;
    RVXHashMap& operator=(const RVXHashMap&) = delete;

    Value* Find(const char* name) const
    {
        for (const auto& entry : Bucket(name))
            if (entry.first == name)
                return entry.second;
        return nullptr;
    }
    // Stores `value` under `name`, deleting what was there.
    void Put(const char* name, Value* value)
    {
        for (auto& entry : Bucket(name))
            if (entry.first == name) {
                delete entry.second;
                entry.second = value;
                return;
            }
        Bucket(name).emplace_back(name, value);
    }

private:
    using Entries = std::vector<std::pair<std::string, Value*>>;
    Entries& Bucket(const char* name) { return m_buckets[rvx_hashstr(name) % m_buckets.size()]; }
    const Entries& Bucket(const char* name) const { return m_buckets[rvx_hashstr(name) % m_buckets.size()]; }
    std::vector<Entries> m_buckets;
};

class RVXThemePriv : public RVXTheme {
public:
    class THEME_SUBITEMS {
    public:
        THEME_SUBITEMS() : m_items(100) {}
        virtual ~THEME_SUBITEMS() = default;
        RVXHashMap<RVXThemeItem> m_items;
    };

    RVXThemePriv() : m_sections(100) {}

    RVXThemeItem* FindItem(const char* section, const char* name) override;
    bool GetString(RVXThemeItem* item, const char* key, const char** out) override;
    bool GetString(const char* section, const char* name, const char* key, const char** out) override;
    bool GetInteger(RVXThemeItem* item, const char* key, unsigned long& out) override;
    bool GetInteger(const char* section, const char* name, const char* key, unsigned long& out) override;
    bool GetRect(RVXThemeItem* item, const char* keyX, const char* keyY, const char* keyW, const char* keyH,
        GR_RECT& out) override;
    bool GetRect(const char* section, const char* name, const char* keyX, const char* keyY, const char* keyW,
        const char* keyH, GR_RECT& out) override;
    bool GetAlignment(RVXThemeItem* item, const char* key, RVX_ALIGN& out) override;
    bool GetAlignment(const char* section, const char* name, const char* key, RVX_ALIGN& out) override;

    void RegTitle(const char* text) { m_title = text ? text : ""; }
    void RegDescription(const char* text) { m_description = text ? text : ""; }
    void RegAuthor(const char* text) { m_author = text ? text : ""; }
    void RegEmail(const char* text) { m_email = text ? text : ""; }
    // Takes the item; false (and the caller keeps it) without a section or name.
    bool RegItem(const char* section, const char* name, RVXThemeItem* item);

    const std::string& Title() const { return m_title; }

private:
    std::string m_title, m_description, m_author, m_email;
    RVXHashMap<THEME_SUBITEMS> m_sections;
};
