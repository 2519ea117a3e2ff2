// The motion task: turns the engine's motion callbacks and the external
// camera module's motion input into requests to start and stop a parking
// recording (DVR_PARK_START / DVR_PARK_STOP) for the main loop, keeping
// each parking recording running for at least its minimum time.
//
// Thread contract: the callbacks may be called from any thread (the
// engine's capture threads, the button task) and only post to the task's
// own queue; the task alone owns MDRecStart. Start, stop and
// DvrMotionTimeClear are called from the main thread.
#pragma once

#include "dvr_message.h"

int DvrMotionTaskStart(DVR_MSG_HANDLE queue);
void DvrMotionTaskStop();
// Forgets the running parking recording (the main loop, when one ends or
// parking mode starts).
void DvrMotionTimeClear();
int DVRParkingcheckStart();

// Engine callbacks (motion detected / no motion) and the external camera
// module's motion notice (button task).
int DvrMotionDetected(void);
int DvrNoMotion(void);
int DvrORBMotionDetected(void);

// Internal message ids of the task's queue.
enum { MOTION_SEEN = 1, MOTION_NONE = 2, MOTION_ORB = 4, MOTION_STOP = 5 };

// The decision of one internal message at `now` (the task, and tests with
// an injected clock): posts to `mainQueue` as the rules say.
void DvrMotionHandle(int id, long now, DVR_MSG_HANDLE mainQueue);
