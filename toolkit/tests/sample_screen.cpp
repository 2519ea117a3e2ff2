/*
 * Builds a sample screen: a full-screen object whose constructor turns a generated RGB565 pattern
 * into an image and adds ten named buttons as its children in a two-column grid. The screen draws
 * that image and a centred title over its top 40 rows; each button fills, outlines itself and
 * centres its label. DumpObjectTree walks the top-level list and each child list depth first, one
 * line per object.
 */
#include "sample_screen.h"

#include "rvx_app.h"

#include <cstdio>
#include <vector>

SampleButton::SampleButton(RVXObj* parent, const RVXRect& rect, const char* label) : RVXObj(parent, rect, 0)
{
    SetText(label);
    SetBgColor(GR_RGB(40, 60, 110));
}

void SampleButton::OnDraw()
{
    SetFgColor(GetBgColor());
    DrawRect(0, 0, width, height, true);
    SetFgColor(GR_RGB(230, 230, 240));
    DrawRect(0, 0, width, height, false);
    DrawTextAlign(0, 0, width, height, nullptr, static_cast<RVX_ALIGN>(RVX_ALIGN_CENTER | RVX_ALIGN_MIDDLE));
}

SampleScreen::SampleScreen(const char* title, const char* const labels[10])
    : RVXObj(nullptr, RVXRect(0, 0, RVXApp::GetScreenWidth(), RVXApp::GetScreenHeight()), 0), m_title(title)
{
    SetName("screen");
    std::vector<std::uint16_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[static_cast<size_t>(y) * width + x] =
                static_cast<std::uint16_t>((x * 31 / width) << 11 | (y * 63 / height) << 5 | ((x ^ y) & 0x1F));
    m_image = RVXApp::LoadImageBufferRaw(pixels.data(), width, height, static_cast<int>(pixels.size() * 2),
        GR_PF_RGB565, 0);
    for (int i = 0; i < 10; ++i) {
        // Column i % 2 and row i / 2: button 3 sits at (246, 98) and button 9 at (246, 260), each
        // 222 x 46.
        auto* button = new SampleButton(this, RVXRect(12 + (i % 2) * 234, 44 + (i / 2) * 54, 222, 46), labels[i]);
        char name[24];
        std::snprintf(name, sizeof name, "button%d", i);
        button->SetName(name);
    }
}

SampleScreen::~SampleScreen()
{
    RVXApp::FreeImage(m_image);
}

void SampleScreen::OnDraw()
{
    DrawImage(0, 0, width, height, m_image);
    SetFgColor(GR_RGB(255, 255, 255));
    DrawTextAlign(0, 0, width, 40, m_title.c_str(), static_cast<RVX_ALIGN>(RVX_ALIGN_CENTER | RVX_ALIGN_MIDDLE));
}

namespace {

void Dump(RVXObj* o, int depth, std::string& out)
{
    std::string text;
    // Line feeds are written as backslash-n so each object keeps to one dump line.
    for (const char* p = o->GetText(); *p; ++p)
        text += *p == '\n' ? std::string("\\n") : std::string(1, *p);
    char line[512];
    std::snprintf(line, sizeof line, "%*s%s (%d,%d %dx%d)%s%s \"%s\"\n", depth * 2, "", o->GetName(), o->x, o->y,
        o->width, o->height, o->IsVisible() ? " visible" : "", o->IsHidden() ? " hidden" : "", text.c_str());
    out += line;
    if (RVXObjList* children = o->GetChildList())
        for (RVXObj* c = children->m_first; c; c = c->GetNext())
            Dump(c, depth + 1, out);
}

}  // namespace

std::string DumpObjectTree()
{
    std::string out;
    for (RVXObj* o = RVXObj::GetObjList()->m_first; o; o = o->GetNext())
        Dump(o, 0, out);
    return out;
}
