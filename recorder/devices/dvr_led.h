// The four status LEDs: LED 0 recording, LED 1 GPS, LEDs 2 and 3 the
// security light. Each is a GPIO line lit at 0; a task toggles the
// blinking ones.
//
// Thread contract: DVRModeLED is called by the main thread (and the
// engine's completion hook); the LED task toggles the lines. The per-LED
// state is guarded by one lock; DVRInitLED/DVRDeInitLED belong to the
// main thread.
#pragma once

enum { DVR_LED_COUNT = 4 };

int DVRInitLED();
void DVRDeInitLED();
// Applies one of the patterns 0..11; 1.
int DVRModeLED(int pattern);

// What one LED does now (tests, the simulator's log).
struct DvrLedInfo {
    int blinking;     // 1 while the task toggles it
    int level;        // the line level last driven (0 = lit)
    int duration[2];  // ms lit, ms dark while blinking
};
void DvrLedGet(int led, DvrLedInfo* info);

// The pieces of DVRInitLED, for tests that drive the clock themselves:
// request the lines (1/0) without starting the task, and one pass of the
// task at `nowMs`.
int DvrLedOpenLines();
void DvrLedTick(long nowMs);
