// The sound player: a command task that loads sounds and opens the device,
// a play task that writes them, two buffers between them.
#include "dvr_pcm.h"

#include "board.h"
#include "dvr_message.h"
#include "dvr_time.h"
#include "hvbbsetup.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <semaphore.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

// Plays raw 16-bit sounds, chosen by index, through ALSA using two threads that hand work to each
// other through semaphores. DVRPCMPlayer_Play sends a three-int command through a message queue.
// The command task reads the sound file into the next of two buffers, waits for any sound still
// playing to end, then opens and prepares the device. It hands the device, data and length to the
// play task by posting playEvent. The play task writes the data, closes the device and posts
// endEvent; a caller that asked to wait is released by doneEvent, which the command task posts
// after endEvent. Only one player exists at a time (g_player), and Release frees whatever Open
// managed to build.
struct DvrPcmPlayer {
    int rate = 0, channels = 0, bits = 0;
    // Each buffer is DVR_PCM_BUFFER_SIZE bytes; the command task alternates between them through
    // `next`, so the file it loads never lands in the buffer the play task is writing.
    unsigned char* buffers[2] = {nullptr, nullptr};
    int lengths[2] = {0, 0};
    int next = 0;  // the buffer the command task fills next
    // playEvent goes from the command task to the play task, endEvent from the play task back to
    // the command task, and doneEvent from the command task to a waiting DVRPCMPlayer_Play.
    sem_t playEvent, endEvent, doneEvent;
    // Records which sem_init calls succeeded, so Release destroys only initialised semaphores.
    bool semsMade[3] = {false, false, false};
    std::mutex lock;  // serialises DVRPCMPlayer_Play callers
    // Cleared by Stop; both task loops and PlayOne's write loop end once it reads 0.
    std::atomic<int> run {0};
    // Set by a command with `stop`; PlayOne checks it before each chunk and then drops the rest
    // instead of draining it.
    std::atomic<int> stopRequest {0};
    // Set by the command task just before it posts playEvent and cleared by the play task before
    // it posts endEvent; Command waits for endEvent only while it is 1.
    std::atomic<int> playing {0};
    std::atomic<int> waiting {0};
    // The settings' language as the last caller saw it: the command task
    // never reads the settings record, which the shutdown unmaps while the
    // player still runs.
    std::atomic<int> language {1};
    // Handed from the command task to the play task with the play event.
    snd_pcm_t* pcm = nullptr;
    // The period size in frames that the hardware granted; PlayOne writes exactly this many frames
    // per call.
    snd_pcm_uframes_t chunk = 0;
    const unsigned char* playData = nullptr;
    int playLength = 0;
    // The queue carries commands from DVRPCMPlayer_Play and Stop to the command task;
    // receiveBuffer (kQueueSize bytes) receives each message.
    DVR_MSG_HANDLE queue = nullptr;
    unsigned char* receiveBuffer = nullptr;
    std::thread playTask, commandTask;
};

