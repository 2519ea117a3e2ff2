// ALSA PCM plugin "zvsim": a sound card that plays in real time into a raw
// file and records from a raw file (silence when it is missing or at its
// end). The position advances with the monotonic clock, so a second of
// samples takes a second to play, as on the board.
// Configuration: pcm.default { type zvsim playback "<file>" capture "<file>"
//                              log "<file>" }
// The log gets one line per played sound when its PCM is closed.
// Thread contract: ALSA calls a PCM's callbacks under that PCM's own lock;
// PCMs share nothing but the files (the played file is opened for append).
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <fcntl.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

struct ZvPcm {
    snd_pcm_ioplug_t io;
    std::string playbackPath, capturePath, logPath;
    int dataFd = -1;  // played file (append) or microphone file
    int timer = -1;   // ticks while running, to wake pollers
    bool running = false;
    std::int64_t baseNs = 0;        // clock and position of the last rebase
    std::uint64_t baseFrames = 0;
    std::uint64_t transferred = 0;  // frames written by the application / read by it
    std::uint64_t lastReported = 0;
    std::uint64_t sessionFrames = 0;
    snd_pcm_uframes_t availMin = 1;
};

std::int64_t NowNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

ZvPcm* Self(snd_pcm_ioplug_t* io)
{
    return static_cast<ZvPcm*>(io->private_data);
}

std::size_t FrameBytes(const snd_pcm_ioplug_t* io)
{
    return io->channels * 2;
}

// Frames the device has played (or captured) by now. Playback never runs
// ahead of the application: when it has nothing left, the clock is rebased
// so that the next samples take their full time again.
std::uint64_t Position(ZvPcm* p)
{
    if (!p->running)
        return p->baseFrames;
    std::int64_t now = NowNs();
    std::uint64_t pos = p->baseFrames + std::uint64_t((now - p->baseNs) * std::int64_t(p->io.rate) / 1000000000);
    if (p->io.stream == SND_PCM_STREAM_PLAYBACK) {
        if (pos > p->transferred) {
            pos = p->transferred;
            p->baseFrames = pos;
            p->baseNs = now;
        }
    } else if (pos > p->transferred + p->io.buffer_size - 1) {
        // The reader is a buffer behind: the microphone drops what it missed.
        pos = p->transferred + p->io.buffer_size - 1;
        p->baseFrames = pos;
        p->baseNs = now;
    }
    // The ring position must move less than a buffer between two reports.
    pos = std::min<std::uint64_t>(pos, p->lastReported + p->io.buffer_size - 1);
    return pos;
}

int Start(snd_pcm_ioplug_t* io)
{
    ZvPcm* p = Self(io);
    p->running = true;
    p->baseNs = NowNs();
    itimerspec tick {};
    tick.it_interval.tv_nsec = 5000000;
    tick.it_value.tv_nsec = 5000000;
    timerfd_settime(p->timer, 0, &tick, nullptr);
    return 0;
}

int Stop(snd_pcm_ioplug_t* io)
{
    ZvPcm* p = Self(io);
    p->baseFrames = Position(p);
    p->running = false;
    itimerspec off {};
    timerfd_settime(p->timer, 0, &off, nullptr);
    return 0;
}

snd_pcm_sframes_t Pointer(snd_pcm_ioplug_t* io)
{
    ZvPcm* p = Self(io);
    p->lastReported = Position(p);
    return static_cast<snd_pcm_sframes_t>(p->lastReported % io->buffer_size);
}

snd_pcm_sframes_t Transfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas, snd_pcm_uframes_t offset,
    snd_pcm_uframes_t size)
{
    ZvPcm* p = Self(io);
    auto* data = static_cast<char*>(areas[0].addr) + (areas[0].first + offset * areas[0].step) / 8;
    std::size_t bytes = size * FrameBytes(io);
    if (io->stream == SND_PCM_STREAM_PLAYBACK) {
        if (p->dataFd >= 0 && ::write(p->dataFd, data, bytes) < 0)
            return -errno;
    } else {
        ssize_t got = p->dataFd >= 0 ? ::pread(p->dataFd, data, bytes, off_t(p->transferred * FrameBytes(io))) : 0;
        std::memset(data + std::max<ssize_t>(got, 0), 0, bytes - std::max<ssize_t>(got, 0));
    }
    p->transferred += size;
    p->sessionFrames += size;
    return size;
}

int Prepare(snd_pcm_ioplug_t* io)
{
    ZvPcm* p = Self(io);
    Stop(io);
    p->baseFrames = p->transferred = p->lastReported = 0;
    return 0;
}

int SwParams(snd_pcm_ioplug_t* io, snd_pcm_sw_params_t* params)
{
    snd_pcm_uframes_t availMin = 1;
    snd_pcm_sw_params_get_avail_min(params, &availMin);
    Self(io)->availMin = std::max<snd_pcm_uframes_t>(1, availMin);
    return 0;
}

int PollRevents(snd_pcm_ioplug_t* io, struct pollfd* pfd, unsigned int nfds, unsigned short* revents)
{
    ZvPcm* p = Self(io);
    std::uint64_t ticks;
    if (nfds > 0 && (pfd[0].revents & POLLIN))
        while (::read(p->timer, &ticks, sizeof ticks) > 0) {
        }
    std::uint64_t pos = Position(p);
    *revents = 0;
    if (io->stream == SND_PCM_STREAM_PLAYBACK) {
        std::uint64_t queued = p->transferred - std::min(pos, p->transferred);
        if (!p->running || io->buffer_size - queued >= p->availMin)
            *revents = POLLOUT;
    } else if (pos - std::min(pos, p->transferred) >= p->availMin) {
        *revents = POLLIN;
    }
    return 0;
}

