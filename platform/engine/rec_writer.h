// The file writer: keeps a ring of recent encoded packets (the pre-event
// buffer) and writes the recording sessions (continuous, event, parking,
// manual, backup, sub-stream) and stills into files named by the recorder.
// Thread contract: every public call may come from any thread; they only
// queue work. One writer thread owns the ring and the sessions and is the
// only caller of the naming and completion callbacks.
#pragma once

#include "cut_clock.h"
#include "data_sei.h"
#include "packet.h"
#include "zvdvr.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zvdvr {

struct WriterTrack {
    bool present = false;
    int width = 0, height = 0, fps = 30;   // video
    int sampleRate = 0, channels = 1;      // audio
};

struct WriterConfig {
    WriterTrack track[kTrackCount];
    int mainChannels = 1;                  // video tracks 0..mainChannels-1 go in main files
    int subStreams = 0;                    // sub tracks go in sub files
    std::int64_t infNs = 60000000000LL;
    std::int64_t evtPreNs = 10000000000LL, evtRecNs = 30000000000LL, evtMaxNs = 60000000000LL;
    std::int64_t parkMaxNs = 60000000000LL;
    bool backup = false;
    std::int64_t backupPreNs = 3000000000LL, backupRecNs = 5000000000LL;
    std::int64_t keyIntervalNs = 1000000000LL;
    ZVDVR_CALLBACK callbacks{};
};

class RecWriter {
public:
    // Asks the encoder of `track` for a key frame at the first frame at or after `timeNs`.
    using KeyRequest = std::function<void(int track, std::int64_t timeNs)>;

    RecWriter();
    ~RecWriter();
    void start(const WriterConfig& config, KeyRequest keyRequest);
    // Ends every session with what was written by `deadlineNs` (CLOCK_MONOTONIC)
    // and closes its file; packets still queued after the deadline are dropped.
    void stop(std::int64_t deadlineNs);

    void pushPacket(PacketPtr packet);
    void putData(DataRecord record);
    // A camera frame to keep as a JPEG still (event or user kind).
    void pushStill(int channel, bool event, std::vector<std::uint8_t> i420, int width, int height);

    // Where continuous and sub-stream files are cut; the encoders read it.
    CutClock& cuts() { return m_cuts; }

    // Recording commands; `nowNs` is when the call was made.
    void startInf(std::int64_t nowNs);
    void stopInf(std::int64_t nowNs);
    void event(std::int64_t nowNs);
    void startPark(std::int64_t nowNs);
    void stopPark(std::int64_t nowNs);
    void startUser(std::int64_t nowNs, int ms);
    void stopUser(std::int64_t nowNs);

private:
    struct Session;
    struct Item {
        PacketPtr packet;
        std::function<void()> command;
    };
    enum Kind { kInf, kEvt, kPrk, kUsr, kBackup, kSub, kKinds };

    void post(Item item);
    void run();
    void handlePacket(const PacketPtr& p);
    void dispatch(Session& s, const Packet& p);
    void dispatchSound(Session& s, const Packet& p);
    // Writes the held sound that the picture has reached.
    void releaseSound(Session& s);
    // The picture the sound follows ended at `timeNs`: the sound ends there.
    void endSound(Session& s, std::int64_t timeNs);
    // Writes the samples of `p` not yet in the file and before `endNs`.
    void writeSound(Session& s, const Packet& p, std::int64_t endNs);
    // Silence from the sound written to its end (a closing file).
    void padSound(Session& s);
    // `pastStart`: a pre-event start at the last key frame before `start`.
    // `replay`: the packets already in the ring go in too.
    Session* openSession(Kind kind, std::int64_t start, std::int64_t end, bool pastStart, bool replay = false);
    void finishSessions(bool all);
    // The continuous or sub-stream file after `s`, for a packet at `timeNs`.
    void openSuccessor(Session& s, std::int64_t timeNs);
    void openInf(std::int64_t startNs, std::int64_t endNs, bool replay);
    void closeSession(Session& s);
    Session* active(Kind kind);
    void extendOrOpen(Kind kind, std::int64_t start, std::int64_t end, std::int64_t maxNs, bool pastStart);
    void endAt(Kind kind, std::int64_t nowNs);
    bool name(Kind kind, int index, std::string& path);
    void done(Kind kind, const std::string& path);
    void writeStill(int channel, bool event, const std::vector<std::uint8_t>& i420, int width, int height);

    WriterConfig m_config;
    KeyRequest m_keyRequest;
    CutClock m_cuts;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Item> m_queue;       // guarded by m_mutex
    bool m_quit = false;            // guarded by m_mutex
    std::int64_t m_deadlineNs = 0;  // guarded by m_mutex; 0 = not stopping
    std::thread m_thread;

    // Writer thread only.
    std::deque<PacketPtr> m_ring;
    std::vector<std::unique_ptr<Session>> m_sessions;
    std::vector<DataRecord> m_pendingData;
    std::int64_t m_latestNs = 0;
    std::int64_t m_slackNs = 0;     // see CutClock
    bool m_infOn = false;
    bool m_infAtFirstPacket = false;
};

}  // namespace zvdvr
