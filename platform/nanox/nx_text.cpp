// TrueType text through FreeType: fonts made from a buffer the caller
// keeps, UTF-8 text, glyphs rendered once per font and kept.
#include "nx_server.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace {

// Bounds each font's glyph cache; a miss on a full cache empties the whole map rather than
// evicting one entry.
constexpr size_t kMaxCachedGlyphs = 4096;
// Upper limit on the width and height passed to GrCreateFontFromBuffer; anything larger is refused
// as a bad argument.
constexpr int kMaxPixelSize = 512;

// One rendered glyph: offsets from the pen and baseline, bitmap size, and the advance in whole
// pixels; coverage holds width * height grey values, row by row.
struct Glyph {
    int left = 0, top = 0, width = 0, height = 0, advance = 0;
    std::vector<std::uint8_t> coverage;
};

struct Font {
    FT_Face face = nullptr;
    int attributes = 0;
    int ascent = 0, descent = 0;  // pixels above and below the baseline
    // Keyed by character code, not glyph index, so Layout still looks up the index separately for
    // kerning.
    std::unordered_map<std::uint32_t, Glyph> glyphs;
};

// Created on the first font, never before.
FT_Library g_library = nullptr;
std::map<GR_FONT_ID, Font> g_fonts;
// Ids only grow, so a destroyed font's id is never handed out again; 0 stays free for failure
// returns.
GR_FONT_ID g_nextFont = 1;

// Decodes one UTF-8 character; malformed bytes give U+FFFD and move on by one.
std::uint32_t NextChar(const std::uint8_t*& p, const std::uint8_t* end)
{
    std::uint8_t c = *p++;
    if (c < 0x80)
        return c;
    // The lead byte fixes how many continuation bytes follow; a stray continuation byte (0x80 to
    // 0xBF) gives -1 and so U+FFFD.
    int more = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (more < 0 || end - p < more)
        return 0xFFFD;
    // The mask keeps the lead byte's payload bits. For 0xC3 0xA9: more is 1, the mask 0x1F gives
    // 0x03, and the loop makes 0x03 << 6 | 0x29 = 0xE9.
    std::uint32_t code = c & (0x3F >> more);
    for (int i = 0; i < more; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0xFFFD;
        code = code << 6 | (p[i] & 0x3F);
    }
    p += more;
    return code;
}

// Returns the cached glyph for `code`, rendering it on a miss; a reference from an earlier call
// stays valid unless a later miss finds the cache full and clears it.
const Glyph& GetGlyph(Font& font, std::uint32_t code)
{
    auto it = font.glyphs.find(code);
    if (it != font.glyphs.end())
        return it->second;
    if (font.glyphs.size() >= kMaxCachedGlyphs)
        font.glyphs.clear();
    // The entry is inserted before rendering, so a glyph that fails to load or render stays cached
    // as an empty glyph with zero advance and is not retried.
    Glyph& g = font.glyphs[code];
    FT_UInt index = FT_Get_Char_Index(font.face, code);
    if (FT_Load_Glyph(font.face, index, FT_LOAD_DEFAULT) != 0 ||
        FT_Render_Glyph(font.face->glyph, FT_RENDER_MODE_NORMAL) != 0)
        return g;
    FT_GlyphSlot slot = font.face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    // The advance is 26.6 fixed point; adding 32 before the shift rounds to the nearest pixel, so
    // 608 (9.5 px) gives 10.
    g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    // Only 8-bit grey bitmaps are copied; any other mode keeps the position and advance but no
    // coverage, so nothing is drawn for it.
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
        return g;
    g.width = static_cast<int>(bitmap.width);
    g.height = static_cast<int>(bitmap.rows);
    g.coverage.resize(static_cast<size_t>(g.width) * g.height);
    for (int y = 0; y < g.height; ++y)
        std::memcpy(&g.coverage[static_cast<size_t>(y) * g.width], bitmap.buffer + y * bitmap.pitch, g.width);
    return g;
}

// Looks up a font and reports GR_ERROR_BAD_FONT_ID under `function` when it is missing.
Font* FindFont(const char* function, GR_FONT_ID id)
{
    auto it = g_fonts.find(id);
    if (it == g_fonts.end()) {
        nx::ReportError(function, GR_ERROR_BAD_FONT_ID, id);
        return nullptr;
    }
    return &it->second;
}