namespace {

// The queue holds kQueueCount messages of at most kQueueSize bytes each.
constexpr int kQueueCount = 5;
constexpr int kQueueSize = 128;
// The longest wait for a sound's end or a caller's done signal; TimedWait checks it once per
// kSliceMs slice.
constexpr long kWaitMs = 30000;
constexpr long kSliceMs = 50;

// Guards g_player across Open and Close.
std::mutex g_openLock;
// Open refuses to build a second player while this is set, and Close accepts only this handle.
DvrPcmPlayer* g_player = nullptr;

struct PlayCommand {
    std::int32_t index, stop, wait;
};
// CommandTask drops any message whose size is not exactly these 12 bytes.
static_assert(sizeof(PlayCommand) == 12, "the play command is three int32");

// Per-language prefix of the prompt names; DVRPCMPlayer_SoundName falls back to index 1 for
// out-of-range languages.
const char* const kLanguageFolder[DVR_PCM_LANGUAGES] = {"ko/2-", "en/", "ru/", "cn/", "es/", "jp/"};

// The sound table: 6 languages x 23 names of 90 bytes.
struct SoundTable {
    char names[DVR_PCM_LANGUAGES][DVR_PCM_SOUNDS][DVR_PCM_NAME_SIZE];
    // Indexes 0 to 2 share one name in every language; indexes 3 to 22 are numbered 01 to 20 under
    // the language prefix, e.g. language 2, index 5 gives "ru/03.pcm".
    SoundTable()
    {
        const char* common[3] = {"event.pcm", "beep.pcm", "coin.pcm"};
        for (int l = 0; l < DVR_PCM_LANGUAGES; ++l) {
            for (int i = 0; i < 3; ++i)
                std::snprintf(names[l][i], DVR_PCM_NAME_SIZE, "%s", common[i]);
            for (int i = 3; i < DVR_PCM_SOUNDS; ++i)
                std::snprintf(names[l][i], DVR_PCM_NAME_SIZE, "%s%02d.pcm", kLanguageFolder[l], i - 2);
        }
    }
};
static_assert(sizeof(SoundTable::names[0]) == 2070, "a language row is 2070 bytes");

// The table is built on first use; C++ makes the initialisation of a function-local static happen
// once, even with concurrent callers.
const SoundTable& Table()
{
    static const SoundTable table;
    return table;
}

// Waits for `sem` up to `ms` of the recorder's clock (DVRGetmsTime, which
// tests replace), in short slices so an injected clock decides the
// time-out. 0 when posted, ETIMEDOUT, or another errno.
int TimedWait(sem_t* sem, long ms)
{
    long start = DVRGetmsTime();
    for (;;) {
        // Each slice is an absolute deadline 50 ms ahead on the realtime clock, with the
        // nanosecond overflow carried into seconds: tv_nsec 980000000 plus 50000000 becomes
        // tv_sec+1 and tv_nsec 30000000.
        timespec until {};
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_nsec += kSliceMs * 1000000;
        until.tv_sec += until.tv_nsec / 1000000000;
        until.tv_nsec %= 1000000000;
        if (sem_timedwait(sem, &until) == 0)
            return 0;
        if (errno == EINTR)
            continue;  // interrupted waits are resumed
        if (errno != ETIMEDOUT)
            return errno;
        // The total time is measured only on the recorder's clock, so the realtime clock only sets
        // how long each slice lasts.
        if (DVRmsSince(DVRGetmsTime(), start) >= ms)
            return ETIMEDOUT;
    }
}

// Takes every pending post without blocking, leaving the count at zero.
void Drain(sem_t* sem)
{
    while (sem_trywait(sem) == 0) {
    }
}

// Opens the default playback device in non-blocking mode and configures it from p's rate, channels
// and bits (interleaved S16_LE). On success it stores the handle and the granted period size in p
// and returns 1; on any failure it closes the device, leaves p untouched and returns 0.
int OpenDevice(DvrPcmPlayer* p)
{
    snd_pcm_t* pcm = nullptr;
    int err = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (err < 0) {
        std::printf("DVRPCMPlayer_Init unable to open pcm device: %s\n", snd_strerror(err));
        return 0;
    }
    auto fail = [&](const char* format, const char* text) {
        std::printf(format, text);
        snd_pcm_close(pcm);
        return 0;
    };
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    if ((err = snd_pcm_hw_params_any(pcm, hw)) < 0)
        return fail("DVRPCMPlayer_Init unable to set hw param error:%s !\n", snd_strerror(err));
    if ((err = snd_pcm_hw_params_set_rate(pcm, hw, static_cast<unsigned>(p->rate), 0)) < 0) {
        std::printf("DVRPCMPlayer_Init unable to set rate (%d) error: %s !\n", p->rate, snd_strerror(err));
        snd_pcm_close(pcm);
        return 0;
    }
    if ((err = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0)
        return fail("DVRPCMPlayer_Init unable to set access error:%s !\n", snd_strerror(err));
    if (p->bits != 16) {
        std::printf("DVRPCMPlayer_Init can not support bitpersample(%d)\n", p->bits);
        snd_pcm_close(pcm);
        return 0;
    }
    if ((err = snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16_LE)) < 0)
        return fail("DVRPCMPlayer_Init unable to set format error:%s !\n", snd_strerror(err));
    if ((err = snd_pcm_hw_params_set_channels(pcm, hw, static_cast<unsigned>(p->channels))) < 0)
        return fail("DVRPCMPlayer_Init unable to set channels error:%s !\n", snd_strerror(err));
    // Four periods are asked for exactly; if the device refuses, the nearest count it accepts is
    // used instead.
    unsigned periods = 4;
    if (snd_pcm_hw_params_set_periods(pcm, hw, periods, 0) < 0) {
        snd_pcm_hw_params_set_periods_near(pcm, hw, &periods, nullptr);
        std::printf("DVRPCMPlayer_Init set period near(%u)\n", periods);
    }
    snd_pcm_uframes_t period = 4096;
    if ((err = snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, nullptr)) < 0)
        return fail("DVRPCMPlayer_Init unable to set period size error:%s !\n", snd_strerror(err));
    if ((err = snd_pcm_hw_params(pcm, hw)) < 0)
        return fail("DVRPCMPlayer_Init unable to set hw param error:%s !\n", snd_strerror(err));
    // The granted period may differ from 4096, and this value becomes p->chunk.
    snd_pcm_hw_params_get_period_size(hw, &period, nullptr);
    snd_pcm_sw_params_t* sw;
    snd_pcm_sw_params_alloca(&sw);
    snd_pcm_sw_params_current(pcm, sw);
    if ((err = snd_pcm_sw_params_set_avail_min(pcm, sw, 4096)) < 0)
        return fail("cannot set minimum available count (%s)n", snd_strerror(err));
    if ((err = snd_pcm_sw_params_set_start_threshold(pcm, sw, 0)) < 0)
        return fail("cannot set start mode (%s)n", snd_strerror(err));
    if ((err = snd_pcm_sw_params(pcm, sw)) < 0)
        return fail("cannot set software parameters (%s)n", snd_strerror(err));
    p->pcm = pcm;
    p->chunk = period;
    return 1;
}

