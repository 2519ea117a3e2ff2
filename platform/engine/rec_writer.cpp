// Sessions of recording files cut from one stream of encoded packets.
//
// Each session covers a nominal span [start, end). A video track of a session
// begins at a key frame: for sessions that start now or later at the first key
// frame at or after `start` (the encoders are asked for one exactly there),
// for sessions with a pre-event buffer at the last key frame in the ring at
// or before `start`. It ends before the first key frame at or after `end`, so
// consecutive continuous files meet on the same key frame and no frame is
// lost or doubled. The sound of a file starts on the first frame of its
// lowest camera and ends on the key frame that ends that camera's track, to
// the sample. "At or after" a time means at most half a frame period before
// it (CutClock's slack).
//
// Continuous and sub-stream boundaries come from the CutClock, which the
// encoders read frame by frame: the key frame that begins a file is decided
// on the frame's capture time, not when this thread gets round to asking.
#include "rec_writer.h"

#include "avi_file.h"
#include "board_root.h"
#include "jpeg_still.h"
#include "zv_trace.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <time.h>
#include <unistd.h>

namespace zvdvr {
namespace {

constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max() / 4;
// A track that sees no closing key frame this long after the end (camera
// lost, encoder stalled) is closed anyway.
constexpr std::int64_t kGraceNs = 1500000000LL;
constexpr std::size_t kMaxPendingData = 1000;
constexpr std::int64_t kFirstFrameSlackNs = 200000000LL;
// A packet this many file lengths past the end of the current continuous
// file is a jump of its source's clock, not a gap in the recording: the next
// file starts at that packet instead of after a run of empty files (an hour
// ahead would be thousands of them, years ahead would never end).
constexpr std::int64_t kJumpFiles = 3;
// Sound time stamps may jitter this much before samples are dropped or
// silence is put in; a gap longer than kMaxSilenceNs is a jump of the
// sound's clock, not silence.
constexpr std::int64_t kSoundJitterNs = 20000000LL;
constexpr std::int64_t kMaxSilenceNs = 3000000000LL;

std::int64_t MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

const char* KindName(int kind)
{
    static const char* names[] = {"continuous", "event", "parking", "manual", "backup", "sub"};
    return names[kind];
}

}  // namespace

struct RecWriter::Session {
    Kind kind = kInf;
    std::int64_t start = 0;
    std::int64_t end = kNever;
    std::int64_t actualStart = 0;
    std::string path;                 // board path from the naming callback, "" = skipped
    std::unique_ptr<AviFile> file;
    int fileTrack[kTrackCount];       // engine track -> file track, -1 = not in this file
    bool started[kTrackCount] = {};
    bool ended[kTrackCount] = {};
    std::int64_t threshold[kTrackCount] = {};
    std::int64_t first[kTrackCount] = {};
    bool successorMade = false;
    bool closed = false;
    long videoWritten = 0;
    // The sound follows the picture of `refTrack` (the lowest camera of the
    // file): it starts on that track's first frame and ends on the key frame
    // that ends it, so both start and end together and consecutive files
    // split the sound on the same sample.
    int refTrack = -1;
    std::int64_t soundStart = 0;
    std::int64_t soundEnd = kNever;
    std::int64_t samplesWritten = 0;
    std::int64_t refLatest = 0;          // newest frame of refTrack taken
    std::int64_t lastSoundNs = -kNever;  // newest sound packet taken (written, skipped or held)
    std::vector<PacketPtr> heldSound;    // ahead of the picture, in time order
};

RecWriter::RecWriter() = default;

RecWriter::~RecWriter() { stop(0); }

void RecWriter::start(const WriterConfig& config, KeyRequest keyRequest)
{
    stop(0);
    m_config = config;
    m_keyRequest = std::move(keyRequest);
    // Half the shortest frame period.
    m_slackNs = 0;
    for (int t = 0; t < kTrackAudio; ++t)
        if (config.track[t].present && config.track[t].fps > 0) {
            std::int64_t half = 500000000LL / config.track[t].fps;
            m_slackNs = m_slackNs == 0 ? half : std::min(m_slackNs, half);
        }
    m_cuts.reset(config.infNs, m_slackNs);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.clear();
        m_quit = false;
        m_deadlineNs = 0;
    }
    m_ring.clear();
    m_sessions.clear();
    m_pendingData.clear();
    m_latestNs = 0;
    m_infOn = false;
    m_infAtFirstPacket = false;
    m_thread = std::thread([this] { run(); });
}

