// Storage manager: the inventory of recordings on the card, quotas and
// recycling.
//
// STAND-INS until the storage manager lands: each call notes itself
// (standin.h) and succeeds.
// Thread contract: start, stop and the status query run in the main thread.
#pragma once

#include "dvr_message.h"

#include <cstdint>

struct FileManInfo {
    const char* root;              // "/mnt/mmc"
    const int* ratio;              // seven percentages: NORMAL, EVENT, PARK, ...
    int channels;
    const char* backupPath;
    std::uint64_t backupLimit;     // bytes
    int backupFilesPerFolder;      // 30
};

int FileManageStart(DVR_MSG_HANDLE queue, FileManInfo* info, int asynchronous);
int FileManageGetStatusofAsyncStart();
void FileManageStop();
