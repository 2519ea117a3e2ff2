// The engine's detectors, the data track, the cut clock and the sound clock, without encoding.
#include "cut_clock.h"
#include "data_sei.h"
#include "frame_source.h"
#include "lane_detector.h"
#include "motion_detector.h"
#include "sound_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace zvdvr;

TEST(DataSei, RecordsSurviveInsertionAndExtraction)
{
    // An access unit as h264parse gives it: AUD, SPS, PPS, IDR slice.
    std::vector<std::uint8_t> au = {0, 0, 0, 1, 0x09, 0x10, 0, 0, 0, 1, 0x67, 0x42, 0, 0, 0, 1, 0x68, 0xce,
                                    0, 0, 1, 0x65, 0x88, 0x84};
    std::vector<DataRecord> in(2);
    in[0].wallMs = 1394180100123;
    in[0].bytes = {0, 0, 0, 1, 0, 0, 2, 0, 0, 3};
    in[1].wallMs = -1;
    in[1].bytes.assign(600, 0);  // longer than 255: multi-byte size
    InsertDataSei(au, in);
    // The slice is still the last NAL unit, untouched.
    ASSERT_GE(au.size(), 6u);
    EXPECT_EQ(std::vector<std::uint8_t>(au.end() - 6, au.end()), (std::vector<std::uint8_t>{0, 0, 1, 0x65, 0x88, 0x84}));
    // No start code was created inside the SEI.
    std::size_t starts = 0;
    for (std::size_t i = 0; i + 2 < au.size(); ++i)
        if (au[i] == 0 && au[i + 1] == 0 && au[i + 2] == 1)
            ++starts;
    EXPECT_EQ(starts, 5u);
    auto out = ExtractDataRecords(au.data(), au.size());
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].wallMs, in[0].wallMs);
    EXPECT_EQ(out[0].bytes, in[0].bytes);
    EXPECT_EQ(out[1].wallMs, -1);
    EXPECT_EQ(out[1].bytes, in[1].bytes);
}

namespace {

// Frames of a test pattern with frame times 1/15 s apart, no sleeping.
struct Frames {
    explicit Frames(TestPatternOptions o, int w = 160, int h = 120)
    {
        o.realTime = false;
        source = MakeTestPatternSource(o);
        source->open("", w, h, 15);
    }
    Frame next()
    {
        Frame f;
        EXPECT_EQ(source->read(&f, 100), 1);
        return f;
    }
    std::unique_ptr<FrameSource> source;
};

}  // namespace

TEST(MotionDetector, ReportsMotionThenRepeatsStillnessEverySecond)
{
    TestPatternOptions o;
    o.numbered = false;
    o.moving = [](std::uint64_t n) { return n >= 30 && n < 60; };
    Frames frames(o);
    MotionDetector md;
    md.configure(2, 127, 4);
    std::vector<std::pair<int, MotionDetector::Notice>> notices;
    for (int i = 0; i < 120; ++i) {
        Frame f = frames.next();
        auto n = md.process(f.data, f.width, f.height, f.timeNs);
        if (n != MotionDetector::kNone)
            notices.push_back({i, n});
    }
    // Still for 2 s: no-motion after 1 s; frames 30 to 60 differ from their
    // predecessors (60 jumps back): motion at once and every second; still
    // from frame 61: no-motion a second later and every second after that.
    std::vector<std::pair<int, MotionDetector::Notice>> expected = {
        {15, MotionDetector::kNoMotion}, {30, MotionDetector::kMotion}, {45, MotionDetector::kMotion},
        {60, MotionDetector::kMotion}, {76, MotionDetector::kNoMotion}, {91, MotionDetector::kNoMotion},
        {106, MotionDetector::kNoMotion}};
    EXPECT_EQ(notices, expected);
}

TEST(MotionDetector, SensitivityDecidesHowMuchChangeCounts)
{
    // A bar of 20x60 pixels moving 4 pixels a frame changes about 2 % of the
    // picture: enough at sensitivity 2 and 1, not at 0.
    for (auto [sensitivity, expectMotion] : {std::pair{0, false}, {1, true}, {2, true}}) {
        Frames frames(TestPatternOptions{.numbered = false});
        MotionDetector md;
        md.configure(sensitivity, 127, 4);
        bool motion = false;
        for (int i = 0; i < 10; ++i) {
            Frame f = frames.next();
            motion |= md.process(f.data, f.width, f.height, f.timeNs) == MotionDetector::kMotion;
        }
        EXPECT_EQ(motion, expectMotion) << "sensitivity " << sensitivity;
    }
}