void RecWriter::stop(std::int64_t deadlineNs)
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_deadlineNs = std::max<std::int64_t>(deadlineNs, 1);
        m_quit = true;
    }
    m_wake.notify_all();
    m_thread.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.clear();
}

void RecWriter::post(Item item)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_quit)
            return;
        m_queue.push_back(std::move(item));
    }
    m_wake.notify_one();
}

void RecWriter::pushPacket(PacketPtr packet) { post(Item{std::move(packet), nullptr}); }

void RecWriter::putData(DataRecord record)
{
    auto shared = std::make_shared<DataRecord>(std::move(record));
    post(Item{nullptr, [this, shared] {
                  if (m_pendingData.size() < kMaxPendingData)
                      m_pendingData.push_back(std::move(*shared));
              }});
}

void RecWriter::pushStill(int channel, bool event, std::vector<std::uint8_t> i420, int width, int height)
{
    auto frame = std::make_shared<std::vector<std::uint8_t>>(std::move(i420));
    post(Item{nullptr, [=] { writeStill(channel, event, *frame, width, height); }});
}

void RecWriter::startInf(std::int64_t nowNs)
{
    // Right after the start the first file begins with the first frame, so
    // that it is as long as the others.
    bool atFirstFrame = m_cuts.start(nowNs);
    post(Item{nullptr, [=] {
                  if (m_infOn)
                      return;
                  m_infOn = true;
                  std::int64_t base = m_cuts.base();
                  if (atFirstFrame && base == CutClock::kNone)
                      m_infAtFirstPacket = true;
                  else if (atFirstFrame)
                      openInf(base - kFirstFrameSlackNs, base + m_config.infNs, true);
                  else
                      openInf(nowNs, nowNs + m_config.infNs, true);
              }});
}

void RecWriter::openInf(std::int64_t startNs, std::int64_t endNs, bool replay)
{
    openSession(kInf, startNs, endNs, false, replay);
    if (m_config.subStreams > 0)
        openSession(kSub, startNs, endNs, false, replay);
}

void RecWriter::stopInf(std::int64_t nowNs)
{
    m_cuts.stop(nowNs);
    post(Item{nullptr, [=] {
                  m_infOn = false;
                  m_infAtFirstPacket = false;
                  endAt(kInf, nowNs);
                  endAt(kSub, nowNs);
              }});
}

void RecWriter::event(std::int64_t nowNs)
{
    m_cuts.keyAt(nowNs + m_config.evtRecNs);
    if (m_config.backup)
        m_cuts.keyAt(nowNs + m_config.backupRecNs);
    post(Item{nullptr, [=] {
                  extendOrOpen(kEvt, nowNs - m_config.evtPreNs, nowNs + m_config.evtRecNs, m_config.evtMaxNs, true);
                  if (m_config.backup)
                      extendOrOpen(kBackup, nowNs - m_config.backupPreNs, nowNs + m_config.backupRecNs,
                          m_config.backupPreNs + m_config.backupRecNs + m_config.keyIntervalNs, true);
              }});
}

void RecWriter::startPark(std::int64_t nowNs)
{
    post(Item{nullptr, [=] {
                  if (!active(kPrk))
                      extendOrOpen(kPrk, nowNs - m_config.evtPreNs, kNever, m_config.parkMaxNs, true);
              }});
}

void RecWriter::stopPark(std::int64_t nowNs)
{
    m_cuts.keyAt(nowNs);
    post(Item{nullptr, [=] { endAt(kPrk, nowNs); }});
}

void RecWriter::startUser(std::int64_t nowNs, int ms)
{
    std::int64_t length = std::int64_t(std::max(ms, 0)) * 1000000LL;
    m_cuts.keyAt(nowNs + length);
    post(Item{nullptr, [=] { extendOrOpen(kUsr, nowNs, nowNs + length, kNever, true); }});
}

