// STAND-INS of the storage manager (see dvr_fileman.h).
#include "dvr_fileman.h"

#include "standin.h"

int FileManageStart(DVR_MSG_HANDLE, FileManInfo* info, int asynchronous)
{
    if (!info)
        return static_cast<int>(standin::Call("FileManageStart", 1, "(null) %d", asynchronous));
    return static_cast<int>(standin::Call("FileManageStart", 1, "%s %d/%d/%d ch=%d %s %llu %d async=%d",
        info->root ? info->root : "(null)", info->ratio ? info->ratio[0] : -1, info->ratio ? info->ratio[1] : -1,
        info->ratio ? info->ratio[2] : -1, info->channels, info->backupPath ? info->backupPath : "(null)",
        static_cast<unsigned long long>(info->backupLimit), info->backupFilesPerFolder, asynchronous));
}

int FileManageGetStatusofAsyncStart()
{
    return static_cast<int>(standin::Call("FileManageGetStatusofAsyncStart", 1));
}

void FileManageStop()
{
    standin::Call("FileManageStop", 0);
}