int Kerning(const Font& font, FT_UInt previous, FT_UInt index)
{
    // Kerning applies only when the font has GR_TFKERNING set, there is a previous glyph (index 0
    // marks the first character) and the face carries kerning data.
    if (!(font.attributes & GR_TFKERNING) || !previous || !FT_HAS_KERNING(font.face))
        return 0;
    FT_Vector delta {};
    FT_Get_Kerning(font.face, previous, index, FT_KERNING_DEFAULT, &delta);
    return static_cast<int>(delta.x >> 6);
}

// Walks the text, calling `each(glyph, penX)` for every character.
template <typename Each>
int Layout(Font& font, const void* text, int count, Each each)
{
    const auto* p = static_cast<const std::uint8_t*>(text);
    // A negative count means the text ends at its NUL; otherwise exactly count bytes are read.
    size_t length = count < 0 ? std::strlen(static_cast<const char*>(text)) : static_cast<size_t>(count);
    const std::uint8_t* end = p + length;
    int pen = 0;
    FT_UInt previous = 0;
    while (p < end) {
        std::uint32_t code = NextChar(p, end);
        // A decoded NUL ends the text even when count says more bytes follow.
        if (code == 0)
            break;
        FT_UInt index = FT_Get_Char_Index(font.face, code);
        // Kerning is added to the pen before the glyph is placed, so it shifts this glyph, not the
        // next.
        pen += Kerning(font, previous, index);
        const Glyph& g = GetGlyph(font, code);
        each(g, pen);
        pen += g.advance;
        previous = index;
    }
    // The result is the pen after the last advance, which callers use as the text width.
    return pen;
}

}  // namespace

namespace nx {

void DestroyAllFonts()
{
    // Each face is released before the map drops the records that hold it.
    for (auto& [id, font] : g_fonts)
        FT_Done_Face(font.face);
    g_fonts.clear();
}

}  // namespace nx

GR_FONT_ID GrCreateFontFromBuffer(const void* data, unsigned length, const char* type, GR_SIZE height, GR_SIZE width)
{
    // A null type is taken as TrueType; only "TTF" is accepted otherwise.
    if (!data || length == 0 || (type && std::strcmp(type, "TTF") != 0) || height <= 0 || width <= 0 ||
        height > kMaxPixelSize || width > kMaxPixelSize) {
        nx::ReportError("GrCreateFontFromBuffer", GR_ERROR_BAD_ARGUMENT, static_cast<unsigned>(height));
        return 0;
    }
    if (!g_library && FT_Init_FreeType(&g_library) != 0) {
        g_library = nullptr;
        return 0;
    }
    Font font;
    // FreeType reads the face from `data` in place, so the caller's buffer has to outlive the
    // font.
    if (FT_New_Memory_Face(g_library, static_cast<const FT_Byte*>(data), static_cast<FT_Long>(length), 0,
            &font.face) != 0)
        return 0;
    if (FT_Set_Pixel_Sizes(font.face, static_cast<FT_UInt>(width), static_cast<FT_UInt>(height)) != 0) {
        FT_Done_Face(font.face);
        return 0;
    }
    // A line of text is one pixel size high, as the toolkit lays lines out:
    // the font's typographic ascender and descender span one em where the
    // font gives them; otherwise its own line metrics.
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(font.face, FT_SFNT_OS2));
    if (os2 && os2->version != 0xFFFF && os2->sTypoAscender > 0 && font.face->units_per_EM > 0 &&
        os2->sTypoAscender - os2->sTypoDescender == font.face->units_per_EM) {
        // Rounds sTypoAscender * height / units_per_EM to the nearest pixel: with 2048 units, an
        // ascender of 1638 and height 20, (65520 + 2048) / 4096 gives 16, leaving a descent of 4.
        font.ascent = static_cast<int>((static_cast<long>(os2->sTypoAscender) * height * 2 + font.face->units_per_EM) /
                                       (2L * font.face->units_per_EM));
        font.descent = height - font.ascent;
    } else {
        // Adding 63 before the shift rounds the 26.6 metrics up; the descender is negative and is
        // negated first.
        font.ascent = static_cast<int>((font.face->size->metrics.ascender + 63) >> 6);
        font.descent = static_cast<int>((-font.face->size->metrics.descender + 63) >> 6);
    }
    // New fonts start antialiased with kerning off.
    font.attributes = GR_TFANTIALIAS;
    GR_FONT_ID id = g_nextFont++;
    g_fonts.emplace(id, std::move(font));
    return id;
}

