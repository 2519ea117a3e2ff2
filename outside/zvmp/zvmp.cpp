// zvmp: the player program. Started by the UI as "zvmp ipc", it takes the
// player commands on channel 0xA004, drives libzvmp, and answers on the UI
// event channel 0xA003: the library's reports (playing, stopped, end of
// stream, track count, frame request done), the stream length and position,
// "command failed" with the failed command's id, and "program ended" when
// it quits.
//
// Thread contract: the main thread reads commands and calls the library;
// the library's callback (GStreamer threads and the main thread) only sends
// on the report channel, which any thread may use.
#include "board.h"
#include "board_fb.h"
#include "zvbb_msg.h"
#include "zvbbipc.h"
#include "zvmp.h"

#include <fcntl.h>
#include <linux/fb.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <initializer_list>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

volatile sig_atomic_t g_stop = 0;
ZVBBIpcHandle g_reports = 0;

void OnSignal(int) { g_stop = 1; }

void Report(int id, const void* data, int size)
{
    ZVBBIpcMsg message {};
    message.id = id;
    message.length = size > 0 ? std::min(size, int(ZVBB_MSG_DATA_MAX)) : 0;
    if (data && message.length > 0)
        std::memcpy(message.data, data, std::size_t(message.length));
    if (!ZVBBIpcSend(g_reports, &message, 0))
        std::fprintf(stderr, "zvmp: cannot report %04x\n", id);
}

void ReportInt(int id, int value)
{
    Report(id, &value, sizeof(value));
}

void OnPlayerEvent(int id, void* data, int size)
{
    switch (id) {
    case ZVMP_MSG_PLAYING:
    case ZVMP_MSG_STOPPED:
    case ZVMP_MSG_EOS:
    case ZVMP_MSG_TRACK_COUNT:
    case ZVMP_MSG_FRAME_DONE:
        Report(id, data, size);
        break;
    default:
        break;
    }
}

int ReadInt(const ZVBBIpcMsg& message, int index)
{
    std::int32_t value;
    std::memcpy(&value, message.data + index * 4, 4);
    return value;
}

// A recording to play must be a regular file on the board.
bool PlayableFile(const char* path)
{
    struct stat info {};
    if (!path[0] || board_stat(path, &info) != 0) {
        std::fprintf(stderr, "zvmp: no such file: %s\n", path);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        std::fprintf(stderr, "zvmp: not a file: %s\n", path);
        return false;
    }
    return true;
}

class Player {
public:
    explicit Player(ZVMP_HANDLE mp) : m_mp(mp) {}

    // Runs one command; false when it failed.
    bool Run(const ZVBBIpcMsg& message)
    {
        int length = message.length;
        switch (message.id) {
        case ZVMP_CMD_PLAY: {
            if (length < int(sizeof(ZVMPMediaParam) + sizeof(ZVMPDisplayParam)))
                return false;
            ZVMPMediaParam media;
            ZVMPDisplayParam display;
            std::memcpy(&media, message.data, sizeof(media));
            std::memcpy(&display, message.data + sizeof(media), sizeof(display));
            media.path[sizeof(media.path) - 1] = '\0';
            // Push data never comes over the channel.
            if (media.pushMode || !PlayableFile(media.path))
                return false;
            if (m_playing)
                ZVMP_Stop(m_mp);
            m_playing = false;
            if (!ZVMP_SetDisplay(m_mp, &display) || !ZVMP_SetMedia(m_mp, &media) || !ZVMP_Play(m_mp)) {
                ZVMP_Stop(m_mp);
                return false;
            }
            m_playing = true;
            return true;
        }
        case ZVMP_CMD_STOP:
            m_playing = false;
            return ZVMP_Stop(m_mp) == 1;
        case ZVMP_CMD_PAUSE:
            return ZVMP_Pause(m_mp) == 1;
        case ZVMP_CMD_RESUME:
            return ZVMP_Resume(m_mp) == 1;
        case ZVMP_CMD_SEEK:
            return length >= 8 && ZVMP_Seek(m_mp, ReadInt(message, 0), ReadInt(message, 1)) == 1;
        // Fast forward and rewind: an optional int, 0 ends them (default 1).
        case ZVMP_CMD_FF:
            return ZVMP_FF(m_mp, length >= 4 ? ReadInt(message, 0) : 1) == 1;
        case ZVMP_CMD_REWIND:
            return ZVMP_Rewind(m_mp, length >= 4 ? ReadInt(message, 0) : 1) == 1;
        case ZVMP_CMD_DISPLAY: {
            if (length < int(sizeof(ZVMPDisplayParam)))
                return false;
            ZVMPDisplayParam display;
            std::memcpy(&display, message.data, sizeof(display));
            return ZVMP_SetDisplay(m_mp, &display) == 1;
        }
        case ZVMP_CMD_GET_LENGTH:
        case ZVMP_CMD_GET_POSITION: {
            bool lengthAsked = message.id == ZVMP_CMD_GET_LENGTH;
            int ms = 0;
            if (!(lengthAsked ? ZVMP_GetStreamLen(m_mp, &ms) : ZVMP_GetStreamPos(m_mp, &ms)))
                return false;
            ReportInt(lengthAsked ? ZVMP_MSG_STREAM_LENGTH : ZVMP_MSG_STREAM_POSITION, ms);
            return true;
        }
        case ZVMP_CMD_FRAME_REQUEST: {
            if (length < int(sizeof(ZVMPFrameRequestParam)))
                return false;
            ZVMPFrameRequestParam request;
            std::memcpy(&request, message.data, sizeof(request));
            return ZVMP_RequestFrameData(m_mp, &request) == 1;
        }
        default:
            std::fprintf(stderr, "zvmp: unknown command %04x\n", unsigned(message.id));
            return false;
        }
    }

private:
    ZVMP_HANDLE m_mp;
    bool m_playing = false;
};

}  // namespace