void RecWriter::stopUser(std::int64_t nowNs)
{
    m_cuts.keyAt(nowNs);
    post(Item{nullptr, [=] { endAt(kUsr, nowNs); }});
}

void RecWriter::run()
{
    for (;;) {
        Item item;
        bool quitting = false;
        std::int64_t deadline = 0;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_queue.empty() && !m_quit)
                m_wake.wait_for(lock, std::chrono::milliseconds(200));
            quitting = m_quit;
            deadline = m_deadlineNs;
            if (m_queue.empty()) {
                if (quitting)
                    break;
                lock.unlock();
                // No packets at all because no camera delivers a frame any
                // more (every camera gone): close what has ended. Encoders
                // that merely run late under load change nothing here.
                std::int64_t now = MonotonicNs();
                if (now - m_cuts.latestFrame() > kGraceNs) {
                    m_latestNs = std::max(m_latestNs, now - kGraceNs);
                    finishSessions(false);
                }
                continue;
            }
            item = std::move(m_queue.front());
            m_queue.pop_front();
        }
        if (item.command) {
            item.command();
        } else if (item.packet) {
            // Past the flush limit of a stop, queued packets are dropped.
            if (quitting && MonotonicNs() > deadline)
                continue;
            handlePacket(item.packet);
        }
    }
    finishSessions(true);
    m_sessions.clear();
    m_ring.clear();
}

void RecWriter::handlePacket(const PacketPtr& p)
{
    if (p->track == kTrackVideo0 && !m_pendingData.empty()) {
        InsertDataSei(p->bytes, m_pendingData);
        m_pendingData.clear();
    }
    m_latestNs = std::max(m_latestNs, p->timeNs);
    m_ring.push_back(p);
    if (m_infAtFirstPacket && IsVideoTrack(p->track)) {
        // The other cameras' first frames may be a little older than this
        // one: the first file takes them too, and ends one file length
        // after the first frame the encoders saw.
        m_infAtFirstPacket = false;
        std::int64_t base = m_cuts.base();
        if (base == CutClock::kNone)
            base = p->timeNs;
        // This packet is already in the ring: the loop below hands it over.
        openInf(base - kFirstFrameSlackNs, base + m_config.infNs, false);
    }
    std::int64_t keep = std::max(m_config.evtPreNs, m_config.backupPreNs) + 2 * m_config.keyIntervalNs + 1000000000LL;
    while (!m_ring.empty() && m_ring.front()->timeNs < m_latestNs - keep)
        m_ring.pop_front();

    // Continuous and sub-stream files follow each other without a gap.
    for (std::size_t i = 0; i < m_sessions.size(); ++i) {
        Session& s = *m_sessions[i];
        if ((s.kind == kInf || s.kind == kSub) && m_infOn && !s.successorMade && p->timeNs >= s.end - m_slackNs)
            openSuccessor(s, p->timeNs);
    }
    for (auto& s : m_sessions)
        if (!s->closed)
            dispatch(*s, *p);
    finishSessions(false);
}

void RecWriter::dispatch(Session& s, const Packet& p)
{
    int ft = s.fileTrack[p.track];
    if (ft < 0 || s.ended[p.track])
        return;
    const WriterTrack& t = m_config.track[p.track];
    if (!IsVideoTrack(p.track)) {
        dispatchSound(s, p);
        return;
    }
    if (!s.started[p.track]) {
        if (!p.key || p.timeNs < s.threshold[p.track] - m_slackNs)
            return;
        // No key frame within the span (it came too late): the track
        // stays empty rather than doubling the next file's frames.
        if (p.timeNs >= s.end - m_slackNs) {
            s.ended[p.track] = true;
            if (p.track == s.refTrack)
                endSound(s, p.timeNs);
            return;
        }
        s.started[p.track] = true;
        s.first[p.track] = p.timeNs;
        if (p.track == s.refTrack) {
            // The sound that came before this frame is in the ring.
            s.soundStart = s.refLatest = p.timeNs;
            for (const PacketPtr& q : m_ring)
                if (q->track == kTrackAudio)
                    dispatchSound(s, *q);
        }
    }
    if (p.timeNs >= s.end - m_slackNs && p.timeNs > s.first[p.track] && (p.key || p.timeNs >= s.end + kGraceNs)) {
        s.ended[p.track] = true;
        if (p.track == s.refTrack)
            endSound(s, p.key ? p.timeNs : s.end);
        return;
    }
    if (s.file) {
        std::int64_t index = ((p.timeNs - s.first[p.track]) * t.fps + 500000000LL) / 1000000000LL;
        if (s.file->write(ft, p.bytes.data(), p.bytes.size(), index, 1, p.key))
            ++s.videoWritten;
    }
    if (p.track == s.refTrack) {
        s.refLatest = p.timeNs;
        releaseSound(s);
    }
}