namespace {

std::vector<int> RunRoad(LaneDetector& ld, std::function<int(std::uint64_t)> offset, int frames, bool road = true)
{
    TestPatternOptions o;
    o.road = road;
    o.numbered = false;
    o.roadOffset = std::move(offset);
    Frames f(o, 320, 240);
    std::vector<int> events;
    for (int i = 0; i < frames; ++i) {
        Frame fr = f.next();
        auto r = ld.process(fr.data, fr.width, fr.height, fr.timeNs);
        if (r.calibrationTimeout)
            events.push_back(3);
        if (r.warningChanged >= 0)
            events.push_back(r.warningChanged);
    }
    return events;
}

}  // namespace

TEST(LaneDetector, WarnsLeftAndRightAndClears)
{
    LaneDetector ld;
    ld.enable(true, 0);
    // Centred, then drifting left (marks move right), back, drifting right.
    auto events = RunRoad(ld, [](std::uint64_t n) { return n < 20 ? 0 : n < 40 ? 100 : n < 60 ? 0 : n < 80 ? -100 : 0; }, 100);
    EXPECT_EQ(events, (std::vector<int>{1, 0, 2, 0}));
    std::int32_t status = -1, lane[4] = {};
    ASSERT_TRUE(ld.getValue(ZVDVR_LDWS_STATUS, &status));
    EXPECT_EQ(status, 1);
    ASSERT_TRUE(ld.getValue(ZVDVR_LDWS_LEFT_LANE, lane));
    EXPECT_EQ(lane[1], 320) << "lines run from the LCD's bottom";
    EXPECT_LT(lane[0], lane[2]) << "a left lane leans right";
}

TEST(LaneDetector, CalibrationTimesOutWithoutLanes)
{
    LaneDetector ld;
    ld.enable(true, 0);
    // 21 s of a picture without lane marks: two time-outs, no warning.
    auto events = RunRoad(ld, nullptr, 21 * 15, false);
    EXPECT_EQ(events, (std::vector<int>{3, 3}));
    EXPECT_EQ(ld.state(), 0);
}

TEST(LaneDetector, ValuesHaveStartValuesAndReadOnlyIdsRefuseWrites)
{
    LaneDetector ld;
    const std::int32_t start[10] = {0, 0, 480, 320, 240, 160, 65, 115, 40, 25};
    for (int id = 0; id < 10; ++id) {
        std::int32_t v = -1;
        ASSERT_TRUE(ld.getValue(id, &v));
        EXPECT_EQ(v, start[id]) << id;
    }
    EXPECT_FALSE(ld.setValue(ZVDVR_LDWS_WARNING, 1));
    EXPECT_FALSE(ld.setValue(ZVDVR_LDWS_CAL_AREA, 1));
    EXPECT_FALSE(ld.setValue(ZVDVR_LDWS_LCD_WIDTH, 0));
    EXPECT_TRUE(ld.setValue(ZVDVR_LDWS_CAL_WIDTH_GAP, 50));
    std::int32_t area[4];
    ASSERT_TRUE(ld.getValue(ZVDVR_LDWS_CAL_AREA, area));
    EXPECT_EQ(area[0], 190);
    EXPECT_EQ(area[3], 185);
    EXPECT_FALSE(ld.getValue(15, area));
}

