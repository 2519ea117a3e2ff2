// RVXObj: colours, text, font, drawing primitives, timers and user data.
// Every window-system call takes the display mutex.
#include "rvx_obj.h"

#include "rvx_app.h"
#include "rvx_font.h"
#include "rvx_obj_priv.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// At most the first 100 bytes of a text are drawn or measured; the cut
// falls before a character that would be split.
constexpr size_t kTextLimit = 100;

// Returns the byte length of text, cut to kTextLimit. When the cut would split a character, it
// moves back to that character's first byte.
size_t TextLength(const char* text)
{
    // At most kTextLimit + 1 bytes are read, so a long text is not scanned to its end, and a
    // result above the limit shows it is too long.
    size_t length = strnlen(text, kTextLimit + 1);
    if (length <= kTextLimit)
        return length;
    length = kTextLimit;
    // Bytes of the form 10xxxxxx continue a UTF-8 character; if byte 100 continues a two-byte
    // character that starts at 99, the length becomes 99.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    return length;
}

}  // namespace

// Only the graphics context changes; nothing is redrawn, and the old colour is returned.
unsigned RVXObj::SetBgColor(unsigned colour)
{
    unsigned old = m_bgColor;
    m_bgColor = colour;
    RVXLock lock;
    GrSetGCBackground(m_gcId, colour);
    return old;
}

unsigned RVXObj::SetFgColor(unsigned colour)
{
    unsigned old = m_fgColor;
    m_fgColor = colour;
    RVXLock lock;
    GrSetGCForeground(m_gcId, colour);
    return old;
}

void RVXObj::SetUseBg(unsigned short useBg)
{
    m_useBg = useBg;
    RVXLock lock;
    GrSetGCUseBackground(m_gcId, useBg);
}

void RVXObj::SetText(const char* text)
{
    // Clearing the cache makes the next measure of the object's text go to the window system.
    m_priv->textWidth = m_priv->textHeight = m_priv->textBase = -1;
    m_text = text ? text : "";
    // Only this object is redrawn, not its children.
    Redraw(false);
}

void RVXObj::AddText(const char* text, bool redraw)
{
    m_priv->textWidth = m_priv->textHeight = m_priv->textBase = -1;
    if (text)
        m_text += text;
    if (redraw) {
        // SetText assigns m_text from the pointer it is given, so a copy is passed instead of
        // m_text's own buffer.
        std::string copy = GetText();
        SetText(copy.c_str());
    }
}

void RVXObj::GetTextSize(const char* text, unsigned flags, int& w, int& h, int& base)
{
    // Only the object's own text is cached; any text passed in is measured each time and leaves
    // the cache as it is.
    if (!text && m_priv->textWidth >= 0) {
        w = m_priv->textWidth;
        h = m_priv->textHeight;
        base = m_priv->textBase;
        return;
    }
    const char* measured = text ? text : m_text.c_str();
    {
        RVXLock lock;
        // The text is measured up to the same cut that DrawText uses.
        GrGetGCTextSize(m_gcId, measured, static_cast<int>(TextLength(measured)), static_cast<int>(flags), &w, &h,
            &base);
    }
    if (!text) {
        m_priv->textWidth = w;
        m_priv->textHeight = h;
        m_priv->textBase = base;
    }
}

void RVXObj::GetTextSize(const char* text, int& w, int& h, int& base)
{
    GetTextSize(text, m_textFlags, w, h, base);
}

int RVXObj::GetTextWidth()
{
    int w = 0, h = 0, base = 0;
    GetTextSize(nullptr, w, h, base);
    return w;
}

int RVXObj::GetTextHeight()
{
    // The height is the font size, or -1 without a font, not a measure of the text.
    return GetFontSize();
}

RVXFont* RVXObj::GetFont() const { return m_priv->font; }

void RVXObj::SetFont(RVXFont* font)
{
    if (!font)
        return;
    // The copy is made before the old font is deleted, so passing the object's own font still
    // works.
    RVXFont* made = new RVXFont(font->GetPath(), font->GetSize());
    delete m_priv->font;
    m_priv->font = made;
    m_priv->textWidth = -1;
    RVXLock lock;
    GrSetGCFont(m_gcId, made->GetId());
}

int RVXObj::GetFontSize() const
{
    return m_priv->font ? m_priv->font->GetSize() : -1;
}

void RVXObj::SetFontSize(int size)
{
    if (!m_priv->font)
        return;
    // This changes the object's own font copy, and the text cache is cleared because measures
    // depend on the size.
    m_priv->font->SetSize(size);
    m_priv->textWidth = -1;
    RVXLock lock;
    GrSetGCFont(m_gcId, m_priv->font->GetId());
}

void RVXObj::DrawText(int px, int py, const char* text)
{
    const char* drawn = text ? text : m_text.c_str();
    RVXLock lock;
    // A null text draws the object's own text, cut as TextLength cuts it.
    GrText(m_winId, m_gcId, px, py, drawn, static_cast<int>(TextLength(drawn)), static_cast<int>(m_textFlags));
}

void RVXObj::DrawText(const MWPOINT& at, const char* text)
{
    DrawText(at.x, at.y, text);
}

