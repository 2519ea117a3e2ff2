// Drawing in windows: clipping to the window, its ancestors, the windows in
// front and the graphics context's region; exposure of uncovered areas.
#include "nanox_fixture.h"

namespace {

TEST_F(NanoxTest, DrawingIsClippedToWhatOfTheWindowCanBeSeen)
{
    GR_WINDOW_ID back = GrNewWindow(GR_ROOT_WINDOW_ID, 0, 0, 40, 40, 0, kBlue, 0);
    GR_WINDOW_ID child = GrNewWindow(back, 30, 30, 20, 20, 0, kBlue, 0);  // sticks out of its parent
    GR_WINDOW_ID front = GrNewWindow(GR_ROOT_WINDOW_ID, 10, 10, 10, 10, 0, kGreen, 0);
    for (GR_WINDOW_ID w : {back, child, front})
        GrMapWindow(w);
    EXPECT_EQ(Pixel(15, 15), kGreen565);
    GrSetGCForeground(m_gc, kRed);
    GrFillRect(back, m_gc, 0, 0, 64, 48);
    EXPECT_EQ(Pixel(0, 0), kRed565);
    EXPECT_EQ(Pixel(15, 15), kGreen565);  // the window in front is kept
    EXPECT_EQ(Pixel(35, 35), kBlue565);   // so is the mapped child
    EXPECT_EQ(Pixel(45, 10), 0);          // outside the window nothing changes
    GrFillRect(child, m_gc, 0, 0, 20, 20);
    EXPECT_EQ(Pixel(39, 39), kRed565);
    EXPECT_EQ(Pixel(40, 40), 0);  // clipped by the parent
    // A line through everything touches only the window's visible pixels.
    GrSetGCForeground(m_gc, GR_RGB(255, 255, 255));
    GrLine(front, m_gc, -100, -100, 100, 100);
    EXPECT_EQ(Pixel(12, 12), kWhite565);
    EXPECT_EQ(Pixel(25, 25), kRed565);
    // The GC's region clips on top (window coordinates).
    GR_REGION_ID region = GrNewRegion();
    GR_RECT strip {0, 0, 2, 40};
    GrUnionRectWithRegion(region, &strip);
    GrSetGCRegion(m_gc, region);
    GrDestroyRegion(region);
    GrSetGCForeground(m_gc, kGreen);
    GrFillRect(back, m_gc, 0, 0, 40, 40);
    EXPECT_EQ(Pixel(1, 20), kGreen565);
    EXPECT_EQ(Pixel(2, 20), kRed565);
    GrSetGCRegion(m_gc, 0);
}

// Raising a window repaints and exposes what the windows in front covered,
// also when the part left visible was one rectangle (a window covering a
// side) or nothing at all.
TEST_F(NanoxTest, RaisingAWindowRepaintsWhatWasCovered)
{
    struct Case {
        int x, y, w, h;  // the window in front, over the back one at (4, 4) 40 x 30
    } cases[] = {{4, 20, 40, 14}, {30, 0, 30, 48}, {0, 0, 64, 48}, {10, 10, 5, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
        GR_WINDOW_ID back = GrNewWindow(GR_ROOT_WINDOW_ID, 4, 4, 40, 30, 0, kBlue, 0);
        GR_WINDOW_ID front = GrNewWindow(GR_ROOT_WINDOW_ID, c.x, c.y, c.w, c.h, 0, kRed, 0);
        GrSelectEvents(back, GR_EVENT_MASK_EXPOSURE);
        GrMapWindow(back);
        GrMapWindow(front);
        TakeEvents();
        int px = c.x + c.w / 2 > 43 ? 40 : c.x + c.w / 2, py = c.y + c.h / 2 > 33 ? 30 : c.y + c.h / 2;
        ASSERT_EQ(Pixel(px, py), kRed565);
        GrRaiseWindow(back);
        EXPECT_EQ(Pixel(px, py), kBlue565) << "the raised window's background";
        std::vector<GR_EVENT> events = TakeEvents();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].type, GR_EVENT_TYPE_EXPOSURE);
        EXPECT_EQ(events[0].exposure.wid, back);
        GrDestroyWindow(front);
        GrDestroyWindow(back);
        TakeEvents();
    }
}

