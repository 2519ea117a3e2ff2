// The audio service's playback thread (see audio.h): one raw 16-bit file
// at a time, read into the play buffer, written period by period to the
// "default" PCM in non-blocking mode, then drained.
#include "audio.h"

#include "board.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The playback thread gets a 256 KiB stack through pthread_attr_setstacksize in AudioPlayPCM.
// OpenPcm allocates its hw and sw parameter blocks on that stack with alloca.
const size_t kThreadStack = 256 * 1024;

// This is the format the PCM is opened with. Only 16-bit samples are accepted, and OpenPcm checks
// that rather than AudioInit.
struct PcmParams {
    unsigned rate = 22050;
    unsigned channels = 1;
    int bits = 16;
};

PcmParams g_params;                     // set by AudioInit before any playback
std::vector<unsigned char> g_buffer;    // the play buffer, owned by the playback thread
// JoinPlayback clears this to stop playing. Play and its EAGAIN retry check it again after each
// snd_pcm_wait of at most 100 ms, so a stop is noticed within about that time.
std::atomic<bool> g_run {false};
pthread_t g_thread;
// This stays true after the thread has finished on its own. Each playback must therefore be
// followed by AudioStopPCM or AudioExit before another AudioPlayPCM is accepted.
bool g_threadExists = false;            // caller's thread only
// It is written only while no playback thread exists. pthread_create orders that write before the
// new thread reads it.
std::string g_path;                     // handed to the thread before it starts

void Close(snd_pcm_t* pcm)
{
    snd_pcm_close(pcm);
}

// Opens and sets up the PCM; null on failure (message printed).
snd_pcm_t* OpenPcm(snd_pcm_uframes_t* periodFrames)
{
    snd_pcm_t* pcm = nullptr;
    int err = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0);
    if (err < 0) {
        std::fprintf(stderr, "Unable to open pcm device error: %s (%d)\n", snd_strerror(err), err);
        return nullptr;
    }
    // Non-blocking mode makes snd_pcm_writei return -EAGAIN instead of sleeping when the ring is
    // full. Play then waits itself with snd_pcm_wait and can check g_run between waits.
    snd_pcm_nonblock(pcm, 1);
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    snd_pcm_hw_params_any(pcm, hw);
    // Rate, channels and format are set exactly, not with the _near calls. A device that cannot
    // take them fails the open instead of having them adjusted.
    if ((err = snd_pcm_hw_params_set_rate(pcm, hw, g_params.rate, 0)) < 0) {
        std::fprintf(stderr, "Unable to set rate(%d) error: %s (%d)\n", g_params.rate, snd_strerror(err), err);
        Close(pcm);
        return nullptr;
    }
    if ((err = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0) {
        std::fprintf(stderr, "Unable to set access type(%d) error: %s (%d)\n", SND_PCM_ACCESS_RW_INTERLEAVED,
            snd_strerror(err), err);
        Close(pcm);
        return nullptr;
    }
    if (g_params.bits != 16) {
        std::fprintf(stderr, "Can't support bitpersample(%d)\n", g_params.bits);
        Close(pcm);
        return nullptr;
    }
    if ((err = snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16_LE)) < 0) {
        std::fprintf(stderr, "Unable to set format(%d) error: %s (%d)\n", SND_PCM_FORMAT_S16_LE, snd_strerror(err), err);
        Close(pcm);
        return nullptr;
    }
    if ((err = snd_pcm_hw_params_set_channels(pcm, hw, g_params.channels)) < 0) {
        std::fprintf(stderr, "Unable to set channel(%d) error: %s (%d)\n", g_params.channels, snd_strerror(err), err);
        Close(pcm);
        return nullptr;
    }
    // Four periods are asked for first. If the device refuses, the nearest count it allows is
    // taken, and only a failure there ends the open.
    unsigned periods = 4;
    if ((err = snd_pcm_hw_params_set_periods(pcm, hw, periods, 0)) < 0) {
        std::fprintf(stderr, "Unable to set period(%d) error: %s (%d)\n", periods, snd_strerror(err), err);
        if ((err = snd_pcm_hw_params_set_periods_near(pcm, hw, &periods, nullptr)) < 0) {
            std::fprintf(stderr, "Unable to set period near(%d) error: %s (%d)\n", periods, snd_strerror(err), err);
            Close(pcm);
            return nullptr;
        }
    }
    snd_pcm_uframes_t period = 4096;
    if ((err = snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, nullptr)) < 0) {
        std::fprintf(stderr, "Unable to set period size(%d) error: %s (%d)\n", static_cast<int>(period),
            snd_strerror(err), err);
        Close(pcm);
        return nullptr;
    }
    if ((err = snd_pcm_hw_params(pcm, hw)) < 0) {
        std::fprintf(stderr, "Unable to set hw param error: %s (%d)\n", snd_strerror(err), err);
        Close(pcm);
        return nullptr;
    }
    snd_pcm_hw_params_get_period_size(hw, &period, nullptr);
    snd_pcm_sw_params_t* sw;
    snd_pcm_sw_params_alloca(&sw);
    if (snd_pcm_sw_params_current(pcm, sw) < 0) {
        std::fprintf(stderr, "Unable to set sw param structure\n");
        Close(pcm);
        return nullptr;
    }
    // snd_pcm_wait in Play returns once at least 4096 frames are free, or after its timeout.
    if (snd_pcm_sw_params_set_avail_min(pcm, sw, 4096) < 0) {
        std::fprintf(stderr, "Can't set minimum available count\n");
        Close(pcm);
        return nullptr;
    }
    // With a start threshold of 0, the stream starts on its first write without a separate
    // snd_pcm_start.
    if (snd_pcm_sw_params_set_start_threshold(pcm, sw, 0) < 0) {
        std::fprintf(stderr, "Can't set start mode\n");
        Close(pcm);
        return nullptr;
    }
    if (snd_pcm_sw_params(pcm, sw) < 0) {
        std::fprintf(stderr, "Unable to set sw param\n");
        Close(pcm);
        return nullptr;
    }
    *periodFrames = period;
    return pcm;
}

