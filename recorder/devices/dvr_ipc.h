// The recorder's link to bbui: the IPC task (commands on 0xA000) and the
// reports to the UI channel 0xA003.
//
// DVRIPCToUISendError is real: it opens 0xA003 anew for each report, so the
// exit handler and the signal handlers can use it whether or not the IPC
// task runs. Everything else here is a STAND-IN until the IPC task lands:
// each call notes itself (standin.h) and succeeds; nothing is sent.
// Thread contract: any thread.
#pragma once

#include "dvr_message.h"

int DVRIPCStart(DVR_MSG_HANDLE queue);
void DVRIPCStop();
int DVRIPCToUISend(int id);
int DVRIPCToUISend2(int id, const void* data, int length);
int DVRIPCToUISendError(int id);
int BboxAppAgingCommanderStart(DVR_MSG_HANDLE queue);
void BboxAppAgingCommanderStop();
