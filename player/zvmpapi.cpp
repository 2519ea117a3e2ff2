// The ZVMP_ calls: the handle, its records, the frame-buffer table, and the
// hand-over to the pipeline.
//
// Thread contract: the control thread calls these; the frame-buffer table is
// process-wide, written by ZVMP_Create under its lock.
#include "board.h"
#include "zv_trace.h"
#include "zvmp_priv.h"

#include <fcntl.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

// Traces from this file carry its own name, unlike MPGST_TRACE.
#define API_TRACE(level, ...) ZV_Trace(__FILE__, __LINE__, __func__, 0, level, __VA_ARGS__)

namespace {

// Device path for each output, indexed by the ZVMP_OUTPUT_ values 0..2. It is guarded by g_fbLock
// and only filled by ReadFbTable, which never clears an entry.
char g_fbTable[3][32];
std::mutex g_fbLock;

// Reads "/proc/fb": line i naming an LCD, HDMI or TV output makes
// "/dev/fb<i>" that output's device.
void ReadFbTable()
{
    // Reads at most 192 bytes and examines at most three lines. Each line is cut to 31 characters,
    // and "lcd" is checked before "hdmi" and then "tv". Example: the text "0 lcd\n1 tv\n" makes
    // "/dev/fb0" the LCD device and "/dev/fb1" the TV device. A line matching none of them leaves
    // the table as it was.
    int fd = board_open("/proc/fb", O_RDONLY);
    if (fd < 0)
        return;
    char text[3 * 64 + 1] = {};
    ssize_t got = board_read(fd, text, sizeof(text) - 1);
    board_close(fd);
    // A failed or empty read keeps the entries from any earlier call.
    if (got <= 0)
        return;
    text[got] = '\0';
    std::lock_guard<std::mutex> lock(g_fbLock);
    const char* line = text;
    // The loop stops after three lines, at an empty remainder, or at a last line without a
    // newline.
    for (int i = 0; i < 3 && *line; ++i) {
        const char* end = std::strchr(line, '\n');
        std::size_t length = end ? std::size_t(end - line) : std::strlen(line);
        char entry[32];
        std::snprintf(entry, sizeof(entry), "%.*s", int(std::min<std::size_t>(length, 31)), line);
        char device[32];
        std::snprintf(device, sizeof(device), "/dev/fb%d", i);
        if (std::strstr(entry, "lcd") || std::strstr(entry, "LCD")) {
            std::snprintf(g_fbTable[ZVMP_OUTPUT_LCD], 32, "%s", device);
            API_TRACE(2, "fb device [%d] lcd  : %s", i, device);
        } else if (std::strstr(entry, "hdmi") || std::strstr(entry, "HDMI")) {
            std::snprintf(g_fbTable[ZVMP_OUTPUT_HDMI], 32, "%s", device);
            API_TRACE(2, "fb device [%d] hdmi : %s", i, device);
        } else if (std::strstr(entry, "tv") || std::strstr(entry, "TV")) {
            std::snprintf(g_fbTable[ZVMP_OUTPUT_TV], 32, "%s", device);
            API_TRACE(2, "fb device [%d] tv   : %s", i, device);
        }
        if (!end)
            break;
        line = end + 1;
    }
}

// Every ZVMP_ call checks the handle first; a null handle is traced at error level and rejected.
bool Valid(ZVMP_HANDLE handle)
{
    if (!handle)
        API_TRACE(1, "invalid pMP(0x%08x)", 0u);
    return handle != nullptr;
}

}  // namespace

// An output outside 0..2 gets an empty string instead of indexing the table.
const char* ZVMP_FbDevice(int output)
{
    if (output < 0 || output > 2)
        return "";
    std::lock_guard<std::mutex> lock(g_fbLock);
    return g_fbTable[output];
}

// With nothrow new, a failed allocation returns null instead of throwing. The pipeline state is
// initialised before the callback is stored, and every Create reads the frame-buffer table again.
ZVMP_HANDLE ZVMP_Create(ZVMPCallback callback)
{
    API_TRACE(2, "zvmp library [%s %s]", __DATE__, __TIME__);
    ZVMPContext* handle = new (std::nothrow) ZVMPContext();
    if (!handle) {
        API_TRACE(1, "pMP allocation failed size(%d)", int(sizeof(ZVMPContext)));
        return nullptr;
    }
    ZVMPGst_Init(handle);
    handle->callback = callback;
    ReadFbTable();
    API_TRACE(2, "ZVMP_Create success");
    return handle;
}

// Stop runs before delete, so the pipeline is torn down while the handle still exists.
void ZVMP_Destroy(ZVMP_HANDLE handle)
{
    if (!Valid(handle))
        return;
    // A handle destroyed while playing takes its pipeline with it.
    ZVMPGst_Stop(handle);
    delete handle;
}

// Copies the whole parameter block, then forces a terminator at the end of path so later uses of
// the copy stay within the array.
int ZVMP_SetMedia(ZVMP_HANDLE handle, const ZVMPMediaParam* media)
{
    if (!Valid(handle))
        return 0;
    if (!media) {
        API_TRACE(1, "no media param (%p)", static_cast<const void*>(media));
        return 0;
    }
    handle->media = *media;
    handle->media.path[sizeof(handle->media.path) - 1] = '\0';
    handle->pushMode = media->pushMode;
    API_TRACE(2, "push mode (%d)", handle->pushMode);
    return 1;
}