// Reads at most the play buffer's size; the byte count, 0 when empty or
// unreadable.
size_t ReadFile(const std::string& path)
{
    // The buffer is refilled with zeros to its full 512 KiB on every playback, and a longer file
    // is cut there. Reading stops at end of file or at the first error other than EINTR, keeping
    // what was read so far.
    int fd = board_open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        std::fprintf(stderr, "Can't open file!: %s\n", path.c_str());
        return 0;
    }
    g_buffer.assign(AUDIO_PLAY_BUFFER_SIZE, 0);
    size_t total = 0;
    while (total < g_buffer.size()) {
        ssize_t n = board_read(fd, g_buffer.data() + total, g_buffer.size() - total);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        total += static_cast<size_t>(n);
    }
    board_close(fd);
    return total;
}

void Play(snd_pcm_t* pcm, snd_pcm_uframes_t period, size_t bytes)
{
    // A frame is 2 bytes for mono and 4 for stereo. A trailing partial frame in the file is
    // dropped by the division below.
    const size_t frameBytes = 2 * g_params.channels;
    long remaining = static_cast<long>(bytes / frameBytes);
    size_t offset = 0;
    std::vector<unsigned char> last;  // the final, padded period
    // Each pass writes one whole period. With mono and a 4096-frame period, a 10000-byte file is
    // 5000 frames. The first pass writes frames 0 to 4095; the second finds 904 left and writes
    // them plus 3192 frames of silence, leaving remaining at 0.
    while (g_run.load() && remaining > 0) {
        snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm);
        if (avail < 0) {
            if (avail == -EPIPE)
                std::fprintf(stderr, "An xrun occured\n");
            else
                std::fprintf(stderr, "Unknown ALSA avail update return value (%ld)\n", static_cast<long>(avail));
            // A negative avail ends the loop. Whatever was already queued is still drained by
            // PlaybackThread.
            break;
        }
        // With less than a period free, it waits up to 100 ms for space, then checks g_run and
        // avail again.
        if (avail < static_cast<snd_pcm_sframes_t>(period)) {
            snd_pcm_wait(pcm, 100);
            continue;
        }
        const unsigned char* data = g_buffer.data() + offset;
        if (remaining < static_cast<long>(period)) {
            // The file's end: the rest of the period is silence.
            last.assign(period * frameBytes, 0);
            std::memcpy(last.data(), data, static_cast<size_t>(remaining) * frameBytes);
            data = last.data();
            // The padded period counts as a full one, so the subtraction below brings remaining to
            // exactly 0.
            remaining = static_cast<long>(period);
        }
        snd_pcm_sframes_t written = snd_pcm_writei(pcm, data, period);
        // The ring can fill between the avail check and the write. The write is retried until it
        // is accepted or the playback is stopped.
        while (written == -EAGAIN && g_run.load()) {
            std::fprintf(stderr, "Retry write\n");
            snd_pcm_wait(pcm, 100);
            written = snd_pcm_writei(pcm, data, period);
        }
        // Offset and remaining move by a whole period whatever the write returned.
        offset += period * frameBytes;
        remaining -= static_cast<long>(period);
        // After an underrun the device is prepared again and the loop goes on with the next
        // period. Any other error ends the playback through g_run.
        if (written == -EPIPE) {
            std::fprintf(stderr, "Underrun occurred\n");
            snd_pcm_prepare(pcm);
        } else if (written < 0) {
            std::fprintf(stderr, "Error from writei: %s (%d)\n", snd_strerror(static_cast<int>(written)),
                static_cast<int>(written));
            g_run = false;
        } else if (written != static_cast<snd_pcm_sframes_t>(period)) {
            std::fprintf(stderr, "Short write, write %d frames\n", static_cast<int>(written));
        }
    }
}