int Delay(snd_pcm_ioplug_t* io, snd_pcm_sframes_t* delay)
{
    ZvPcm* p = Self(io);
    std::uint64_t pos = Position(p);
    *delay = io->stream == SND_PCM_STREAM_PLAYBACK ? snd_pcm_sframes_t(p->transferred - std::min(pos, p->transferred))
                                                   : snd_pcm_sframes_t(pos - std::min(pos, p->transferred));
    return 0;
}

int Close(snd_pcm_ioplug_t* io)
{
    ZvPcm* p = Self(io);
    if (io->stream == SND_PCM_STREAM_PLAYBACK && p->sessionFrames > 0 && !p->logPath.empty()) {
        // One line per sound: wall-clock time, process, format and length.
        if (FILE* log = std::fopen(p->logPath.c_str(), "a")) {
            std::time_t now = std::time(nullptr);
            char when[32];
            std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
            std::fprintf(log, "%s pid %d: %llu frames, %u Hz, %u ch, %.2f s\n", when, int(getpid()),
                static_cast<unsigned long long>(p->sessionFrames), io->rate, io->channels,
                double(p->sessionFrames) / io->rate);
            std::fclose(log);
        }
    }
    if (p->dataFd >= 0)
        ::close(p->dataFd);
    ::close(p->timer);
    delete p;
    return 0;
}

const snd_pcm_ioplug_callback_t kCallbacks = [] {
    snd_pcm_ioplug_callback_t c;
    std::memset(&c, 0, sizeof c);
    c.start = Start;
    c.stop = Stop;
    c.pointer = Pointer;
    c.transfer = Transfer;
    c.close = Close;
    c.prepare = Prepare;
    c.sw_params = SwParams;
    c.poll_revents = PollRevents;
    c.delay = Delay;
    return c;
}();

int SetConstraints(snd_pcm_ioplug_t* io)
{
    static const unsigned int access[] = {SND_PCM_ACCESS_RW_INTERLEAVED};
    static const unsigned int formats[] = {SND_PCM_FORMAT_S16_LE};
    int err;
    if ((err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_ACCESS, 1, access)) < 0
        || (err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_FORMAT, 1, formats)) < 0
        || (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_CHANNELS, 1, 2)) < 0
        || (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_RATE, 8000, 48000)) < 0
        || (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 64, 256 * 1024)) < 0
        || (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIODS, 2, 64)) < 0
        || (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_BUFFER_BYTES, 256, 1024 * 1024)) < 0)
        return err;
    return 0;
}

}  // namespace

extern "C" {

SND_PCM_PLUGIN_DEFINE_FUNC(zvsim)
{
    (void)root;
    auto* p = new ZvPcm();
    snd_config_iterator_t i, next;
    snd_config_for_each(i, next, conf)
    {
        snd_config_t* n = snd_config_iterator_entry(i);
        const char* id = nullptr;
        if (snd_config_get_id(n, &id) < 0)
            continue;
        if (!std::strcmp(id, "comment") || !std::strcmp(id, "type") || !std::strcmp(id, "hint"))
            continue;
        const char* text = nullptr;
        std::string* field = !std::strcmp(id, "playback") ? &p->playbackPath
            : !std::strcmp(id, "capture")                 ? &p->capturePath
            : !std::strcmp(id, "log")                     ? &p->logPath
                                                          : nullptr;
        if (!field || snd_config_get_string(n, &text) < 0) {
            SNDERR("Unknown field %s", id);
            delete p;
            return -EINVAL;
        }
        *field = text;
    }
    if (stream == SND_PCM_STREAM_PLAYBACK && !p->playbackPath.empty()) {
        p->dataFd = ::open(p->playbackPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        if (p->dataFd < 0) {
            SNDERR("zvsim: cannot open %s", p->playbackPath.c_str());
            delete p;
            return -errno;
        }
    } else if (stream == SND_PCM_STREAM_CAPTURE && !p->capturePath.empty()) {
        p->dataFd = ::open(p->capturePath.c_str(), O_RDONLY | O_CLOEXEC);  // missing: silence
    }
    p->timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    std::memset(&p->io, 0, sizeof p->io);
    p->io.version = SND_PCM_IOPLUG_VERSION;
    p->io.name = "zvsim simulated sound card";
    p->io.poll_fd = p->timer;
    p->io.poll_events = POLLIN;
    p->io.mmap_rw = 0;
    // Status time stamps on CLOCK_MONOTONIC, as the board's driver gives
    // them: GStreamer's alsasrc stamps its buffers with them when the
    // pipeline runs on the monotonic clock (the recorder's does).
    p->io.flags = SND_PCM_IOPLUG_FLAG_MONOTONIC;
    p->io.callback = &kCallbacks;
    p->io.private_data = p;
    int err = snd_pcm_ioplug_create(&p->io, name, stream, mode);
    if (err < 0) {
        if (p->dataFd >= 0)
            ::close(p->dataFd);
        ::close(p->timer);
        delete p;
        return err;
    }
    if ((err = SetConstraints(&p->io)) < 0) {
        snd_pcm_ioplug_delete(&p->io);
        return err;
    }
    *pcmp = p->io.pcm;
    return 0;
}

SND_PCM_PLUGIN_SYMBOL(zvsim);
}