int ZVMP_SetMediaInfo(ZVMP_HANDLE handle, const ZVMPMediaInfo* info)
{
    if (!Valid(handle) || !info)
        return 0;
    handle->info = *info;
    return 1;
}

// Writes back into the caller's struct: the device path is filled in, and each window width is
// rounded up to a multiple of 16. For example, 100 becomes 112 and 0 stays 0. A device outside
// 0..2 is looked up as the LCD.
int ZVMP_SetDisplay(ZVMP_HANDLE handle, ZVMPDisplayParam* display)
{
    if (!Valid(handle))
        return 0;
    if (!display) {
        API_TRACE(1, "no disp param (%p)", static_cast<const void*>(display));
        return 0;
    }
    int device = display->device >= 0 && display->device <= 2 ? display->device : ZVMP_OUTPUT_LCD;
    std::snprintf(display->fbDevice, sizeof(display->fbDevice), "%s", ZVMP_FbDevice(device));
    for (ZVMPWindow& w : display->window)
        w.width = std::uint16_t((w.width + 15) & ~15);
    // The pipeline gets the new display before handle->display is replaced, so during this call
    // the handle still holds the previous one.
    ZVMPGst_SetDisplay(handle, display);
    handle->display = *display;
    API_TRACE(2, "device (%d), name (%s)", display->device, display->fbDevice);
    return 1;
}

int ZVMP_Play(ZVMP_HANDLE handle)
{
    if (!Valid(handle))
        return 0;
    API_TRACE(2, "%s, vtrack (0x%02X) pushmode(%d)", handle->media.path, handle->media.vtrack, handle->pushMode);
    if (!ZVMPGst_Play(handle)) {
        API_TRACE(1, "error");
        return 0;
    }
    return 1;
}

namespace {

// Shared body for the calls that need only the handle: validate, forward, and map failure to 0
// with a trace.
int Forward(ZVMP_HANDLE handle, int (*call)(ZVMPContext*))
{
    if (!Valid(handle))
        return 0;
    if (!call(handle)) {
        API_TRACE(1, "error");
        return 0;
    }
    return 1;
}

}  // namespace

int ZVMP_Stop(ZVMP_HANDLE handle)
{
    return Forward(handle, ZVMPGst_Stop);
}

int ZVMP_Pause(ZVMP_HANDLE handle)
{
    return Forward(handle, ZVMPGst_Pause);
}

int ZVMP_Resume(ZVMP_HANDLE handle)
{
    return Forward(handle, ZVMPGst_Resume);
}

// Seek, FF and Rewind follow Forward's pattern but carry extra arguments.
int ZVMP_Seek(ZVMP_HANDLE handle, int mode, int value)
{
    if (!Valid(handle))
        return 0;
    if (!ZVMPGst_Seek(handle, mode, value)) {
        API_TRACE(1, "error");
        return 0;
    }
    return 1;
}

int ZVMP_FF(ZVMP_HANDLE handle, int on)
{
    if (!Valid(handle))
        return 0;
    if (!ZVMPGst_FF(handle, on)) {
        API_TRACE(1, "error");
        return 0;
    }
    return 1;
}

int ZVMP_Rewind(ZVMP_HANDLE handle, int on)
{
    if (!Valid(handle))
        return 0;
    if (!ZVMPGst_Rewind(handle, on)) {
        API_TRACE(1, "error");
        return 0;
    }
    return 1;
}

int ZVMP_GetStreamLen(ZVMP_HANDLE handle, int* ms)
{
    if (!Valid(handle) || !ms)
        return 0;
    if (!ZVMPGst_GetStreamLen(handle, ms)) {
        API_TRACE(1, "ZVMP_GetStreamLen error");
        return 0;
    }
    return 1;
}

int ZVMP_GetStreamPos(ZVMP_HANDLE handle, int* ms)
{
    if (!Valid(handle) || !ms)
        return 0;
    if (!ZVMPGst_GetStreamPos(handle, ms)) {
        API_TRACE(1, "ZVMP_GetStreamPos error");
        return 0;
    }
    return 1;
}

int ZVMP_RequestFrameData(ZVMP_HANDLE handle, ZVMPFrameRequestParam* request)
{
    if (!Valid(handle) || !request)
        return 0;
    if (!ZVMPGst_RequestFrameData(handle, request)) {
        API_TRACE(1, "ZVMP_RequestFrameData error");
        return 0;
    }
    return 1;
}

// This call's own checks answer -1. Otherwise the pipeline's result is returned as is: -1 is
// traced as a failure and -2 as a retry at level 3.
int ZVMP_PushData(ZVMP_HANDLE handle, const ZVMPPushData* data)
{
    if (!Valid(handle))
        return -1;
    if (!handle->pushMode) {
        API_TRACE(1, "current state is not push mode");
        return -1;
    }
    if (!data) {
        API_TRACE(1, "invalid data");
        return -1;
    }
    int result = ZVMPGst_PushData(handle, data);
    if (result == -1)
        API_TRACE(1, "ZVMPGst_PushData failed");
    else if (result == -2)
        API_TRACE(3, "ZVMPGst_PushData retry");
    return result;
}