void RecWriter::dispatchSound(Session& s, const Packet& p)
{
    if (s.ended[kTrackAudio])
        return;
    if (s.refTrack < 0) {
        // No picture in this file to follow: the nominal times.
        if (p.timeNs < s.threshold[kTrackAudio])
            return;
        writeSound(s, p, s.end);
        return;
    }
    if (!s.started[s.refTrack])
        return;  // replayed from the ring when the picture starts
    if (p.timeNs <= s.lastSoundNs)
        return;  // taken already (the ring is replayed while it is handed over)
    s.lastSoundNs = p.timeNs;
    s.heldSound.push_back(std::make_shared<Packet>(p));
    releaseSound(s);
}

void RecWriter::releaseSound(Session& s)
{
    // Sound goes in as far as the picture has come: where the picture ends
    // is known only when its closing key frame arrives, and the sound,
    // not encoded, arrives earlier than the frames of the same moment.
    const WriterTrack& ref = m_config.track[s.refTrack];
    const std::int64_t rate = std::max(1, m_config.track[kTrackAudio].sampleRate);
    std::int64_t upTo = s.refLatest + 1000000000LL / std::max(1, ref.fps);
    std::size_t n = 0;
    for (; n < s.heldSound.size(); ++n) {
        const Packet& q = *s.heldSound[n];
        if (s.soundEnd == kNever && q.timeNs + q.samples * 1000000000LL / rate > upTo)
            break;
        writeSound(s, q, s.soundEnd);
    }
    s.heldSound.erase(s.heldSound.begin(), s.heldSound.begin() + std::ptrdiff_t(n));
}

void RecWriter::endSound(Session& s, std::int64_t timeNs)
{
    if (!s.started[s.refTrack]) {
        s.ended[kTrackAudio] = true;   // no picture: no sound
        s.heldSound.clear();
        return;
    }
    s.soundEnd = timeNs;
    releaseSound(s);
}

void RecWriter::writeSound(Session& s, const Packet& p, std::int64_t endNs)
{
    int ft = s.fileTrack[kTrackAudio];
    if (ft < 0 || s.ended[kTrackAudio])
        return;
    s.lastSoundNs = std::max(s.lastSoundNs, p.timeNs);
    const WriterTrack& t = m_config.track[kTrackAudio];
    const std::int64_t rate = std::max(1, t.sampleRate);
    const std::size_t frameBytes = std::size_t(2 * std::max(1, t.channels));
    auto samplesIn = [rate](std::int64_t ns) -> std::int64_t { return (ns * rate + 500000000LL) / 1000000000LL; };
    // Where this packet lies against the sound already in the file: the
    // part of it before the start, or written when it was seen before, is
    // skipped; a gap (the microphone started after the picture, or lost
    // samples) is filled with silence, so that the sound stays with the
    // picture. After the first packet, time stamps may jitter by kJitterNs.
    std::int64_t skip = 0, silence = 0;
    if (s.refTrack >= 0) {
        std::int64_t written = s.soundStart + s.samplesWritten * 1000000000LL / rate;
        std::int64_t offset = written - p.timeNs;
        std::int64_t tolerance = s.samplesWritten == 0 ? 1000000LL : kSoundJitterNs;
        if (offset > tolerance || (s.samplesWritten == 0 && offset > 0))
            skip = samplesIn(offset);
        else if (-offset > tolerance && -offset < kMaxSilenceNs)
            silence = samplesIn(-offset);
        if (endNs < kNever)
            silence = std::min(silence, std::max<std::int64_t>(0, samplesIn(endNs - written)));
    }
    if (silence > 0 && s.file && !s.ended[kTrackAudio]) {
        std::vector<std::uint8_t> zeros(std::size_t(silence) * frameBytes, 0);
        s.file->write(ft, zeros.data(), zeros.size(), 0, silence, true);
        s.samplesWritten += silence;
    }
    std::int64_t count = p.samples - skip;
    if (endNs < kNever) {
        std::int64_t untilEnd = samplesIn(endNs - p.timeNs) - skip;
        if (untilEnd < count) {
            count = untilEnd;   // this packet reaches the end
            s.ended[kTrackAudio] = true;
        }
    }
    if (count <= 0)
        return;
    s.started[kTrackAudio] = true;
    std::size_t from = std::size_t(skip) * frameBytes, bytes = std::size_t(count) * frameBytes;
    if (from + bytes > p.bytes.size())
        return;
    if (s.file)
        s.file->write(ft, p.bytes.data() + from, bytes, 0, count, true);
    s.samplesWritten += count;
}

