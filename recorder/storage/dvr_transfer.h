// Sub-recording transfer: the engine's low-resolution second recording is
// shipped, file by file, to the host at the other end of the board's link
// (TCP port 2222) and deleted once sent.
//
// Thread contract: start and stop run in the main thread; the transfer
// thread is the only consumer of the transfer queue; DVRTransferQueueFile
// may be called from any thread (the engine's completion callback), and
// the queue handle is guarded by a lock against a concurrent stop.
#pragma once

enum {
    DVR_TRANSFER_PORT = 2222,
    DVR_TRANSFER_HEADER_SIZE = 256,
    DVR_TRANSFER_CHUNK = 409600,
    DVR_TRANSFER_MSG_SIZE = 260,  // path (256, NUL-padded) + int32 size
};

int DVRTransferStart();
void DVRTransferStop();
// Sends one file to the host: 0 on success, -1 on failure.
int DVRTransfertoHost(const char* path, int size);
// Puts a finished sub-recording on the transfer queue: 1, or 0 when the
// transfer is not running or the queue is full.
int DVRTransferQueueFile(const char* path, int size);
