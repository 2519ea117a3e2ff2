// Reaction of the recorder to process signals: interrupt and terminate end
// the daemon through its main loop; abort and segmentation faults restart
// the board (stand-alone) or report the error to bbui.
//
// Thread contract: register and unregister from the main thread. The
// handlers only write the text, the bounded last-error text and wake a
// helper thread, which posts DVR_SIGNAL to the queue; a handler never takes
// the queue's lock itself.
#pragma once

#include "dvr_message.h"

void SignalRegister(DVR_MSG_HANDLE queue);
void SignalUnRegister();
