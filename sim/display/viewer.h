// The simulator's window (SDL2): the LCD (scaled), the TV output when it
// is on, the four LEDs (GPIO 19, 20, 21, 40, lit at 0) and the power lamp.
// Mouse on the LCD becomes touch input; keys: a ACC, d external power,
// t TV-out cable, m motion, n night, s screenshot, Esc closes the window.
//
// Thread contract: start/stop from one thread; the window runs on a thread
// of its own and is the only user of SDL in the process.
#pragma once

#include <atomic>
#include <thread>

// Where the window starts along one axis of a display that spans
// [start, start + size): centred, or at the display's start when the
// window is larger.
int SimViewerPlace(int start, int size, int windowSize);

class SimViewer {
public:
    explicit SimViewer(int scale);
    ~SimViewer();
    bool start();  // false when no window can be opened
    void stop();

private:
    void run();

    int m_scale;
    std::thread m_thread;
    std::atomic<bool> m_running {false};
    std::atomic<int> m_started {0};  // 0 waiting, 1 open, -1 failed
};