void* PlaybackThread(void*)
{
    // The whole file is read before the device is opened, so an empty or unreadable file never
    // touches the PCM. The thread still counts as existing until it is joined.
    size_t bytes = ReadFile(g_path);
    if (bytes == 0)
        return nullptr;
    snd_pcm_uframes_t period = 0;
    snd_pcm_t* pcm = OpenPcm(&period);
    if (!pcm)
        return nullptr;
    Play(pcm, period, bytes);
    // Back in blocking mode, snd_pcm_drain waits until the queued frames have played instead of
    // returning at once.
    snd_pcm_nonblock(pcm, 0);
    snd_pcm_drain(pcm);
    snd_pcm_close(pcm);
    return nullptr;
}

void JoinPlayback()
{
    // The flag is cleared before the join so that Play's loop ends. The join then also waits for
    // the drain of what is already queued.
    g_run = false;
    if (g_threadExists) {
        pthread_join(g_thread, nullptr);
        g_threadExists = false;
    }
}

}  // namespace

int AudioInit(int rate, int channels, int bits)
{
    // This only stores the format for later opens. An unsupported bit depth or channel count shows
    // up as a failed open in the playback thread.
    g_params.rate = static_cast<unsigned>(rate);
    g_params.channels = static_cast<unsigned>(channels);
    g_params.bits = bits;
    return 1;
}

int AudioExit()
{
    JoinPlayback();
    return 1;
}

int AudioPlayPCM(const char* path)
{
    // A thread that has not been joined makes this call fail, even if its file has already
    // finished playing.
    if (!path || g_threadExists)
        return 0;
    g_path = path;
    g_run = true;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kThreadStack);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_JOINABLE);
    int err = pthread_create(&g_thread, &attr, PlaybackThread, nullptr);
    pthread_attr_destroy(&attr);
    if (err != 0) {
        std::fprintf(stderr, "%s: Can't create PCM thread!\n", "AudioPlayPCM");
        g_run = false;
        return 0;
    }
    g_threadExists = true;
    return 1;
}

int AudioStopPCM()
{
    // The result is 0 whether or not a playback was running.
    JoinPlayback();
    return 0;
}
