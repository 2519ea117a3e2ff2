// The G-sensor task: reads the accelerometer every 50 ms, writes each
// reading to the recording's data track and posts impacts (DVR_EVENT) and
// requests to enter or leave parking mode (DVR_GSENSOR_MOVEMENT_IN/OUT) to
// the main loop. The main loop restarts it at every change between normal
// and parking mode, so each run works with one mode's thresholds.
//
// Thread contract: start and stop from the main thread; the task is one
// thread that owns the driver and its detector. It reads the recorder's
// mode and sub-status without a lock (word reads).
#pragma once

#include "dvr_message.h"
#include "gsensor_detect.h"

int GSensorManageStart(DVR_MSG_HANDLE queue);
void GSensorManageStop();
// The three trigger levels of the current mode and settings.
void GetTriggerLevel(int level[3]);

// One run of the task, driven cycle by cycle (the task itself, and tests
// with an injected clock and driver).
struct GSensorRun {
    DVR_MSG_HANDLE queue = nullptr;
    int fd = -1;
    GSensorDetector detector;
    int failures = 0;
};
// Task start after the device is open: initialises the chip, prints the
// levels and starts the detector at `now`.
void GSensorRunBegin(GSensorRun* run, long now);
// One 50 ms cycle at `now`.
void GSensorRunCycle(GSensorRun* run, long now);
