// The OSD's layout on screens of several sizes, with the longest texts of
// every mode: every box on the screen, no box over another, every text
// inside its box; the TV keeps its places.
#include "osd_layout.h"

#include <gtest/gtest.h>

namespace {

// Fills every text with the longest form its mode can show. The sensor text (128 characters) and
// the error text (49) are longer than a row. The version text copies the corner text.
OsdTexts Longest(bool debug, bool preview)
{
    OsdTexts t;
    t.preview = preview;
    t.debug = debug;
    t.status = "MDI ";
    t.state = "GPS P MIC:OFF VOL:10 14.4V";
    t.sensor = std::string(128, 's');
    t.file = "20261231_235959_P2.avi";
    t.date = "Wed Sep 30 23:59:59 2026";
    t.corner = debug ? "[Dec 13 2026]" : "V10.04.20";
    t.mcu = "MCU Ver: 255";
    t.battery = "Battery: 25.5";
    t.temperature = "Temp   : -12  ";
    t.dc = "DC     : 25.5 ";
    t.error = std::string(49, 'e');
    t.version = t.corner;
    t.wait = "Wait SD Card!";
    return t;
}

bool Overlap(const OsdBox& a, const OsdBox& b)
{
    // Every box has the same height, kOsdBoxHeight. The strict comparisons mean boxes that only
    // touch at an edge do not count as overlapping.
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + kOsdBoxHeight && b.y < a.y + kOsdBoxHeight;
}

TEST(OsdLayout, EveryBoxOnTheScreenAndNoneOverAnother)
{
    // Modes: 0 is normal, 1 is debug, 2 is preview.
    const int sizes[][2] = {{480, 320}, {720, 480}, {480, 272}, {800, 480}};
    for (const auto& size : sizes) {
        for (int mode = 0; mode < 3; ++mode) {
            const int w = size[0], h = size[1];
            SCOPED_TRACE(testing::Message() << w << "x" << h << " mode " << mode);
            std::vector<OsdBox> boxes = OsdLayout(Longest(mode == 1, mode == 2), w, h);
            // The preview layout may have fewer rows (3) than the other modes (5).
            ASSERT_GE(boxes.size(), mode == 2 ? 3u : 5u) << "the normal rows are all there";
            for (size_t i = 0; i < boxes.size(); ++i) {
                const OsdBox& b = boxes[i];
                SCOPED_TRACE(b.text);
                EXPECT_GE(b.x, 0);
                EXPECT_GE(b.y, 0);
                EXPECT_LE(b.x + b.width, w);
                EXPECT_LE(b.y + kOsdBoxHeight, h);
                // Texts longer than a whole row (sensor, error) are cut at
                // the screen's edge; the others fit their box, but for
                // trailing blanks (drawn as nothing on the key colour).
                std::string shown = b.text.substr(0, b.text.find_last_not_of(' ') + 1);
                // Boxes 644 or more wide, or within 16 pixels of the screen's width, span a whole
                // row and may cut their text, so the fit check skips them.
                if (b.width < 644 && b.width < w - 16) {
                    // Each character takes kOsdCell pixels.
                    EXPECT_LE(kOsdCell * static_cast<int>(shown.size()), b.width);
                }
                // Starting j after i checks each pair once.
                for (size_t j = i + 1; j < boxes.size(); ++j)
                    EXPECT_FALSE(Overlap(b, boxes[j])) << "\"" << b.text << "\" and \"" << boxes[j].text << "\"";
            }
        }
    }
}

TEST(OsdLayout, OnTheLcdTheDebugValuesAreAllShown)
{
    // On the 480x320 screen in debug mode, every text must appear unchanged as the text of some
    // box.
    std::vector<OsdBox> boxes = OsdLayout(Longest(true, false), 480, 320);
    OsdTexts t = Longest(true, false);
    for (const std::string& text : {t.mcu, t.battery, t.temperature, t.dc, t.error, t.sensor, t.file, t.date,
             t.corner, t.state, t.status}) {
        bool found = false;
        for (const OsdBox& b : boxes)
            found = found || b.text == text;
        EXPECT_TRUE(found) << text;
    }
}

TEST(OsdLayout, TheTvKeepsItsPlaces)
{
    OsdTexts t = Longest(false, false);
    t.state = "GPS P MIC:ON  VOL:3 12.4V";  // 25 cells, right-aligned at 684
    t.corner = "V1.04.2";
    std::vector<OsdBox> boxes = OsdLayout(t, 720, 480);
    // Gives (-1, -1) when no box carries the text.
    auto at = [&](const std::string& text) {
        for (const OsdBox& b : boxes)
            if (b.text == text)
                return std::make_pair(b.x, b.y);
        return std::make_pair(-1, -1);
    };
    EXPECT_EQ(at(t.status), std::make_pair(40, 20));
    // Right-aligned at 684 with 16-pixel cells: 684 - 25*16 = 284.
    EXPECT_EQ(at(t.state), std::make_pair(284, 20));
    EXPECT_EQ(at(t.file), std::make_pair(40, 412));
    EXPECT_EQ(at(t.date), std::make_pair(40, 444));
    // The corner text has 7 cells: 684 - 7*16 = 572, so it is also right-aligned at 684.
    EXPECT_EQ(at(t.corner), std::make_pair(572, 444));
    t.preview = true;
    t.version = "V1.04.2";
    boxes = OsdLayout(t, 720, 480);
    // The 13-cell wait text is centred in a 644-pixel area that starts at x 40: (644 - 208)/2 + 40
    // = 258.
    EXPECT_EQ(at("Wait SD Card!"), std::make_pair((644 - 13 * 16) / 2 + 40, 212));
}

}  // namespace
