// The recorder's link to bbui and to the board's monitor programs: the IPC
// task receives the commands of channel 0xA000 and turns them into internal
// messages for the main loop; it also watches ACC, TV-out, external power,
// the MCU's readings and the calendar (format reminder). Reports go to the
// UI channel 0xA003.
//
// Thread contract: DVRIPCStart/DVRIPCStop belong to the main thread; the
// IPC task owns the watch state; the report senders may be called from
// any thread (DVRIPCToUISendError also from signal and exit handlers, it
// opens its own handle). The task never blocks the main loop: it only
// posts to the queue, which never waits.
#pragma once

#include "dvr_message.h"
#include "zvbb_msg.h"

int DVRIPCStart(DVR_MSG_HANDLE queue);
void DVRIPCStop();
int DVRIPCToUISend(int id);
// With data of at most 256 bytes.
int DVRIPCToUISend2(int id, const void* data, int length);
int DVRIPCToUISendError(int id);
// To the recorder's own command channel.
int DVRIPCToDvrSend(int id);

int BboxAppAgingCommanderStart(DVR_MSG_HANDLE queue);
void BboxAppAgingCommanderStop();
// Posts the internal message `id` as if its source had (test tools).
void BboxAppAgingCommand(int id);

// The pieces of the IPC task, for tests that drive them one by one with
// their own clock. The queue the task posts to (set by DVRIPCStart):
void DvrIpcSetQueue(DVR_MSG_HANDLE queue);
// Checks and handles one received record: 1 when it was taken, 0 when it
// was refused (bad length, unknown id) and changed nothing.
int DvrIpcHandle(const ZVBBIpcMsg* record);
// One pass of the watches at monotonic time `nowMs`: 0 when the task must
// end (power lost, a safeguard powers the board down), else 1.
int DvrIpcWatchPass(long nowMs);
// Forgets the watch timers, the last date and the armed reminders.
void DvrIpcResetWatch();
// Reminder sounds still to come.
int DvrIpcRemindersArmed();
