// Reports to the UI on a freshly opened channel (real), and STAND-INS of the
// IPC task (see dvr_ipc.h).
#include "dvr_ipc.h"

#include "standin.h"
#include "zvbbipc.h"

#include <cstdio>
#include <cstring>

int DVRIPCStart(DVR_MSG_HANDLE)
{
    return static_cast<int>(standin::Call("DVRIPCStart", 1));
}

void DVRIPCStop()
{
    standin::Call("DVRIPCStop", 0);
}

int DVRIPCToUISend(int id)
{
    return static_cast<int>(standin::Call("DVRIPCToUISend", 1, "0x%X", static_cast<unsigned>(id)));
}

int DVRIPCToUISend2(int id, const void*, int length)
{
    return static_cast<int>(standin::Call("DVRIPCToUISend2", 1, "0x%X %d", static_cast<unsigned>(id), length));
}

int DVRIPCToUISendError(int id)
{
    ZVBBIpcHandle handle = ZVBBIpcCreate(ZVBB_KEY_UI);
    if (!handle) {
        std::printf("DVRIPCSend failed!! (%X)\n", static_cast<unsigned>(id));
        return 0;
    }
    ZVBBIpcMsg record;
    std::memset(&record, 0, sizeof record);
    record.id = id;
    record.length = 0;
    int sent = ZVBBIpcSend(handle, &record, 0);
    if (!sent)
        std::printf("DVRIPCSend failed!! (%X)\n", static_cast<unsigned>(id));
    ZVBBIpcDestroy(handle);
    return sent ? 1 : 0;
}

int BboxAppAgingCommanderStart(DVR_MSG_HANDLE)
{
    return static_cast<int>(standin::Call("BboxAppAgingCommanderStart", 1));
}

void BboxAppAgingCommanderStop()
{
    standin::Call("BboxAppAgingCommanderStop", 0);
}
