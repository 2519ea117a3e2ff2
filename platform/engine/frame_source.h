// Where a channel's frames come from: the board's camera (the default) or a
// synthetic picture that tests and benchmarks install in its place.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zvdvr {

struct Frame {
    int width = 0;
    int height = 0;
    std::int64_t timeNs = 0;          // CLOCK_MONOTONIC of the capture
    std::uint64_t sequence = 0;
    const std::uint8_t* data = nullptr;  // I420, no padding; valid until the next read
};

// One source per channel; used by that channel's capture thread only.
class FrameSource {
public:
    virtual ~FrameSource() = default;
    virtual bool open(const std::string& device, int width, int height, int fps) = 0;
    // 1 frame read, 0 time-out, -1 the camera is gone.
    virtual int read(Frame* frame, int timeoutMs) = 0;
    virtual void close() = 0;
};

// Reads the board's camera device through board_camera.h.
std::unique_ptr<FrameSource> MakeBoardCameraSource();

// Synthetic frames in real time: a moving bar on a grey ramp, the frame
// number as a row of 16 black/white 8x8 blocks at the bottom-left (bit 15
// first), optionally a road with two lane marks whose sideways offset follows
// `roadOffset` (pixels at the bottom line; called per frame with the frame
// number). `still` freezes the picture (except the frame number).
struct TestPatternOptions {
    bool still = false;
    bool road = false;
    std::function<int(std::uint64_t frame)> roadOffset;
    std::function<bool(std::uint64_t frame)> moving;  // overrides `still` when set
    std::int64_t failAfterFrames = -1;                // read() reports -1 from then on
    bool realTime = true;                             // pace frames at the rate
    bool numbered = true;                             // draw the frame number
};
std::unique_ptr<FrameSource> MakeTestPatternSource(const TestPatternOptions& options);

// The frame number written by the test pattern, read back from a decoded
// luma plane (-1 when the blocks do not read cleanly).
long ReadTestPatternNumber(const std::uint8_t* luma, int stride, int height);

// Makes the source of a channel; the engine calls it at ZVDVR_Record.
using FrameSourceFactory = std::function<std::unique_ptr<FrameSource>(int channel)>;

}  // namespace zvdvr
