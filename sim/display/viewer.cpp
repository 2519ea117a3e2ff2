// The simulator's SDL2 window (viewer.h).
#include "viewer.h"

#include "board_root.h"
#include "camera_state.h"
#include "compositor.h"
#include "sim_display.h"
#include "sim_state.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

// The LCD is drawn at its native 480x320 times the scale, and the TV panel is drawn at a fixed
// half size.
constexpr int kLcdWidth = 480, kLcdHeight = 320;
constexpr int kTvWidth = 360, kTvHeight = 288;  // the TV output at half size
constexpr int kGap = 12, kStrip = 36;
// These are GPIO lines; each LED is drawn lit when its line is at 0.
const int kLeds[4] = {19, 20, 21, 40};

void FillRect(SDL_Renderer* renderer, int x, int y, int w, int h, std::uint32_t rgb)
{
    // For example, 0x202020 gives 0x20 for each of red, green and blue, always fully opaque.
    SDL_SetRenderDrawColor(renderer, rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF, 255);
    SDL_Rect rect {x, y, w, h};
    SDL_RenderFillRect(renderer, &rect);
}

void Toggle(int line)
{
    // Any level other than 1 is driven to 1, and a level of 1 is driven to 0.
    SimGpioDriveInput(line, SimGpioLevel(line) == 1 ? 0 : 1);
}

}  // namespace

// The scale is kept between 1 and 4, so 0 becomes 1 and 8 becomes 4.
SimViewer::SimViewer(int scale) : m_scale(std::clamp(scale, 1, 4)) {}

SimViewer::~SimViewer()
{
    stop();
}

