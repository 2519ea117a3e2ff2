// Sub-recording transfer to the host.
//
// STAND-INS until the storage manager lands (standin.h).
// Thread contract: main thread.
#pragma once

int DVRTransferStart();
void DVRTransferStop();