// Which frame begins a file: the first at or after each cut, counting a frame
// half a period early as at it (15 fps frame times fall 10 ns short of whole
// seconds).
TEST(CutClock, CutsFollowFrameTimesFromTheFirstFrameUntilStopped)
{
    constexpr std::int64_t kSec = 1000000000LL, kPeriod = kSec / 15, kSlack = kPeriod / 2;
    CutClock clock;
    clock.reset(kSec, kSlack);
    EXPECT_EQ(clock.cutBefore(5 * kSec), CutClock::kNone) << "off";
    ASSERT_TRUE(clock.start(3 * kSec)) << "no frame yet: the first one is the base";
    const std::int64_t t0 = 7 * kSec + 123;
    clock.noteFrame(t0);
    EXPECT_EQ(clock.base(), t0);
    // Each frame and the cut it falls after: the encoders make a key frame
    // when the cut changes.
    struct Case {
        int frame;
        std::int64_t cut;
    } cases[] = {{0, t0}, {14, t0}, {15, t0 + kSec}, {16, t0 + kSec}, {29, t0 + kSec}, {30, t0 + 2 * kSec}};
    for (const Case& c : cases)
        EXPECT_EQ(clock.cutBefore(t0 + c.frame * kPeriod), c.cut) << "frame " << c.frame;
    // Stopped between two cuts: one last cut there, none after.
    const std::int64_t stop = t0 + 2 * kSec + 400000000LL;
    clock.stop(stop);
    EXPECT_EQ(clock.cutBefore(stop - kSlack - 1), t0 + 2 * kSec);
    EXPECT_EQ(clock.cutBefore(stop - kSlack), stop);
    EXPECT_EQ(clock.cutBefore(t0 + 9 * kSec), stop);
    // Started again later: cuts from that moment, frames having been seen.
    const std::int64_t again = t0 + 5 * kSec;
    EXPECT_FALSE(clock.start(again));
    EXPECT_EQ(clock.cutBefore(again + kSec / 2), again);
    EXPECT_EQ(clock.cutBefore(again + kSec), again + kSec);
    EXPECT_EQ(clock.latestFrame(), t0);
    // A single key time (the end of an event) between two cuts.
    clock.keyAt(again + kSec + kSec / 4);
    EXPECT_EQ(clock.cutBefore(again + kSec + kSec / 4 - kSlack - 1), again + kSec);
    EXPECT_EQ(clock.cutBefore(again + kSec + kSec / 4), again + kSec + kSec / 4);
    EXPECT_EQ(clock.cutBefore(again + 2 * kSec), again + 2 * kSec);
}

// A driver stamping 20 ms buffers on a clock an hour ahead, delivered with
// the delays of each case: once on the camera clock the buffers follow each
// other without gap or overlap, whatever the delivery did, except where the
// case says the offset is measured again.
TEST(SoundClock, BuffersOffTheClockStayContinuousWhateverTheirDelivery)
{
    constexpr std::int64_t kMs = 1000000LL, kBuffer = 20 * kMs, kHour = 3600000 * kMs;
    const std::int64_t boot = 17 * 86400000 * kMs + 3 * kMs;  // weeks of uptime
    struct Case {
        const char* name;
        std::vector<std::int64_t> lateMs;  // each buffer's delivery delay
        std::int64_t jumpAt = -1;          // the driver's clock jumps by 10 s here
    } cases[] = {
        {"on time", {0, 0, 0, 0, 0, 0}},
        {"one stall then a burst", {0, 0, 150, 130, 110, 90, 70, 50, 30, 10, 0, 0}},
        {"late from the first buffer", {60, 40, 0, 0, 0, 0}, },
        {"jitter", {3, 0, 7, 1, 12, 0, 5}},
        {"driver clock jumps", {0, 0, 0, 0, 0, 0}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundClock clock;
        std::int64_t previous = 0, stamp = boot + kHour;
        for (std::size_t i = 0; i < c.lateMs.size(); ++i) {
            if (std::int64_t(i) == c.jumpAt)
                stamp += 10000 * kMs;
            std::int64_t now = boot + std::int64_t(i + 1) * kBuffer + c.lateMs[i] * kMs;
            bool firstOff = false;
            std::int64_t mapped = clock.map(stamp, kBuffer, now, &firstOff);
            EXPECT_EQ(firstOff, i == 0) << "buffer " << i;
            EXPECT_LE(mapped, now - kBuffer) << "buffer " << i << " is not in the future";
            EXPECT_GT(mapped, now - kBuffer - 200 * kMs) << "buffer " << i;
            // A first buffer that came late moves the offset once, to the
            // least late one; after that, the buffers join exactly.
            bool remeasured = (i > 0 && c.lateMs[i] < c.lateMs[i - 1] && c.lateMs[i] < *std::min_element(
                c.lateMs.begin(), c.lateMs.begin() + std::ptrdiff_t(i))) || std::int64_t(i) == c.jumpAt;
            if (i > 0 && !remeasured) {
                EXPECT_EQ(mapped - previous, kBuffer) << "buffer " << i;
            }
            previous = mapped;
            stamp += kBuffer;
        }
    }
    // Stamps already on the camera clock are left alone.
    SoundClock clock;
    bool firstOff = true;
    EXPECT_EQ(clock.map(boot - 5 * kMs, kBuffer, boot + 40 * kMs, &firstOff), boot - 5 * kMs);
    EXPECT_FALSE(firstOff);
}