void GrSetFontAttr(GR_FONT_ID id, int setFlags, int clearFlags)
{
    // Bits in clearFlags are dropped before setFlags is applied, so a bit in both ends up set.
    if (Font* font = FindFont("GrSetFontAttr", id))
        font->attributes = (font->attributes & ~clearFlags) | setFlags;
}

void GrDestroyFont(GR_FONT_ID id)
{
    auto it = g_fonts.find(id);
    if (it == g_fonts.end()) {
        nx::ReportError("GrDestroyFont", GR_ERROR_BAD_FONT_ID, id);
        return;
    }
    FT_Done_Face(it->second.face);
    g_fonts.erase(it);
}

void GrGetGCTextSize(GR_GC_ID gc, const void* text, int count, int, GR_SIZE* width, GR_SIZE* height, GR_SIZE* base)
{
    *width = *height = *base = 0;
    nx::GC* g = nx::FindGC("GrGetGCTextSize", gc);
    if (!g || !text)
        return;
    // A GC with no valid font leaves all three sizes at zero without reporting an error.
    auto it = g_fonts.find(g->font);
    if (it == g_fonts.end())
        return;
    Font& font = it->second;
    *width = Layout(font, text, count, [](const Glyph&, int) {});
    *height = font.ascent + font.descent;
    *base = font.ascent;
}

void GrText(GR_WINDOW_ID wid, GR_GC_ID gc, GR_COORD x, GR_COORD y, const void* text, int count, int flags)
{
    nx::Window* w = nx::FindWindow("GrText", wid);
    // The GC is only looked up once the window exists, so a bad window reports one error, not two.
    nx::GC* g = w ? nx::FindGC("GrText", gc) : nullptr;
    if (!g || !text)
        return;
    auto it = g_fonts.find(g->font);
    if (it == g_fonts.end())
        return;
    Font& font = it->second;
    nx::Region region = nx::DrawRegion(w, g);
    if (region.empty())
        return;
    nx::Server& s = nx::TheServer();
    int ox = 0, oy = 0;
    nx::WindowOrigin(w, &ox, &oy);
    int baseline = oy + y;
    // By default y is the baseline; GR_TFTOP treats y as the top of the line, so an ascent of 16
    // and y 10 give baseline 26.
    if (flags & GR_TFTOP)
        baseline += font.ascent;
    else if (flags & GR_TFBOTTOM)
        baseline -= font.descent;
    int left = ox + x;
    if (g->useBackground) {
        // The background needs the width before any glyph is drawn, so the text is laid out twice.
        int width = Layout(font, text, count, [](const Glyph&, int) {});
        nx::FillThrough(region, {left, baseline - font.ascent, left + width, baseline + font.descent}, g->background);
    }
    GR_COLOR fg = g->foreground;
    // The colour holds red in the low byte and alpha in the top byte; an alpha of 0 makes every
    // pixel skip.
    unsigned red = fg & 0xFF, green = (fg >> 8) & 0xFF, blue = (fg >> 16) & 0xFF, alpha = fg >> 24;
    bool smooth = (font.attributes & GR_TFANTIALIAS) != 0;
    Layout(font, text, count, [&](const Glyph& glyph, int pen) {
        nx::Rect box {left + pen + glyph.left, baseline - glyph.top, left + pen + glyph.left + glyph.width,
            baseline - glyph.top + glyph.height};
        for (const nx::Rect& r : region) {
            nx::Rect part = nx::Intersect(box, r);
            if (part.empty())
                continue;
            for (int py = part.y0; py < part.y1; ++py) {
                // The clipped part starts inside the glyph box, so its offset from box.x0 and
                // box.y0 picks the matching coverage byte.
                const std::uint8_t* cover =
                    &glyph.coverage[static_cast<size_t>(py - box.y0) * glyph.width + (part.x0 - box.x0)];
                std::uint16_t* row = s.plane + static_cast<size_t>(py) * s.stride;
                for (int px = part.x0; px < part.x1; ++px, ++cover) {
                    unsigned a = *cover;
                    if (!smooth)
                        a = a >= 128 ? 255 : 0;
                    // Coverage is scaled by the colour's alpha: coverage 200 with alpha 128 gives
                    // 100.
                    a = a * alpha / 255;
                    if (a == 0)
                        continue;
                    // Full coverage writes the colour outright; anything less blends with the
                    // pixel already in the plane.
                    row[px] = a == 255 ? nx::To565(fg) : nx::Blend565(row[px], red, green, blue, a);
                }
            }
        }
    });
}
