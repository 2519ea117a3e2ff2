// Camera control files of the channels.
//
// STAND-INS until the module lands: each call notes itself (standin.h)
// and succeeds; nothing else happens.
// Thread contract: see each caller; the stand-ins are safe from any thread.
#pragma once

int CameraParkingIn(int channel);
int CameraParkingOut(int channel);
// Camera set-up commands of a channel's control file.
int CameraInit(int channel);
int CameraDeInit(int channel);
int CameraInitSetFps(int channel, int fps);
int CameraSetFrameType(int channel, int type);