// Writes one sound; returns when it is done, cut or the player closes.
void PlayOne(DvrPcmPlayer* p)
{
    snd_pcm_t* pcm = p->pcm;
    if (!pcm) {
        std::printf("DVRPCMPlayerTask pcm handle is null\n");
        return;
    }
    // For stereo 16-bit, frameBytes is 2*16/8 = 4; with a 4096-frame chunk, chunkBytes is 16384.
    const int frameBytes = p->channels * p->bits / 8;
    const int chunkBytes = static_cast<int>(p->chunk) * frameBytes;
    std::vector<unsigned char> last(static_cast<size_t>(chunkBytes), 0);
    int offset = 0;
    while (offset < p->playLength && !p->stopRequest && p->run) {
        // Waits up to 1 s for room; EPIPE and ESTRPIPE fall through so avail_update can report the
        // state and the xrun path can recover.
        int ready = snd_pcm_wait(pcm, 1000);
        if (ready < 0 && ready != -EPIPE && ready != -ESTRPIPE) {
            std::printf("poll failed (%s)\n", snd_strerror(ready));
            break;
        }
        snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm);
        if (avail == -EPIPE) {
            std::printf("an xrun occured\n");
            snd_pcm_prepare(pcm);
            continue;
        }
        if (avail < 0) {
            std::printf("unknown ALSA avail_update return value (%ld)\n", static_cast<long>(avail));
            break;
        }
        // Too little room for a whole chunk: poll again, because writei below always writes a full
        // chunk.
        if (avail < static_cast<snd_pcm_sframes_t>(p->chunk))
            continue;
        const unsigned char* data = p->playData + offset;
        // Copying the tail into `last` keeps writei, which takes a whole chunk, from reading the
        // bytes after playLength.
        if (p->playLength - offset < chunkBytes) {  // the last part, padded with silence
            std::memcpy(last.data(), data, static_cast<size_t>(p->playLength - offset));
            data = last.data();
        }
        snd_pcm_sframes_t written = snd_pcm_writei(pcm, data, p->chunk);
        // The device is non-blocking, so a full buffer returns EAGAIN; sleep 100 ms and retry.
        if (written == -EAGAIN) {
            std::printf("DVRPCMPlayerTask retry write\n");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        if (written == -EPIPE) {
            std::printf("DVRPCMPlayerTask underrun occurred\n");
            snd_pcm_prepare(pcm);
            continue;
        }
        if (written < 0) {
            std::printf("DVRPCMPlayerTask error from writei: %s\n", snd_strerror(static_cast<int>(written)));
            break;
        }
        if (written != static_cast<snd_pcm_sframes_t>(p->chunk))
            std::printf("DVRPCMPlayerTask short write, write %d frames\n", static_cast<int>(written));
        // Offset advances by the frames actually written; the padded last chunk pushes it past
        // playLength (e.g. 20000 bytes: 16384 then 32768) and ends the loop.
        offset += static_cast<int>(written) * frameBytes;
    }
    // Switching to blocking mode makes snd_pcm_drain wait until the queued frames have played.
    snd_pcm_nonblock(pcm, 0);
    if (p->stopRequest || !p->run)
        snd_pcm_drop(pcm);
    else
        snd_pcm_drain(pcm);
}

