// The recording engine's own calls that the core makes directly (not
// through the wrappers of dvr.h).
//
// STAND-IN: replaced by the engine library's header and library when it
// lands; until then each call notes itself (standin.h) and succeeds.
// Thread contract: main thread, except the streaming calls of the IPC task.
#pragma once

#include "zvdvr.h"