bool SimViewer::start()
{
    m_running = true;
    m_thread = std::thread([this] { run(); });
    // This spins until run() reports either an open window (1) or a failure (-1).
    while (m_started == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (m_started < 0) {
        // On failure the thread has already returned, so stop() only joins it.
        stop();
        return false;
    }
    return true;
}

void SimViewer::stop()
{
    // Clearing the flag ends run()'s loop, and the join waits for the SDL teardown. After a join,
    // a second call, such as the one from the destructor, finds the thread not joinable.
    m_running = false;
    if (m_thread.joinable())
        m_thread.join();
}

int SimViewerPlace(int start, int size, int windowSize)
{
    // On a display 1920 wide, a window 1240 wide starts at 340; on a display 1176 wide, (1176 -
    // 1240) / 2 is negative and becomes 0.
    return start + std::max(0, (size - windowSize) / 2);
}

void SimViewer::run()
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "boardsim: no window (%s); running headless\n", SDL_GetError());
        m_started = -1;
        return;
    }
    int lcdW = kLcdWidth * m_scale, lcdH = kLcdHeight * m_scale;
    // At scale 2 the window is 960 + 12 + 360 + 12 = 1344 wide and max(640, 288) + 36 = 676 high.
    int width = lcdW + kGap + kTvWidth + kGap, height = std::max(lcdH, kTvHeight) + kStrip;
    // Centred on the first display, but never past its left or top edge: SDL
    // centres a window wider than the screen at a negative x, and with no
    // window manager to move it the LCD's left edge would be cut off.
    int x = SDL_WINDOWPOS_UNDEFINED, y = SDL_WINDOWPOS_UNDEFINED;
    SDL_Rect bounds;
    // The usable bounds are tried first, then the full bounds; if both fail, SDL chooses the
    // position.
    if (SDL_GetDisplayUsableBounds(0, &bounds) == 0 || SDL_GetDisplayBounds(0, &bounds) == 0) {
        x = SimViewerPlace(bounds.x, bounds.w, width);
        y = SimViewerPlace(bounds.y, bounds.h, height);
    }
    SDL_Window* window = SDL_CreateWindow("boardsim: LCD | TV out | LEDs 19 20 21 40 | power", x, y, width,
        height, 0);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    SDL_Texture* lcdTexture = renderer
        ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, kLcdWidth, kLcdHeight)
        : nullptr;
    // The TV texture is 720x576 so that any TV frame up to that size fits; only the frame's own
    // rectangle is updated and drawn.
    SDL_Texture* tvTexture = renderer
        ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, 720, 576)
        : nullptr;
    if (!lcdTexture || !tvTexture) {
        std::fprintf(stderr, "boardsim: no window (%s); running headless\n", SDL_GetError());
        if (renderer)
            SDL_DestroyRenderer(renderer);
        if (window)
            SDL_DestroyWindow(window);
        SDL_Quit();
        m_started = -1;
        return;
    }
    // From here on, start() returns true.
    m_started = 1;

    SimCompositor compositor;
    SimFrame frame;
    // The flag records a press that began on the LCD, so that dragging past the LCD's edge keeps
    // sending clamped touches.
    bool pressed = false;
    int shots = 0;
    while (m_running) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT || (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE)) {
                m_running = false;
            } else if (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP
                || (event.type == SDL_MOUSEMOTION && pressed)) {
                int mx = event.type == SDL_MOUSEMOTION ? event.motion.x : event.button.x;
                int my = event.type == SDL_MOUSEMOTION ? event.motion.y : event.button.y;
                bool inside = mx < lcdW && my < lcdH;
                // A press outside the LCD is ignored, but a release anywhere is passed on, so a
                // drag that ends outside still lifts the touch.
                if (event.type == SDL_MOUSEBUTTONDOWN && !inside)
                    continue;
                pressed = event.type != SDL_MOUSEBUTTONUP;
                // Window pixels become LCD pixels by dividing by the scale; at scale 2, x = 961
                // gives 480, which is clamped to 479.
                SimInjectTouch(std::clamp(mx / m_scale, 0, kLcdWidth - 1), std::clamp(my / m_scale, 0, kLcdHeight - 1),
                    pressed);
            } else if (event.type == SDL_KEYDOWN) {
                switch (event.key.keysym.sym) {
                case SDLK_a: Toggle(201); break;  // ignition
                case SDLK_d: Toggle(198); break;  // external power
                case SDLK_t: Toggle(29); break;   // TV-out cable (0 = present)
                case SDLK_m: SimCameraSetMotion(!SimCameraMotion()); break;
                case SDLK_n: SimCameraSetNight(!SimCameraNight()); break;
                case SDLK_s: {
                    // Shots are numbered from 1 within this viewer run.
                    std::string file = BoardPathNoFollow("/screenshot-" + std::to_string(++shots) + ".png");
                    std::fprintf(stderr, "boardsim: %s\n", SimScreenshot("lcd", file).text.c_str());
                    break;
                }
                default: break;
                }
            }
        }
        FillRect(renderer, 0, 0, width, height, 0x202020);
        if (compositor.compose(0, SimReadLcdInputs(), &frame)) {
            SDL_UpdateTexture(lcdTexture, nullptr, frame.pixels.data(), frame.width * 4);
            SDL_Rect to {0, 0, lcdW, lcdH};
            SDL_RenderCopy(renderer, lcdTexture, nullptr, &to);
        }
        // While the TV output is off, compose fails and the TV area keeps the background colour.
        if (compositor.compose(1, SimReadLcdInputs(), &frame)) {
            SDL_Rect from {0, 0, frame.width, frame.height};
            SDL_UpdateTexture(tvTexture, &from, frame.pixels.data(), frame.width * 4);
            // The TV is drawn 360 wide and half the frame's height; for example, a 720x480 frame
            // is shown 240 high.
            SDL_Rect to {lcdW + kGap, 0, kTvWidth, frame.height / 2};
            SDL_RenderCopy(renderer, tvTexture, &from, &to);
        }
        // The LEDs sit at x 8, 40, 72 and 104, and the power lamp sits at 168, leaving one empty
        // slot between them.
        int y = height - kStrip + 8;
        for (int i = 0; i < 4; ++i)
            FillRect(renderer, 8 + i * 32, y, 20, 20, SimGpioLevel(kLeds[i]) == 0 ? 0x30E030 : 0x404040);
        FillRect(renderer, 8 + 5 * 32, y, 20, 20, SimPowerOn() ? 0xE0C020 : 0x404040);
        SDL_RenderPresent(renderer);
        // The 33 ms delay paces both drawing and event polling at about 30 frames per second.
        SDL_Delay(33);
    }
    // Teardown happens on this thread, because this thread is the one that created the SDL
    // objects.
    SDL_DestroyTexture(lcdTexture);
    SDL_DestroyTexture(tvTexture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
}
