// The camera sensors' control files (configuration camera0module ..
// camera3module, "/proc/video7" and "/proc/video1" by default): each
// command is one ASCII write. Every call returns 1 when the write
// succeeded, else 0 after printing why.
//
// Thread contract: main thread (start-up and the parking changes).
#pragma once

int CameraInit(int channel);                 // "1"
int CameraDeInit(int channel);               // "0"
int CameraInitSetFps(int channel, int fps);  // "1 %3d 1 "
// Field mode: 0 odd field only ("4"), 1 even field only ("5"), 2 and any
// other value odd and even interlaced ("6").
int CameraSetFrameType(int channel, int type);
int CameraParkingIn(int channel);            // "9"
int CameraParkingOut(int channel);           // "10"
