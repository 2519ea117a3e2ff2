// Camera frames of the board: what the recording engine captures. On the
// board a V4L2 capture device; in the simulator a synthetic scene, a host
// V4L2 camera or a video file, chosen by the simulator's configuration.
#pragma once

#include <cstddef>
#include <cstdint>

struct BoardFrame {
    int width = 0;
    int height = 0;
    std::int64_t captureTimeNs = 0;   // CLOCK_MONOTONIC
    std::uint64_t sequence = 0;       // counts every frame the camera made
    const std::uint8_t* data = nullptr;  // I420: Y, then U, then V, no padding
    std::size_t size = 0;             // width * height * 3 / 2
};

// Opens a camera device ("/dev/video7" front, "/dev/video1" rear) for
// frames of the given size and rate. Returns a handle >= 0 or -1.
int board_camera_open(const char* device, int width, int height, int fps);
// A descriptor that becomes readable when a frame is ready (for poll).
int board_camera_fd(int camera);
// Waits up to `timeoutMs` for the next frame: 1 with `frame` filled (valid
// until the next read or close), 0 on time-out, -1 when the camera is gone.
int board_camera_read(int camera, BoardFrame* frame, int timeoutMs);
void board_camera_close(int camera);
