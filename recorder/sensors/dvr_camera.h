// Camera control files of the channels.
//
// STAND-INS until the module lands: each call notes itself (standin.h)
// and succeeds; nothing else happens.
// Thread contract: see each caller; the stand-ins are safe from any thread.
#pragma once

int CameraParkingIn(int channel);
int CameraParkingOut(int channel);