void PlayTask(DvrPcmPlayer* p)
{
    std::printf("DVRPCMPlayerTask Started\n");
    // The one-second wait lets a cleared `run` end the loop; Stop also posts playEvent so the exit
    // is not delayed.
    while (p->run) {
        timespec until {};
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_sec += 1;
        // A wake-up while `run` is 0 skips playing, so a device the command task just prepared
        // stays open for Release to close.
        if (sem_timedwait(&p->playEvent, &until) != 0 || !p->run)
            continue;
        PlayOne(p);
        // The play task closes the device that the command task opened for this sound.
        if (p->pcm)
            snd_pcm_close(p->pcm);
        p->pcm = nullptr;
        p->playing = 0;
        // Posted at every end; the command task clears old posts before a
        // sound starts, so a wait always means the sound it started.
        if (sem_post(&p->endEvent) != 0)
            std::printf("DVRPCMPlayerTask EndEvent sem_post error(0x%08x)\n", errno);
    }
    std::printf("DVRPCMPlayerTask Exit\n");
}

// Waits for the sound now playing to end; false when the wait failed and
// the command must be dropped.
bool WaitEnd(DvrPcmPlayer* p, const char* who)
{
    // On a time-out or error the caller drops its command, so no new sound starts over one that
    // has not ended.
    int rc = TimedWait(&p->endEvent, kWaitMs);
    if (rc == ETIMEDOUT) {
        std::printf("%s hEndEvent timeout\n", who);
        return false;
    }
    if (rc) {
        std::printf("%s sem_timedwait error rc(%d) err(%d).. task exit\n", who, -1, rc);
        return false;
    }
    return true;
}

void Command(DvrPcmPlayer* p, const PlayCommand& c)
{
    // The language is the copy DVRPCMPlayer_Play made; an out-of-range index gives a null name,
    // and the open is then skipped.
    const char* name = DVRPCMPlayer_SoundName(p->language, c.index);
    char path[128];
    std::snprintf(path, sizeof path, "/usr/pcm/%s", name ? name : "");
    std::printf("pcmfile : %s\n", path);
    int fd = name ? board_open(path, O_RDONLY) : -1;
    if (fd < 0) {
        std::printf("DVRPCMPlayerCmdTask can not open file:%s\n", path);
        return;
    }
    // Setting stopRequest here makes PlayOne stop at its next chunk while this file is read.
    if (c.stop)
        p->stopRequest = 1;
    unsigned char* buffer = p->buffers[p->next];
    std::memset(buffer, 0, DVR_PCM_BUFFER_SIZE);
    int size = 0;
    // Reads until the buffer is full or the read returns 0 or an error, so a longer file is cut at
    // DVR_PCM_BUFFER_SIZE bytes.
    while (size < DVR_PCM_BUFFER_SIZE) {
        ssize_t got = board_read(fd, buffer + size, static_cast<size_t>(DVR_PCM_BUFFER_SIZE - size));
        if (got <= 0)
            break;
        size += static_cast<int>(got);
    }
    board_close(fd);
    std::printf("DVRPCMPlayerCmdTask bufsize(%d)datasize(%d)\n", DVR_PCM_BUFFER_SIZE, size);
    if (size <= 0)
        return;
    if (p->playing && !WaitEnd(p, "DVRPCMPlayerCmdTask"))
        return;
    // Clears endEvent posts left from earlier sounds, so the WaitEnd below waits for the end of
    // this sound.
    Drain(&p->endEvent);
    // Cleared only after the previous sound has ended, so the cut cannot reach the sound started
    // here.
    p->stopRequest = 0;
    if (!OpenDevice(p)) {
        std::printf("DVRPCMPlayerCmdTask DVRPCMPlayer_Init error task exit\n");
        // Posting doneEvent releases a caller waiting for this sound even though it will not play.
        if (c.wait)
            sem_post(&p->doneEvent);
        return;
    }
    int err = snd_pcm_prepare(p->pcm);
    if (err < 0) {
        std::printf("DVRPCMPlayerCmdTask cannot prepare audio interface for use: %s\n", snd_strerror(err));
        snd_pcm_close(p->pcm);
        p->pcm = nullptr;
        if (c.wait)
            sem_post(&p->doneEvent);
        return;
    }
    p->playData = buffer;
    p->playLength = size;
    p->lengths[p->next] = size;
    // Flipping `next` makes the following command load the other buffer, leaving this one to the
    // play task.
    p->next ^= 1;
    p->playing = 1;
    if (sem_post(&p->playEvent) != 0) {
        std::printf("DVRPCMPlayerCmdTask sem_post error(0x%08x)\n", errno);
        return;
    }
    // The command task itself blocks here until the sound ends, so no later command is handled
    // before then.
    if (c.wait && WaitEnd(p, "DVRPCMPlayer_Play"))
        sem_post(&p->doneEvent);
}

