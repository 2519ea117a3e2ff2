// The GPS task: the serial port, the receiver's power line, the 1 s wait
// loop, and the reader's notices, records and clock settings.
#include "dvr_task.h"
#include "dvr_gps.h"

#include "app_blackbox.h"
#include "board.h"
#include "dvr_rtc.h"
#include "dvr_time.h"
#include "gps_nmea.h"
#include "hvbbsetup.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#ifndef ZV_FIRMWARE_BUILD_TIME
#define ZV_FIRMWARE_BUILD_TIME 0
#endif

namespace {

const char* const kPort = "/dev/ttyAMA1";
constexpr int kGpsPower = 106;
// Stream number handed to BboxAppWriteDataStream for each RMC record; kReadSize caps one read from
// the port.
constexpr int kDataGps = 3;
constexpr int kReadSize = 128;

// The task polls g_GpsRun once per loop; g_queue is the main loop's queue, loaded at each notice
// so a later start can swap it, and cleared by the task when it ends.
std::atomic<bool> g_GpsRun{false};
std::atomic<DVR_MSG_HANDLE> g_queue{nullptr};
pthread_t g_task;
bool g_taskExists = false;

// The board's tasks ran on 16 KiB stacks; DvrTaskStart gives a PC build
// (and the sanitizers) the room printf and static TLS need.
constexpr int kStack = 16 * 1024;

void SetFlags(bool exist, bool fix)
{
    if (g_pBbAppInst) {
        g_pBbAppInst->gpsExist = exist ? 1 : 0;
        g_pBbAppInst->gpsFix = fix ? 1 : 0;
    }
}

// Reader callbacks; `reader` must be set before begin(), since notice() reads the reader's flags
// through it.
class TaskSink : public GpsSink {
public:
    const GpsReader* reader = nullptr;

