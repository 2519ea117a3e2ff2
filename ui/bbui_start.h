// How bbui brings its devices up and takes them down: one table of steps,
// run forwards at start-up and backwards by the quit handler, so the two
// orders cannot drift apart. main (main.cpp) calls these in its own order
// around the display, the theme and the screens.
//
// Thread contract: the main thread; the quit handler runs at process exit.
#pragma once

struct BbuiStep {
    const char* name;
    int (*start)();
    int (*stop)();
};

// The device steps in start-up order: audio, GPIO, MCU, LCD, keypad,
// touch (with the LCD-off time-out), GPS power, log client, watch thread.
const BbuiStep* BbuiSteps(int* count);

// Microphone mute from `voiceRecording` and speaker volume from
// `speakerVolume` x 20 %, as at start and after every card insertion.
void BbuiApplyAudioSettings();

// Runs every step's start, in order.
void BbuiStartDevices();
// The quit handler: every step's stop in reverse order, then the settings
// store, then the file systems are flushed. Runs once.
void BbuiQuit();
// The fatal path: the MCU resets the CPU; should it not, the board is
// rebooted; the process ends with status 1.
[[noreturn]] void BbuiErrorHandler();

// Tests see each step as it runs (`starting` false for the quit).
void BbuiSetStepObserver(void (*observer)(const char* name, bool starting));
