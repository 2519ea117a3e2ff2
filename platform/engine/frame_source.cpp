// Frame sources: the board camera and the synthetic test pattern.
#include "frame_source.h"

#include "board_camera.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <time.h>

namespace zvdvr {
namespace {

// Reads CLOCK_MONOTONIC as one nanosecond count, the clock that Frame::timeNs is stated to use.
// For example, 2 s plus 5 ns gives 2000000005.
std::int64_t MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// m_camera is -1 whenever no board handle is held. This lets close() run twice, first explicitly
// and then from the destructor, and lets read() refuse after a failed open.
class BoardCameraSource : public FrameSource {
public:
    ~BoardCameraSource() override { close(); }
    // The configured size is stored even when the open fails; read() compares every delivered
    // frame against it.
    bool open(const std::string& device, int width, int height, int fps) override
    {
        m_camera = board_camera_open(device.c_str(), width, height, fps);
        m_width = width;
        m_height = height;
        return m_camera >= 0;
    }
    // A zero or negative result from the board read is passed up unchanged. A positive one becomes
    // 1 only after the size and data checks, and frame->data then points into the board's frame,
    // not into a copy made here.
    int read(Frame* frame, int timeoutMs) override
    {
        if (m_camera < 0)
            return -1;
        BoardFrame bf;
        int r = board_camera_read(m_camera, &bf, timeoutMs);
        if (r <= 0)
            return r;
        // A camera that changed its size is treated as lost: the encoder was
        // set up for the configured size.
        if (bf.width != m_width || bf.height != m_height || !bf.data)
            return -1;
        frame->width = bf.width;
        frame->height = bf.height;
        frame->timeNs = bf.captureTimeNs;
        frame->sequence = bf.sequence;
        frame->data = bf.data;
        return 1;
    }
    void close() override
    {
        if (m_camera >= 0)
            board_camera_close(m_camera);
        m_camera = -1;
    }

private:
    int m_camera = -1;
    int m_width = 0;
    int m_height = 0;
};

class TestPatternSource : public FrameSource {
public:
    explicit TestPatternSource(const TestPatternOptions& options) : m_options(options) {}
    // The device name is ignored. The period comes from fps, with fps of zero or below treated as
    // 1. For example, 25 fps gives 40000000 ns. The buffer is one I420 picture, 640x480 giving
    // 460800 bytes, all 128. Only luma is redrawn later, so the chroma planes stay at that value.
    // Both clocks start from the moment of opening.
    bool open(const std::string&, int width, int height, int fps) override
    {
        m_width = width;
        m_height = height;
        m_periodNs = 1000000000LL / std::max(1, fps);
        m_buffer.assign(std::size_t(width) * height * 3 / 2, 128);
        m_next = MonotonicNs();
        m_fakeTime = m_next;
        return width > 0 && height > 0;
    }
    int read(Frame* frame, int timeoutMs) override
    {
        // With failAfterFrames 0 the first read already fails; -1 never fails.
        if (m_options.failAfterFrames >= 0 && std::int64_t(m_count) >= m_options.failAfterFrames)
            return -1;
        std::int64_t time;
        if (m_options.realTime) {
            std::int64_t now = MonotonicNs();
            // When the next frame is due later than the timeout allows, the whole timeout is slept
            // and 0 is returned without advancing the schedule. For example, at 1 fps with a 100
            // ms timeout and the frame 900 ms away, the read sleeps 100 ms and returns 0.
            if (m_next - now > std::int64_t(timeoutMs) * 1000000LL) {
                std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
                return 0;
            }
            if (m_next > now)
                std::this_thread::sleep_for(std::chrono::nanoseconds(m_next - now));
            // The frame is stamped with its scheduled time, not the wake-up time, so stamps stay
            // exactly one period apart. At 25 fps the catch-up limit below is max(160 ms, 1 s) = 1
            // s.
            time = m_next;
            m_next += m_periodNs;
            // A reader stalled for a moment (a busy machine) gets the frames
            // it missed at once, with their own times, so frame numbers stay
            // in step with time; one stalled for longer than a second skips
            // frames instead of bursting for ever behind a slow encoder.
            if (MonotonicNs() > m_next + std::max<std::int64_t>(4 * m_periodNs, 1000000000LL))
                m_next = MonotonicNs();
        } else {
            // Without pacing, stamps still advance by exactly one period per read, starting from
            // the clock value taken at open, with no sleeping.
            time = m_fakeTime;
            m_fakeTime += m_periodNs;
        }
        // The single buffer is redrawn on each read, which is why a frame's data is valid only
        // until the next read.
        draw(m_count);
        frame->width = m_width;
        frame->height = m_height;
        frame->timeNs = time;
        // The sequence counts reads that delivered a frame, from 0. The same count is drawn as the
        // frame number and checked against failAfterFrames.
        frame->sequence = m_count++;
        frame->data = m_buffer.data();
        return 1;
    }
    void close() override {}

private:
    void draw(std::uint64_t n)
    {
        std::uint8_t* y = m_buffer.data();
        // The moving callback, when set, decides per frame; otherwise still decides. Phase 0 parks
        // the bar at x 0.
        bool moving = m_options.moving ? m_options.moving(n) : !m_options.still;
        std::uint64_t phase = moving ? n : 0;
        if (m_options.road) {
            drawRoad(y, m_options.roadOffset ? m_options.roadOffset(n) : 0);
        } else {
            for (int r = 0; r < m_height; ++r) {
                std::uint8_t* row = y + std::size_t(r) * m_width;
                for (int c = 0; c < m_width; ++c)
                    row[c] = std::uint8_t(40 + (c * 120) / m_width + (r * 60) / m_height);
            }
            // The bar is an eighth of the width and moves 4 pixels per frame, wrapping around. For
            // example, width 640 gives an 80-pixel bar, and frame 170 starts it at 680 % 640 = 40.
            int bar = m_width / 8;
            int x0 = int((phase * 4) % std::uint64_t(m_width));
            for (int r = m_height / 4; r < m_height * 3 / 4; ++r)
                for (int c = 0; c < bar; ++c)
                    y[std::size_t(r) * m_width + (x0 + c) % m_width] = 235;
        }
        // Frame number: 16 blocks of 8x8, white = 1, in the last-but-one row of blocks.
        int by = m_height - 16;
        // Only the low 16 bits of n are drawn, so numbers repeat every 65536 frames. Blocks are
        // drawn only while they fit: width 100 fits 12 of them. They cover rows height-16 to
        // height-9.
        for (int bit = 0; m_options.numbered && bit < 16 && (bit + 1) * 8 <= m_width; ++bit) {
            std::uint8_t v = ((n >> (15 - bit)) & 1) ? 235 : 16;
            for (int r = by; r < by + 8; ++r)
                std::memset(y + std::size_t(r) * m_width + bit * 8, v, 8);
        }
    }
    void drawRoad(std::uint8_t* y, int offset)
    {
        // Sky above the horizon, dark road below, two white lane marks that
        // meet at the centre of the horizon; `offset` moves them at the bottom.
        int horizon = m_height / 2;
        int cx = m_width / 2;
        for (int r = 0; r < m_height; ++r) {
            std::uint8_t* row = y + std::size_t(r) * m_width;
            if (r < horizon) {
                std::memset(row, 170, m_width);
                continue;
            }
            std::memset(row, 60, m_width);
            double t = double(r - horizon) / double(m_height - horizon);  // 0 at horizon, 1 at bottom
            // At the bottom row the marks sit at cx ± 0.4·width plus offset. For example, width
            // 640 puts them at 64 and 576, each 16 pixels wide (640/40), and at least 2 pixels
            // wide near the horizon.
            int half = int(t * m_width * 0.40);
            int shift = int(t * offset);
            int lw = std::max(2, int(t * m_width / 40));
            for (int side = -1; side <= 1; side += 2) {
                int x = cx + side * half + shift;
                for (int c = x - lw / 2; c <= x + lw / 2; ++c)
                    if (c >= 0 && c < m_width)
                        row[c] = 230;
            }
        }
    }