void RecWriter::padSound(Session& s)
{
    int ft = s.fileTrack[kTrackAudio];
    if (ft < 0 || !s.file || !s.started[kTrackAudio] || s.ended[kTrackAudio] || s.soundEnd == kNever)
        return;
    const WriterTrack& t = m_config.track[kTrackAudio];
    const std::int64_t rate = std::max(1, t.sampleRate);
    std::int64_t written = s.soundStart + s.samplesWritten * 1000000000LL / rate;
    std::int64_t gap = s.soundEnd - written;
    if (gap <= 0 || gap >= kMaxSilenceNs)
        return;
    std::int64_t silence = (gap * rate + 500000000LL) / 1000000000LL;
    if (silence <= 0)
        return;
    std::vector<std::uint8_t> zeros(std::size_t(silence) * std::size_t(2 * std::max(1, t.channels)), 0);
    s.file->write(ft, zeros.data(), zeros.size(), 0, silence, true);
    s.samplesWritten += silence;
    s.ended[kTrackAudio] = true;
}

RecWriter::Session* RecWriter::openSession(Kind kind, std::int64_t start, std::int64_t end, bool pastStart, bool replay)
{
    auto s = std::make_unique<Session>();
    s->kind = kind;
    s->start = start;
    s->end = end;
    std::fill(std::begin(s->fileTrack), std::end(s->fileTrack), -1);
    std::vector<AviTrack> tracks;
    for (int t = 0; t < kTrackCount; ++t) {
        const WriterTrack& wt = m_config.track[t];
        bool wanted = wt.present &&
            (t == kTrackAudio ? kind != kSub
                              : (kind == kSub ? t >= kTrackSub0 : t < kTrackSub0 && t < m_config.mainChannels));
        if (!wanted)
            continue;
        s->fileTrack[t] = int(tracks.size());
        if (t != kTrackAudio && s->refTrack < 0)
            s->refTrack = t;
        AviTrack at;
        at.video = t != kTrackAudio;
        at.width = wt.width;
        at.height = wt.height;
        at.fps = wt.fps;
        at.sampleRate = wt.sampleRate;
        at.channels = wt.channels;
        tracks.push_back(at);
        s->threshold[t] = start;
    }
    // Pre-event buffer: each video track starts at its last key frame at or
    // before the start, the sound at the earliest of those.
    std::int64_t earliest = start;
    if (pastStart) {
        for (int t = 0; t < kTrackAudio; ++t) {
            if (s->fileTrack[t] < 0)
                continue;
            // Without a key frame that early (the ring is younger than the
            // pre-buffer) the track starts at the ring's first key frame.
            std::int64_t best = -1;
            for (const PacketPtr& p : m_ring) {
                if (p->track != t || !p->key)
                    continue;
                if (p->timeNs <= start || best < 0)
                    best = p->timeNs;
                if (p->timeNs > start)
                    break;
            }
            if (best >= 0) {
                s->threshold[t] = best;
                earliest = std::min(earliest, best);
            }
        }
        if (s->fileTrack[kTrackAudio] >= 0)
            s->threshold[kTrackAudio] = earliest;
    }
    s->actualStart = earliest;
    std::string path;
    if (name(kind, 0, path)) {
        auto file = std::make_unique<AviFile>();
        if (file->open(BoardPath(path), tracks)) {
            s->path = path;
            s->file = std::move(file);
            ZV_TRACE(ZV_TRACE_INFO, "%s file %s\n", KindName(kind), path.c_str());
        } else {
            ZV_TRACE(ZV_TRACE_ERROR, "%s file %s cannot be created; skipped\n", KindName(kind), path.c_str());
        }
    }
    Session* raw = s.get();
    m_sessions.push_back(std::move(s));
    // Ask for key frames where this session starts (when that is still to
    // come) and where it ends, so that the next file starts on time. The
    // encoders cut continuous and sub-stream files by the CutClock.
    bool clocked = kind == kInf || kind == kSub;
    for (int t = 0; t < kTrackAudio && !clocked; ++t) {
        if (raw->fileTrack[t] < 0 || !m_keyRequest)
            continue;
        if (!pastStart && start >= m_latestNs)
            m_keyRequest(t, start);
        if (raw->end < kNever)
            m_keyRequest(t, raw->end);
    }
    // Only a pre-event start, or the first continuous file (its frames may
    // have come before the command), reaches back into the ring; a session
    // that follows another gets the packet being handled from handlePacket().
    if (pastStart || replay)
        for (const PacketPtr& p : m_ring)
            dispatch(*raw, *p);
    return raw;
}