void CommandTask(DvrPcmPlayer* p)
{
    while (p->run) {
        // A one-second receive time-out lets the loop see a cleared `run`.
        DvrMsg message {0, p->receiveBuffer, kQueueSize};
        if (!DVRMessageReceive(p->queue, &message, 1000))
            continue;
        if (message.size != static_cast<int>(sizeof(PlayCommand))) {
            std::printf("DVRPCMPlayerCmdTask invalid message data size\n");
            continue;
        }
        // The DVR_PCM_EXIT message from Stop passes the size check and is dropped here; it only
        // wakes the receive.
        if (message.id != DVR_PCM_PLAY)
            continue;
        PlayCommand c;
        std::memcpy(&c, p->receiveBuffer, sizeof c);
        Command(p, c);
    }
}

// Works on a partly built player: delete[] of a null buffer does nothing, semaphores are destroyed
// according to semsMade, and the queue only if it was created.
void Release(DvrPcmPlayer* p)
{
    // A sound prepared just before the stop was never played: its device
    // is still open (the tasks have ended, nothing else touches it).
    if (p->pcm)
        snd_pcm_close(p->pcm);
    p->pcm = nullptr;
    for (unsigned char* b : p->buffers)
        delete[] b;
    if (p->semsMade[0])
        sem_destroy(&p->playEvent);
    if (p->semsMade[1])
        sem_destroy(&p->endEvent);
    if (p->semsMade[2])
        sem_destroy(&p->doneEvent);
    if (p->queue)
        DVRMessageDestroy(p->queue);
    delete[] p->receiveBuffer;
    delete p;
}

void Stop(DvrPcmPlayer* p)
{
    // `run` is cleared before the wake-ups, so each task sees 0 when it wakes.
    p->run = 0;
    // Wake both tasks instead of waiting out their one-second waits.
    if (p->queue) {
        PlayCommand none {0, 0, 0};
        DvrMsg exit {DVR_PCM_EXIT, &none, static_cast<std::int32_t>(sizeof none)};
        DVRMessageSend(p->queue, &exit);
    }
    if (p->semsMade[0])
        sem_post(&p->playEvent);
    // The command task is joined first; after that it cannot open another device or post playEvent
    // while the play task is being joined.
    if (p->commandTask.joinable())
        p->commandTask.join();
    if (p->playTask.joinable())
        p->playTask.join();
}

}  // namespace

const char* DVRPCMPlayer_SoundName(int language, int index)
{
    if (index < 0 || index >= DVR_PCM_SOUNDS)
        return nullptr;
    // Unlike the index, a bad language is not rejected.
    if (language < 0 || language >= DVR_PCM_LANGUAGES)
        language = 1;  // a setting out of range speaks English
    return Table().names[language][index];
}