    TestPatternOptions m_options;
    int m_width = 0;
    int m_height = 0;
    std::int64_t m_periodNs = 0;
    std::int64_t m_next = 0;
    std::int64_t m_fakeTime = 0;
    std::uint64_t m_count = 0;
    std::vector<std::uint8_t> m_buffer;
};

}  // namespace

std::unique_ptr<FrameSource> MakeBoardCameraSource() { return std::make_unique<BoardCameraSource>(); }

std::unique_ptr<FrameSource> MakeTestPatternSource(const TestPatternOptions& options)
{
    return std::make_unique<TestPatternSource>(options);
}

// Reads the centre pixel of each block: row height-12 and column bit·8+4, with bit 0 as the most
// significant bit. Drawn values are 16 and 235. A value strictly between 90 and 160 is treated as
// unreadable. Otherwise 128 or more reads as 1, so 90 reads as 0 and 160 reads as 1.
long ReadTestPatternNumber(const std::uint8_t* luma, int stride, int height)
{
    int by = height - 16 + 4;
    long n = 0;
    for (int bit = 0; bit < 16; ++bit) {
        int v = luma[std::size_t(by) * stride + bit * 8 + 4];
        if (v > 90 && v < 160)
            return -1;
        n = (n << 1) | (v >= 128 ? 1 : 0);
    }
    return n;
}

}  // namespace zvdvr