namespace {

std::atomic<bool> g_ended{false};

void OnPlayEvent(int id, void*, int)
{
    if (id == ZVMP_MSG_EOS)
        g_ended = true;
}

// A JPEG picture (a captured still): its stream has no end to report.
bool StillPicture(const char* path)
{
    int fd = board_open(path, O_RDONLY);
    if (fd < 0)
        return false;
    unsigned char magic[3] = {};
    bool jpeg = board_read(fd, magic, sizeof magic) == 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF;
    board_close(fd);
    return jpeg;
}

// Clears the LCD's graphics plane (above the video planes) to the key
// colour and switches the key on, so the picture shows through: with no UI
// running, nothing else keeps the plane transparent.
void ClearGraphicsPlane()
{
    const char* lcd = ZVMP_FbDevice(0);
    int fd = board_open(*lcd ? lcd : "/dev/fb0", O_RDWR);
    if (fd < 0) {
        std::fprintf(stderr, "zvmp: cannot open the LCD's graphics plane; the picture may stay hidden\n");
        return;
    }
    ZvFbChromaKey key;
    fb_var_screeninfo var {};
    if (board_ioctl(fd, ZVFB_SET_CHROMAKEY, &key) < 0 || board_ioctl(fd, ZVFB_GET_VSCREENINFO, &var) < 0
        || var.bits_per_pixel != 16) {
        std::fprintf(stderr, "zvmp: the LCD's graphics plane cannot be made transparent\n");
        board_close(fd);
        return;
    }
    size_t pixels = size_t(var.xres) * var.yres;
    void* plane = board_mmap(nullptr, pixels * 2, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (plane != MAP_FAILED) {
        std::fill_n(static_cast<std::uint16_t*>(plane), pixels, std::uint16_t(ZVFB_KEY_COLOUR));
        board_munmap(plane, pixels * 2);
    }
    board_close(fd);
}

// How long "zvmp play" shows a still picture before it ends.
constexpr int kStillShowMs = 3000;

// "zvmp play PATH [MASK]": plays one file on the LCD to its end, for
// looking at a recording on the board without the UI; a still picture is
// shown for three seconds.
int PlayOnce(const char* path, unsigned mask)
{
    if (!PlayableFile(path))
        return 1;
    const bool still = StillPicture(path);
    ZVMP_HANDLE mp = ZVMP_Create(OnPlayEvent);
    if (!mp)
        return 1;
    ClearGraphicsPlane();
    ZVMPDisplayParam display {};
    display.window[0] = ZVMPWindow {0, 0, 480, 320, 1, 0, 1};
    display.window[1] = ZVMPWindow {240, 0, 240, 160, (mask & 3) == 3 ? 1 : 0, 0, 2};
    ZVMPMediaParam media {};
    std::snprintf(media.path, sizeof(media.path), "%s", path);
    media.vtrack = mask;
    int status = 1;
    if (ZVMP_SetDisplay(mp, &display) && ZVMP_SetMedia(mp, &media) && ZVMP_Play(mp)) {
        for (int waited = 0; !g_ended && !g_stop && !(still && waited >= kStillShowMs); waited += 50)
            usleep(50 * 1000);
        status = 0;
    }
    ZVMP_Stop(mp);
    ZVMP_Destroy(mp);
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    bool play = argc >= 3 && std::strcmp(argv[1], "play") == 0;
    if (!play && (argc < 2 || std::strcmp(argv[1], "ipc") != 0)) {
        std::fprintf(stderr, "usage: zvmp ipc | zvmp play PATH [TRACK-MASK]\n");
        return 2;
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    for (int signal : {SIGTERM, SIGINT, SIGQUIT})
        sigaction(signal, &action, nullptr);
    if (play)
        return PlayOnce(argv[2], argc >= 4 ? unsigned(std::strtoul(argv[3], nullptr, 0)) : 1u);

    g_reports = ZVBBIpcCreate(ZVBB_KEY_UI);
    ZVBBIpcHandle commands = ZVBBIpcCreate(ZVBB_KEY_PLAYER);
    if (!g_reports || !commands) {
        std::fprintf(stderr, "zvmp: cannot open the player channels\n");
        return 1;
    }
    ZVMP_HANDLE mp = ZVMP_Create(OnPlayerEvent);
    if (!mp) {
        Report(ZVMP_MSG_PROGRAM_ENDED, nullptr, 0);
        return 1;
    }
    Player player(mp);
    while (!g_stop) {
        ZVBBIpcMsg message {};
        if (!ZVBBIpcRecv(commands, &message, 100))
            continue;
        if (message.id == ZVMP_CMD_QUIT)
            break;
        if (!player.Run(message))
            ReportInt(ZVMP_MSG_CMD_FAILED, message.id);
    }
    ZVMP_Stop(mp);
    ZVMP_Destroy(mp);
    Report(ZVMP_MSG_PROGRAM_ENDED, nullptr, 0);
    ZVBBIpcDestroy(commands);
    ZVBBIpcDestroy(g_reports);
    return 0;
}

// GLib allocates a block in its library constructor and never frees it;
// LeakSanitizer (sanitizer builds only) is told so.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libglib-2.0.so\n";
}