// Checks the format (1 or 2 channels, 8000 to 48000 Hz, 16 bits) and builds the player step by
// step; each failure calls Release, after Stop once a thread may exist.
DVRPCM_HANDLE DVRPCMPlayer_Open(int rate, int channels, int bits)
{
    std::lock_guard<std::mutex> guard(g_openLock);
    if (g_player)
        return nullptr;
    if (channels > 2 || channels < 1) {
        std::printf("DVRPCMPlayer_Open invalid channel param\n");
        return nullptr;
    }
    if (rate < 8000 || rate > 48000) {
        std::printf("DVRPCMPlayer_Open invalid rate param\n");
        return nullptr;
    }
    if (bits != 16) {
        std::printf("DVRPCMPlayer_Open invalid bitpersample param. only 16bit sample support\n");
        return nullptr;
    }
    DvrPcmPlayer* p = new (std::nothrow) DvrPcmPlayer;
    if (!p)
        return nullptr;
    p->rate = rate;
    p->channels = channels;
    p->bits = bits;
    for (int i = 0; i < 2; ++i) {
        p->buffers[i] = new (std::nothrow) unsigned char[DVR_PCM_BUFFER_SIZE];
        if (!p->buffers[i]) {
            std::printf("DVRPCMPlayer_Open failed to create pcm buf (%d)size(%d)\n", i, DVR_PCM_BUFFER_SIZE);
            Release(p);
            return nullptr;
        }
    }
    if (sem_init(&p->playEvent, 0, 0) != 0) {
        std::printf("DVRPCMPlayer_Open play event sem_init failed\n");
        Release(p);
        return nullptr;
    }
    p->semsMade[0] = true;
    if (sem_init(&p->endEvent, 0, 0) != 0) {
        std::printf("DVRPCMPlayer_Open end event sem_init failed\n");
        Release(p);
        return nullptr;
    }
    p->semsMade[1] = true;
    if (sem_init(&p->doneEvent, 0, 0) != 0) {
        std::printf("DVRPCMPlayer_Open end event sem_init failed\n");
        Release(p);
        return nullptr;
    }
    p->semsMade[2] = true;
    p->queue = DVRMessageCreate(kQueueCount, kQueueSize);
    if (!p->queue) {
        std::printf("DVRPCMPlayer_Open Message queue create failed\n");
        Release(p);
        return nullptr;
    }
    p->receiveBuffer = new (std::nothrow) unsigned char[kQueueSize];
    if (!p->receiveBuffer) {
        std::printf("DVRPCMPlayer_Open Message buffer create failed\n");
        Release(p);
        return nullptr;
    }
    // `run` must be 1 before the threads start, or their loops would end at once.
    p->run = 1;
    try {
        p->playTask = std::thread(PlayTask, p);
    } catch (const std::system_error&) {
        std::printf("DVRPCMPlayer_Open failed to create thread\n");
        Stop(p);
        Release(p);
        return nullptr;
    }
    try {
        p->commandTask = std::thread(CommandTask, p);
    } catch (const std::system_error&) {
        std::printf("DVRPCMPlayer_Open failed to create cmd thread\n");
        Stop(p);
        Release(p);
        return nullptr;
    }
    g_player = p;
    return p;
}

int DVRPCMPlayer_Play(DVRPCM_HANDLE player, int index, int stop, int wait)
{
    if (!player)
        return 0;
    // The lock is held through the wait, so a second caller's command is sent only after the first
    // caller returns.
    std::lock_guard<std::mutex> guard(player->lock);
    if (g_pBbSetupInst)
        player->language = static_cast<int>(g_pBbSetupInst->language);
    // Clears a done post left by an earlier caller, so this wait matches this command.
    Drain(&player->doneEvent);  // a done left by a caller that timed out
    PlayCommand c {index, stop, wait};
    DvrMsg message {DVR_PCM_PLAY, &c, static_cast<std::int32_t>(sizeof c)};
    if (!DVRMessageSend(player->queue, &message)) {
        std::printf("DVRPCMPlayer_Play message send failed\n");
        return 0;
    }
    // Without `wait`, 1 means only that the command was queued.
    if (!wait)
        return 1;
    player->waiting = 1;
    int rc = TimedWait(&player->doneEvent, kWaitMs);
    player->waiting = 0;
    if (rc == ETIMEDOUT) {
        std::printf("DVRPCMPlayer_Play sem_timedwait timeout rc(%d) err(%d)\n", -1, rc);
        return 0;
    }
    if (rc) {
        std::printf("DVRPCMPlayer_Play sem_timedwait error rc(%d) err(%d)\n", -1, rc);
        return 0;
    }
    return 1;
}

void DVRPCMPlayer_Close(DVRPCM_HANDLE player)
{
    std::lock_guard<std::mutex> guard(g_openLock);
    if (!player || player != g_player) {
        std::printf("DVRPCMPlayer_Close Error InitCnt is zero(%d)\n", 0);
        return;
    }
    Stop(player);
    Release(player);
    // Clearing g_player lets a later Open build a new player.
    g_player = nullptr;
}