void RVXObj::DrawTextAlign(int px, int py, int w, int h, const char* text, RVX_ALIGN align)
{
    // A null text uses the object's own text. Lines are split at each '\n', so a trailing newline
    // adds an empty last line.
    std::string all = text ? text : m_text;
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        size_t end = all.find('\n', start);
        lines.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    int n = static_cast<int>(lines.size());
    int size = GetFontSize();
    int top = py, gap = 0;
    // MIDDLE wins over BOTTOM, and BOTTOM over SPREAD. With h 100, three lines and size 20, MIDDLE
    // starts at py + 20 and SPREAD leaves a gap of 20 between lines.
    if (align & RVX_ALIGN_MIDDLE)
        top = py + (h - n * size) / 2;
    else if (align & RVX_ALIGN_BOTTOM)
        top = py + h - n * size;
    else if (n > 1 && (align & RVX_ALIGN_SPREAD))
        gap = (h - n * size) / (n - 1);
    for (const std::string& line : lines) {
        int lw = 0, lh = 0, base = 0;
        GetTextSize(line.c_str(), lw, lh, base);
        int left = px;
        // Each line is placed by its own measured width; CENTER wins over RIGHT.
        if (align & RVX_ALIGN_CENTER)
            left = px + (w - lw) / 2;
        else if (align & RVX_ALIGN_RIGHT)
            left = px + w - lw;
        DrawText(left, top, line.c_str());
        // Each line takes the font size in height, plus any spread gap.
        top += size + gap;
    }
}

void RVXObj::DrawTextAlign(const GR_RECT& rect, const char* text, RVX_ALIGN align)
{
    DrawTextAlign(rect.x, rect.y, rect.width, rect.height, text, align);
}

void RVXObj::DrawLine(int x1, int y1, int x2, int y2)
{
    RVXLock lock;
    GrLine(m_winId, m_gcId, x1, y1, x2, y2);
}

void RVXObj::DrawLine(const MWPOINT& from, MWPOINT& to)
{
    DrawLine(from.x, from.y, to.x, to.y);
}

void RVXObj::DrawRect(int px, int py, int w, int h, bool fill)
{
    RVXLock lock;
    if (fill)
        GrFillRect(m_winId, m_gcId, px, py, w, h);
    else
        GrRect(m_winId, m_gcId, px, py, w, h);
}

void RVXObj::DrawRect(const GR_RECT& rect, bool fill)
{
    DrawRect(rect.x, rect.y, rect.width, rect.height, fill);
}

void RVXObj::DrawPoint(int px, int py)
{
    RVXLock lock;
    GrPoint(m_winId, m_gcId, px, py);
}

void RVXObj::DrawImage(int px, int py, int w, int h, unsigned imageId)
{
    RVXLock lock;
    GrDrawImageToFit(m_winId, m_gcId, px, py, w, h, imageId);
}

void RVXObj::DrawImageFile(int px, int py, int w, int h, const char* path, int flags)
{
    RVXLock lock;
    GrDrawImageFromFile(m_winId, m_gcId, px, py, w, h, path, flags);
}

void RVXObj::DrawImageBuffer(int px, int py, int w, int h, const void* data, int size, int flags)
{
    RVXLock lock;
    GrDrawImageFromBuffer(m_winId, m_gcId, px, py, w, h, data, size, flags);
}

void RVXObj::DrawImageBufferRaw(int px, int py, int w, int h, const void* data, int size, int format, int flags)
{
    RVXLock lock;
    GrDrawImageFromBufferRaw(m_winId, m_gcId, px, py, w, h, data, size, format, flags);
}

void RVXObj::ClearObj(unsigned short expose)
{
    RVXLock lock;
    GrClearArea(m_winId, 0, 0, width, height, expose);
}

void RVXObj::ClearArea(int px, int py, int w, int h, unsigned short expose)
{
    RVXLock lock;
    GrClearArea(m_winId, px, py, w, h, expose);
}

unsigned RVXObj::SetTimer(unsigned milliseconds, bool oneShot)
{
    RVXLock lock;
    // The returned id names the timer for the other calls; the timer repeats unless oneShot is
    // set.
    return GrCreateTimer(m_winId, milliseconds, !oneShot);
}

void RVXObj::RestartTimer(unsigned id, unsigned milliseconds)
{
    RVXLock lock;
    GrSetTimerTime(id, milliseconds);
}

void RVXObj::StopTimer(unsigned id)
{
    RVXLock lock;
    GrStopTimer(id);
}

void RVXObj::KillTimer(unsigned id)
{
    RVXLock lock;
    GrDestroyTimer(id);
}

void RVXObj::SetUserData(const void* data, int size)
{
    // Old data is freed first, so null data, a size of zero or less, or a failed allocation each
    // leave no data and a size of 0.
    ReleaseUserData();
    if (!data || size <= 0)
        return;
    m_priv->userData = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(size)));
    if (!m_priv->userData)
        return;
    std::memcpy(m_priv->userData, data, static_cast<size_t>(size));
    m_priv->userDataSize = size;
}

void RVXObj::GetUserData(void* out) const
{
    // The size stored in userDataSize is copied, so out must hold at least GetUserDataSize()
    // bytes.
    if (m_priv->userData && out)
        std::memcpy(out, m_priv->userData, static_cast<size_t>(m_priv->userDataSize));
}

int RVXObj::GetUserDataSize() const { return m_priv->userDataSize; }

void RVXObj::ReleaseUserData()
{
    std::free(m_priv->userData);
    m_priv->userData = nullptr;
    m_priv->userDataSize = 0;
}