void RecWriter::openSuccessor(Session& s, std::int64_t timeNs)
{
    s.successorMade = true;
    std::int64_t period = m_config.infNs;
    std::int64_t start = s.end;
    if (timeNs - s.end >= kJumpFiles * period) {
        // On the same grid of cuts as the encoders (CutClock), so that the
        // key frame they made for this packet begins the file.
        start = s.end + (timeNs + m_slackNs - s.end) / period * period;
        ZV_TRACE(ZV_TRACE_ERROR, "%s: frame time jumped %lld ms past the file; next file starts there\n",
            KindName(s.kind), static_cast<long long>((timeNs - s.end) / 1000000LL));
    }
    openSession(s.kind, start, start + period, false);
}

RecWriter::Session* RecWriter::active(Kind kind)
{
    for (auto& s : m_sessions)
        if (s->kind == kind && !s->closed && s->end > m_latestNs)
            return s.get();
    return nullptr;
}

void RecWriter::extendOrOpen(Kind kind, std::int64_t start, std::int64_t end, std::int64_t maxNs, bool pastStart)
{
    Session* s = active(kind);
    if (!s)
        s = openSession(kind, start, kNever, pastStart);
    // A recording is never longer than its kind's maximum.
    std::int64_t capped = maxNs < kNever ? std::min(end, s->actualStart + maxNs) : end;
    if (s->end == kNever || capped > s->end) {
        s->end = capped;
        for (int t = 0; t < kTrackAudio && m_keyRequest && capped < kNever; ++t)
            if (s->fileTrack[t] >= 0)
                m_keyRequest(t, capped);
    }
}

void RecWriter::endAt(Kind kind, std::int64_t nowNs)
{
    for (auto& s : m_sessions) {
        if (s->kind != kind || s->closed || s->end <= nowNs)
            continue;
        s->end = std::max(nowNs, s->start);
        s->successorMade = true;
        bool clocked = kind == kInf || kind == kSub;   // the CutClock was stopped there
        for (int t = 0; t < kTrackAudio && m_keyRequest && !clocked; ++t)
            if (s->fileTrack[t] >= 0)
                m_keyRequest(t, s->end);
    }
}

void RecWriter::finishSessions(bool all)
{
    for (std::size_t i = 0; i < m_sessions.size(); ++i) {
        Session* s = m_sessions[i].get();
        if (s->closed)
            continue;
        bool finished = true;
        for (int t = 0; t < kTrackCount && !all; ++t) {
            if (s->fileTrack[t] < 0 || s->ended[t])
                continue;
            if (m_latestNs < s->end + kGraceNs)
                finished = false;
        }
        if (!finished)
            continue;
        if (!all && (s->kind == kInf || s->kind == kSub) && m_infOn && !s->successorMade)
            openSuccessor(*s, m_latestNs);
        closeSession(*s);
    }
    m_sessions.erase(std::remove_if(m_sessions.begin(), m_sessions.end(),
                         [](const std::unique_ptr<Session>& s) { return s->closed && s->successorMade; }),
        m_sessions.end());
}