TEST_F(NanoxTest, UnmappingUncoversWhatWasBehindAndExposesIt)
{
    GR_WINDOW_ID app = GrNewWindow(GR_ROOT_WINDOW_ID, 0, 0, kWidth, kHeight, 0, kBlue, 0);
    GrSelectEvents(app, GR_EVENT_MASK_EXPOSURE | GR_EVENT_MASK_TIMER);
    GrMapWindow(app);
    std::vector<GR_EVENT> events = TakeEvents();
    ASSERT_EQ(events.size(), 1u);  // the first map exposes the whole window
    EXPECT_EQ(events[0].exposure.width, kWidth);

    GR_WINDOW_ID obj = GrNewWindow(app, 5, 6, 10, 7, 0, kRed, 0);
    GR_WINDOW_ID inner = GrNewWindow(obj, 2, 2, 3, 3, 0, kGreen, 0);
    GrMapWindow(inner);
    GrMapWindow(obj);
    EXPECT_EQ(Pixel(5, 6), kRed565);
    EXPECT_EQ(Pixel(7, 8), kGreen565);
    EXPECT_TRUE(TakeEvents().empty());  // a window that appears is drawn by its owner
    GrUnmapWindow(obj);
    EXPECT_EQ(Pixel(5, 6), kBlue565);
    EXPECT_EQ(Pixel(7, 8), kBlue565);
    events = TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, GR_EVENT_TYPE_EXPOSURE);
    EXPECT_EQ(events[0].exposure.wid, app);
    EXPECT_EQ(events[0].exposure.x, 5);
    EXPECT_EQ(events[0].exposure.y, 6);
    EXPECT_EQ(events[0].exposure.width, 10);
    EXPECT_EQ(events[0].exposure.height, 7);

    // Moving a shown window exposes where it was; the parent's record shows
    // what PostEvent needs.
    GrMapWindow(obj);
    GrMoveWindow(obj, 30, 30);
    EXPECT_EQ(Pixel(5, 6), kBlue565);
    EXPECT_EQ(Pixel(30, 30), kRed565);
    GR_WINDOW_RECORD* record = GsPrepareWindow(obj);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->mapped);
    EXPECT_TRUE(record->realized);
    GrUnmapWindow(app);
    EXPECT_FALSE(GsPrepareWindow(obj)->realized);
    EXPECT_EQ(GsPrepareWindow(12345), nullptr);
}

TEST_F(NanoxTest, BadIdsAreReportedThroughTheErrorHandler)
{
    static std::vector<std::pair<std::string, int>> errors;
    errors.clear();
    GrSetErrorHandler([](GR_EVENT* ev) { errors.emplace_back(ev->error.name, ev->error.code); });
    GrFillRect(999, m_gc, 0, 0, 1, 1);
    GR_WINDOW_ID w = GrNewWindow(GR_ROOT_WINDOW_ID, 0, 0, 4, 4, 0, kRed, 0);
    GrFillRect(w, 999, 0, 0, 1, 1);
    GrFreeImage(77);
    GrDestroyFont(5);
    GR_WINDOW_ID inner = GrNewWindow(w, 0, 0, 2, 2, 0, kRed, 0);
    GrReparentWindow(w, inner, 0, 0);  // never under its own child
    GrSetErrorHandler(nullptr);
    EXPECT_EQ(errors, (std::vector<std::pair<std::string, int>> {{"GrFillRect", GR_ERROR_BAD_WINDOW_ID},
                          {"GrFillRect", GR_ERROR_BAD_GC_ID}, {"GrFreeImage", GR_ERROR_BAD_IMAGE_ID},
                          {"GrDestroyFont", GR_ERROR_BAD_FONT_ID},
                          {"GrReparentWindow", GR_ERROR_BAD_ARGUMENT}}));
}

TEST_F(NanoxTest, FrameBufferModesOtherThanLcdAndTvAreRefused)
{
    MW_FB_INFO info {};
    ASSERT_EQ(GrGetFB(&info), 0);
    EXPECT_EQ(info.mode, MW_DISP_LCD);
    EXPECT_EQ(info.globalAlpha, 255);
    info.mode = MW_DISP_HDMI;
    EXPECT_EQ(GrSetFB(&info), -1);
    info.mode = MW_DISP_LCD;
    info.globalAlpha = 128;
    EXPECT_EQ(GrSetFB(&info), 0);
    GrGetFB(&info);
    EXPECT_EQ(info.globalAlpha, 128);
}

}  // namespace
