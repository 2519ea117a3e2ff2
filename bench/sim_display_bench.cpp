// Figures of the simulated display and cameras: composing a full LCD frame
// (one video window under the graphics plane; goal under 2 ms) and
// rendering camera frames (1080p20 and 480p30 must leave room for the
// encoder on two cores).
#include "board_video_plane.h"
#include "compositor.h"
#include "display_shared.h"
#include "scene.h"
#include "temp_board.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Times only the composing: the graphics plane, scene frame and video window are set up once
// before the loop, so each iteration redoes the same composition.
void ComposeLcdFrame(benchmark::State& state)
{
    zvtest::TempBoardRoot root;
    SimDisplayForget();
    std::uint16_t* graphics = SimGraphicsPlane(0);
    // Of every 40 rows, rows 0 to 31 get the first value and rows 32 to 39 the second.
    for (int i = 0; i < 480 * 320; ++i)
        graphics[i] = (i / 480) % 40 < 32 ? 0xF4F9 : 0xFFFF;  // mostly transparent, some text rows
    // I420 layout: a 1920 x 1080 luma plane followed by two quarter-size chroma planes, 3,110,400
    // bytes in all.
    std::vector<std::uint8_t> frame(1920 * 1080 * 3 / 2);
    SimScene scene;
    scene.render(SimSceneState(), 1920, 1080, frame.data());
    int plane = board_vplane_open(BOARD_OUTPUT_LCD, 0);
    board_vplane_set_window(plane, 0, 0, 480, 320, true);
    // U starts right after luma (offset 2,073,600) and V a quarter plane later (offset 2,592,000).
    board_vplane_put_i420(plane, frame.data(), frame.data() + 1920 * 1080, frame.data() + 1920 * 1080 * 5 / 4,
        1920, 1080, 1920, 960);
    SimCompositor compositor;
    SimFrame out;
    for (auto _ : state) {
        compositor.compose(0, SimLcdInputs(), &out);
        benchmark::DoNotOptimize(out.pixels.data());
    }
    board_vplane_close(plane);
    SimDisplayForget();
}
BENCHMARK(ComposeLcdFrame)->Unit(benchmark::kMillisecond);

// Times the upload of a flat frame into the LCD window alone, with nothing composed.
void PutPreviewFrame(benchmark::State& state)
{
    zvtest::TempBoardRoot root;
    SimDisplayForget();
    std::vector<std::uint8_t> frame(1920 * 1080 * 3 / 2, 100);
    int plane = board_vplane_open(BOARD_OUTPUT_LCD, 0);
    board_vplane_set_window(plane, 0, 0, 480, 320, true);
    for (auto _ : state)
        board_vplane_put_i420(plane, frame.data(), frame.data() + 1920 * 1080, frame.data() + 1920 * 1080 * 5 / 4,
            1920, 1080, 1920, 960);
    board_vplane_close(plane);
    SimDisplayForget();
}
BENCHMARK(PutPreviewFrame)->Unit(benchmark::kMillisecond);

void RenderCameraFrame(benchmark::State& state)
{
    int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    std::vector<std::uint8_t> frame(std::size_t(width) * height * 3 / 2);
    SimScene scene;
    SimSceneState s;
    s.motion = true;
    for (auto _ : state) {
        // Each frame advances scene time by 50 ms, 20 frames per second, and with motion on no two
        // frames are alike.
        s.timeNs += 50000000;
        ++s.sequence;
        scene.render(s, width, height, frame.data());
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(RenderCameraFrame)->Args({1920, 1080})->Args({640, 480})->Unit(benchmark::kMillisecond);

}  // namespace