void RecWriter::closeSession(Session& s)
{
    // Sound held at the end goes in up to the picture's end (at a stop:
    // the last frame's end). The microphone's samples of the last moments
    // of a stop never come (capture ends with the cameras): silence makes
    // up the rest, so that sound and picture end together.
    if (s.refTrack >= 0 && s.started[s.refTrack]) {
        if (s.soundEnd == kNever)
            s.soundEnd = std::min<std::int64_t>(s.end, s.refLatest + 1000000000LL / std::max(1, m_config.track[s.refTrack].fps));
        releaseSound(s);
        padSound(s);
    }
    s.closed = true;
    s.successorMade = true;
    if (!s.file)
        return;
    bool ok = s.file->close();
    s.file.reset();
    // A file cut before its first frame (a stop right at a file boundary)
    // holds nothing to play: it is removed instead of reported.
    if (s.videoWritten == 0) {
        ZV_TRACE(ZV_TRACE_INFO, "%s file %s has no frame; removed\n", KindName(s.kind), s.path.c_str());
        ::unlink(BoardPath(s.path).c_str());
        return;
    }
    // close() synced the file: it is on the card before the recorder hears of it.
    if (!ok)
        ZV_TRACE(ZV_TRACE_ERROR, "%s file %s was not closed cleanly\n", KindName(s.kind), s.path.c_str());
    done(s.kind, s.path);
}

bool RecWriter::name(Kind kind, int index, std::string& path)
{
    const ZVDVR_CALLBACK& cb = m_config.callbacks;
    ZVDVR_MAKE_NAME_CB make[kKinds] = {cb.makeInfName, cb.makeEvtName, cb.makePrkName, cb.makeUsrName,
                                       cb.makeBackupName, cb.makeSubName};
    if (!make[kind])
        return false;
    char buffer[ZVDVR_FILENAME_MAX] = {};
    make[kind](cb.context, index, buffer);
    buffer[sizeof buffer - 1] = 0;
    if (buffer[0] == 0) {
        ZV_TRACE(ZV_TRACE_ERROR, "no name for the %s file; skipped until the next one\n", KindName(kind));
        return false;
    }
    path = buffer;
    return true;
}

void RecWriter::done(Kind kind, const std::string& path)
{
    const ZVDVR_CALLBACK& cb = m_config.callbacks;
    ZVDVR_DONE_CB d[kKinds] = {cb.infDone, cb.evtDone, cb.prkDone, cb.usrDone, cb.backupDone, cb.subDone};
    if (d[kind])
        d[kind](cb.context, path.c_str());
}

void RecWriter::writeStill(int channel, bool event, const std::vector<std::uint8_t>& i420, int width, int height)
{
    const ZVDVR_CALLBACK& cb = m_config.callbacks;
    ZVDVR_MAKE_NAME_CB make = event ? cb.makeEvtJpgName : cb.makeUsrJpgName;
    ZVDVR_DONE_CB finished = event ? cb.evtJpgDone : cb.usrJpgDone;
    if (!make)
        return;
    char buffer[ZVDVR_FILENAME_MAX] = {};
    make(cb.context, channel, buffer);
    buffer[sizeof buffer - 1] = 0;
    if (!buffer[0]) {
        ZV_TRACE(ZV_TRACE_ERROR, "no name for the still of channel %d; skipped\n", channel);
        return;
    }
    std::vector<std::uint8_t> jpeg = EncodeJpeg(i420.data(), width, height, 90);
    FILE* f = jpeg.empty() ? nullptr : std::fopen(BoardPath(buffer).c_str(), "wb");
    if (!f) {
        ZV_TRACE(ZV_TRACE_ERROR, "still %s cannot be written\n", buffer);
        return;
    }
    bool ok = std::fwrite(jpeg.data(), 1, jpeg.size(), f) == jpeg.size();
    ok = std::fflush(f) == 0 && ok;
    fsync(fileno(f));
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        ZV_TRACE(ZV_TRACE_ERROR, "still %s cannot be written\n", buffer);
        return;
    }
    if (finished)
        finished(cb.context, buffer);
}

}  // namespace zvdvr