    void notice(int id) override
    {
        // The flags change only with a notice: the status record says what
        // the notice says before the main loop hears of it.
        SetFlags(reader->exist(), reader->fix());
        DvrMsg message{id, nullptr, 0};
        DVRMessageSend(g_queue.load(), &message);
    }
    void record(const char* sentence, int length) override
    {
        BboxAppWriteDataStream(kDataGps, sentence, length);
    }
    // True only when the RTC write succeeds and the following read call returns nonzero; a failed
    // write skips the read.
    bool setClock(time_t time) override
    {
        return DVRSetRtcTime(&time) && DVRGetRtcTime(nullptr, 1);
    }
};

// The receiver's power line, on the GPIO driver's own descriptor (records
// of int32 fields: request {line, name}, output/set/get {line, value}).
struct GpioLine {
    std::int32_t line;
    std::int32_t value;
};
struct GpioRequest {
    std::int32_t line;
    char name[32];
};
constexpr unsigned long kGpioRequest = 0x40244780;
constexpr unsigned long kGpioFree = 0x4781;
constexpr unsigned long kGpioOutput = 0x40084783;
constexpr unsigned long kGpioSet = 0x40084784;
constexpr unsigned long kGpioGet = 0xC0084785;

// Drives the power line to `level` (after `pauseLow` s at 0 when cycling)
// and returns the level read back, or -1.
int PowerLine(int level, bool cycle)
{
    // Requests the line, then either drives `level` directly or, when cycling, drives 0, waits 1 s
    // and sets `level`; after the request, every path frees the line and closes the descriptor.
    int fd = board_open("/dev/ZV_GPIO_Module", O_RDWR);
    if (fd < 0)
        return -1;
    GpioRequest request{kGpsPower, "GPS_POWER_ON"};
    int result = board_ioctl(fd, kGpioRequest, &request);
    if (result < 0) {
        std::printf("gpio_request fail -- [%d] \n", -errno);
        board_close(fd);
        return -1;
    }
    GpioLine line{kGpsPower, cycle ? 0 : level};
    if (board_ioctl(fd, kGpioOutput, &line) < 0) {
        std::printf("gpio_direction_output fail -- [%d] \n", -errno);
        board_ioctl_value(fd, kGpioFree, kGpsPower);
        board_close(fd);
        return -1;
    }
    if (cycle) {
        sleep(1);
        line.value = level;
        board_ioctl(fd, kGpioSet, &line);
    }
    GpioLine read{kGpsPower, 0};
    board_ioctl(fd, kGpioGet, &read);
    board_ioctl_value(fd, kGpioFree, kGpsPower);
    board_close(fd);
    return read.value;
}

bool ConfigurePort(int fd)
{
    // Drops unread input, then sets raw 9600 baud 8-bit reception with modem lines ignored; VMIN
    // and VTIME at 0 make read return at once with what is buffered, leaving the waiting to poll.
    board_ioctl_value(fd, TCFLSH, TCIFLUSH);
    termios settings{};
    if (board_ioctl(fd, TCGETS, &settings) < 0)
        return false;
    settings.c_cflag = B9600 | CS8 | CLOCAL | CREAD;
    settings.c_iflag = IGNPAR;
    settings.c_oflag = 0;
    settings.c_lflag = 0;
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    return board_ioctl(fd, TCSETS, &settings) == 0;
}

void* Task(void*)
{
    pthread_setname_np(pthread_self(), "zv-gps");
    // The flags are cleared at start and at exit, so the status record never shows a receiver from
    // an earlier run.
    SetFlags(false, false);
    int fd = board_open(kPort, O_RDWR | O_NOCTTY);
    if (fd < 0) {
        std::printf("Gps Port Open Fail [%s] \n ", kPort);
        std::printf("[%s]--handle error!![%d]\n", kPort, fd);
        g_queue = nullptr;
        return nullptr;
    }
    ConfigurePort(fd);
    // Read once, so the power line is switched off at exit only if this run switched it on.
    bool standAlone = BboxAppisStandAloneMode() != 0;
    if (standAlone) {
        int level = PowerLine(1, true);
        if (level >= 0)
            std::printf("gps_power_on(1) = [%d]\n", level);
    }
    TaskSink sink;
    GpsReader reader(&sink, GpsClockFloor());
    sink.reader = &reader;
    reader.begin();
    std::printf("GPSTask Started\n");
    char bytes[kReadSize];
    while (g_GpsRun) {
        pollfd wait{fd, POLLIN, 0};
        // Waits at most 1000 ms; on timeout or poll error the reader still gets idle(now), so it
        // can notice a silent receiver.
        int ready = board_poll(&wait, 1, 1000);
        long now = DVRGetmsTime();
        if (ready <= 0) {
            reader.idle(now);
            continue;
        }
        ssize_t got = board_read(fd, bytes, sizeof bytes);
        // Readable but no bytes: print and pause 3 s before polling again, which also delays a
        // stop by up to 3 s.
        if (got == 0) {
            std::printf("Receive Time Over\n");
            sleep(3);
            continue;
        }
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            std::printf("Read Error\n");
            break;
        }
        // The situation is taken per chunk: the current sub-status and the setup's time zone, or 0
        // without a setup record.
        GpsSituation situation;
        situation.subStatus = BboxAppGetSubStatus();
        situation.timeZone = g_pBbSetupInst ? static_cast<int>(g_pBbSetupInst->timeZone) : 0;
        reader.received(bytes, static_cast<size_t>(got), now, situation);
    }
    if (standAlone) {
        int level = PowerLine(0, false);
        std::printf("gps_power_off(1) = [%d]\n", level);
    }
    board_close(fd);
    SetFlags(false, false);
    g_queue = nullptr;
    return nullptr;
}

}  // namespace

time_t GpsClockFloor()
{
    return static_cast<time_t>(ZV_FIRMWARE_BUILD_TIME);
}

int GpsManageStart(DVR_MSG_HANDLE queue)
{
    // The queue is replaced even when the task already runs; notice() loads it each time, so the
    // new one takes effect at once.
    g_queue = queue;
    if (!g_taskExists) {
        g_GpsRun = true;
        // The run flag is set before the thread starts so its loop does not end at once;
        // DvrTaskStart returns 0 on success.
        g_taskExists = DvrTaskStart(&g_task, Task, nullptr, kStack) == 0;
        if (!g_taskExists)
            g_GpsRun = false;
    }
    return g_taskExists ? 1 : 0;
}

void GpsManageStop()
{
    // The task sees the flag only after its current poll (up to 1 s) or pause (3 s), so the join
    // can block that long.
    g_GpsRun = false;
    if (g_taskExists) {
        pthread_join(g_task, nullptr);
        g_taskExists = false;
    }
}
