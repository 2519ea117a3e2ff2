// Where the stand-alone OSD's boxes go (see osd_layout.h).
#include "osd_layout.h"

#include "dvr_display.h"

#include <algorithm>

namespace {

// Width at 16 pixels per byte of text: a 10-byte text is 160 wide.
int Cells(const std::string& text)
{
    return kOsdCell * static_cast<int>(text.size());
}

// The TV layout (720 x 480): boxes between x 40 and 684.
std::vector<OsdBox> Wide(const OsdTexts& t)
{
    std::vector<OsdBox> boxes;
    // Centres in the 644-pixel span from x 40: a 160-wide text starts at (644 - 160) / 2 + 40 =
    // 282.
    auto centred = [&](int y, const std::string& text, int colour) {
        boxes.push_back({(644 - Cells(text)) / 2 + 40, y, Cells(text), text, colour});
    };
    auto right = [&](int y, const std::string& text, int colour) {
        // Right edge at 684: a 160-wide text starts at 524.
        boxes.push_back({684 - Cells(text), y, Cells(text), text, colour});
    };
    if (t.preview) {
        centred(180, t.version, DVR_COLOR_WHITE);
        centred(212, t.wait, DVR_COLOR_RED);
        centred(244, t.date, DVR_COLOR_WHITE);
        return boxes;
    }
    boxes.push_back({40, 20, Cells(t.status), t.status, DVR_COLOR_WHITE});
    right(20, t.state, DVR_COLOR_WHITE);
    if (t.debug)
        boxes.push_back({40, 380, 644, t.sensor, DVR_COLOR_GREY});
    boxes.push_back({40, 412, Cells(t.file), t.file, DVR_COLOR_WHITE});
    boxes.push_back({40, 444, Cells(t.date), t.date, DVR_COLOR_WHITE});
    right(444, t.corner, DVR_COLOR_WHITE);
    if (!t.debug)
        return boxes;
    // Debug values get fixed 208-pixel boxes, so the final width filter keeps them whatever their
    // text.
    boxes.push_back({40, 52, 208, t.mcu, DVR_COLOR_GREY});
    boxes.push_back({40, 84, 208, t.battery, t.batteryColour});
    boxes.push_back({40, 116, 208, t.temperature, DVR_COLOR_GREY});
    boxes.push_back({40, 148, 208, t.dc, DVR_COLOR_GREY});
    boxes.push_back({40, 212, 644, t.error, DVR_COLOR_GREY});
    return boxes;
}

// A smaller screen: rows of 32 pixels down from the top edge and up from
// the bottom edge, a text that does not fit beside another on its own row;
// debug rows that would reach the bottom rows are left out.
std::vector<OsdBox> Compact(const OsdTexts& t, int width, int height)
{
    constexpr int kMargin = 8;
    // On a 480-wide screen, left is 8, right is 472 and span is 464.
    const int left = kMargin, right = width - kMargin, span = right - left;
    std::vector<OsdBox> boxes;
    auto centred = [&](int y, const std::string& text, int colour) {
        // max keeps a text wider than the span starting at left instead of off the left edge.
        boxes.push_back({left + std::max(0, (span - Cells(text)) / 2), y, Cells(text), text, colour});
    };
    if (t.preview) {
        centred(height / 2 - 60, t.version, DVR_COLOR_WHITE);
        centred(height / 2 - 28, t.wait, DVR_COLOR_RED);
        centred(height / 2 + 4, t.date, DVR_COLOR_WHITE);
        return boxes;
    }
    auto rightOf = [&](const std::string& text) { return std::max(left, right - Cells(text)); };
    // Whether a right-aligned text leaves a cell free after a left one.
    auto fitsBeside = [&](const std::string& leftText, const std::string& rightText) {
        // On a 480-wide screen, a 160-wide status and a 192-wide state share a row: 8 + 160 + 16 =
        // 184 <= 472 - 192 = 280.
        return left + Cells(leftText) + kOsdCell <= right - Cells(rightText);
    };

    int top = kMargin / 2;
    boxes.push_back({left, top, Cells(t.status), t.status, DVR_COLOR_WHITE});
    if (!fitsBeside(t.status, t.state))
        top += kOsdBoxHeight;
    boxes.push_back({rightOf(t.state), top, Cells(t.state), t.state, DVR_COLOR_WHITE});
    top += kOsdBoxHeight;

    // The lowest row's y: 320 - 4 - 32 = 284 on a 320-high screen.
    int bottom = height - kMargin / 2 - kOsdBoxHeight;
    boxes.push_back({left, bottom, Cells(t.date), t.date, DVR_COLOR_WHITE});
    if (!fitsBeside(t.date, t.corner))
        bottom -= kOsdBoxHeight;
    boxes.push_back({rightOf(t.corner), bottom, Cells(t.corner), t.corner, DVR_COLOR_WHITE});
    bottom -= kOsdBoxHeight;
    boxes.push_back({left, bottom, Cells(t.file), t.file, DVR_COLOR_WHITE});
    if (!t.debug)
        return boxes;
    bottom -= kOsdBoxHeight;
    // The sensor row goes in only if it stays at or below the top rows; otherwise bottom is
    // restored so the value rows may use that space.
    if (bottom >= top)
        boxes.push_back({left, bottom, span, t.sensor, DVR_COLOR_GREY});
    else
        bottom += kOsdBoxHeight;

    // The four values in two columns when they fit, else one under another.
    constexpr int kValue = 208;
    // Two columns need 2 * 208 + 16 = 432 pixels, so a span of 464 fits them.
    const bool columns = 2 * kValue + kOsdCell <= span;
    const OsdBox values[4] = {{0, 0, kValue, t.mcu, DVR_COLOR_GREY}, {0, 0, kValue, t.battery, t.batteryColour},
        {0, 0, kValue, t.temperature, DVR_COLOR_GREY}, {0, 0, kValue, t.dc, DVR_COLOR_GREY}};
    for (int i = 0; i < 4; ++i) {
        OsdBox box = values[i];
        box.x = columns && i % 2 == 1 ? right - kValue : left;
        box.y = top;
        // The first value that would reach the bottom rows ends the layout, which also leaves out
        // the error row.
        if (box.y + kOsdBoxHeight > bottom)
            return boxes;
        boxes.push_back(box);
        // top moves down after a right-column value, or after every value when they are in one
        // column.
        if (!columns || i % 2 == 1)
            top += kOsdBoxHeight;
    }
    if (top + kOsdBoxHeight <= bottom)
        boxes.push_back({left, top, span, t.error, DVR_COLOR_GREY});
    return boxes;
}

}  // namespace

std::vector<OsdBox> OsdLayout(const OsdTexts& texts, int width, int height)
{
    // Both sides must reach the TV size, so 480 x 320 and 800 x 400 both take the compact layout.
    std::vector<OsdBox> boxes = width >= 720 && height >= 480 ? Wide(texts) : Compact(texts, width, height);
    // Drops zero-width boxes, such as those of empty texts sized by Cells.
    boxes.erase(std::remove_if(boxes.begin(), boxes.end(), [](const OsdBox& b) { return b.width <= 0; }),
        boxes.end());
    return boxes;
}
