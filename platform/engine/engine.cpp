// Capture threads and the life cycle of a recording.
#include "engine.h"

#include "zv_trace.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <time.h>

namespace zvdvr {

namespace {
// Each read waits this long, so silence counts in steps of it: 3000 / 100 = 30 empty reads in a
// row mark a camera as lost.
constexpr int kReadTimeoutMs = 100;
// A camera that delivers nothing this long is taken as lost.
constexpr int kCameraSilenceMs = 3000;
}

std::int64_t MonotonicNow()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

Engine::Engine(const ZVDVR_CALLBACK& callbacks) : m_callbacks(callbacks)
{
    // The default factory ignores the channel index; record() calls it under m_control for each
    // channel.
    m_factory = [](int) { return MakeBoardCameraSource(); };
}

Engine::~Engine()
{
    // A zero flush budget gives the encoders no time to drain.
    stop(0);
    m_preview.close();
}

void Engine::setFrameSourceFactory(FrameSourceFactory factory)
{
    std::lock_guard<std::mutex> lock(m_control);
    m_factory = std::move(factory);
}

void Engine::setAudioSource(const std::string& launch)
{
    std::lock_guard<std::mutex> lock(m_control);
    m_audioSource = launch;
}

bool Engine::setDisplay(const ZVDVR_DISPLAY_PARAM& display)
{
    m_preview.configure(display);
    return true;
}

bool Engine::setParam(const ZVDVR_REC_PARAM& rec, const ZVDVR_MEDIA_PARAM& media)
{
    std::lock_guard<std::mutex> lock(m_control);
    // Nothing is stored unless every check passes; the channel check rejects odd sizes, for
    // example 1281x720 since (1281 | 720) & 1 is 1.
    if (m_running) {
        ZV_TRACE(ZV_TRACE_ERROR, "parameters cannot change while recording\n");
        return false;
    }
    if (media.channels < 1 || media.channels > ZVDVR_MAX_CHANNELS) {
        ZV_TRACE(ZV_TRACE_ERROR, "invalid channel count %d\n", media.channels);
        return false;
    }
    for (int c = 0; c < media.channels; ++c) {
        const ZVDVR_CHANNEL_PARAM& p = media.channel[c];
        if (p.width <= 0 || p.height <= 0 || (p.width | p.height) & 1 || p.fps <= 0 || p.fps > 120) {
            ZV_TRACE(ZV_TRACE_ERROR, "invalid picture %dx%d@%d on channel %d\n", p.width, p.height, p.fps, c);
            return false;
        }
    }
    if (media.audioOn && (media.audioSampleRate <= 0 || media.audioChannels < 1 || media.audioChannels > 2)) {
        ZV_TRACE(ZV_TRACE_ERROR, "invalid audio %d Hz x %d\n", media.audioSampleRate, media.audioChannels);
        return false;
    }
    m_rec = rec;
    m_media = media;
    m_haveParam = true;
    return true;
}

bool Engine::record()
{
    std::lock_guard<std::mutex> lock(m_control);
    // A second record() while running changes nothing and reports success.
    if (m_running)
        return true;
    if (!m_haveParam) {
        ZV_TRACE(ZV_TRACE_ERROR, "record before the parameters were set\n");
        return false;
    }
    EnsureGstInit();
    // One epoch for the whole recording: every encoder and the first continuous file start from
    // it.
    m_epochNs = MonotonicNow();
    m_stopReported = false;
    m_channelCount = m_media.channels;
    const std::int64_t ms = 1000000LL;

    WriterConfig wc;
    wc.callbacks = m_callbacks;
    wc.mainChannels = m_channelCount;
    // Continuous files are at least 1 s long, event and parking maxima default to 60 s when not
    // positive, and negative pre and post times become 0.
    wc.infNs = std::max(1000, m_rec.infRecMs) * ms;
    wc.evtPreNs = std::max(0, m_rec.evtPreMs) * ms;
    wc.evtRecNs = std::max(0, m_rec.evtRecMs) * ms;
    wc.evtMaxNs = (m_rec.evtMaxMs > 0 ? m_rec.evtMaxMs : 60000) * ms;
    wc.parkMaxNs = (m_rec.parkMaxMs > 0 ? m_rec.parkMaxMs : 60000) * ms;
    wc.backup = m_rec.backupWrite != 0;
    wc.backupPreNs = std::max(0, m_rec.backupPreMs) * ms;
    wc.backupRecNs = std::max(0, m_rec.backupRecMs) * ms;
    int keyMs = 0;
    for (int c = 0; c < m_channelCount; ++c) {
        const ZVDVR_CHANNEL_PARAM& p = m_media.channel[c];
        WriterTrack& t = wc.track[kTrackVideo0 + c];
        t.present = true;
        t.width = p.width;
        t.height = p.height;
        t.fps = p.fps;
        // The writer's key interval is the longest intra period of all channels, 1000 ms where
        // unset; intra 500 and 2000 give 2000 ms.
        keyMs = std::max(keyMs, p.intra > 0 ? p.intra : 1000);
    }
    wc.keyIntervalNs = keyMs * ms;
    // Sub streams exist only for channels below ZVDVR_MAX_SUBSTREAMS with positive even sizes;
    // others are skipped silently.
    if (m_rec.subRec) {
        for (int k = 0; k < ZVDVR_MAX_SUBSTREAMS && k < m_channelCount; ++k) {
            const ZVDVR_SUBSTREAM_PARAM& s = m_media.sub[k];
            if (s.width <= 0 || s.height <= 0 || s.fps <= 0 || (s.width | s.height) & 1)
                continue;
            WriterTrack& t = wc.track[kTrackSub0 + k];
            t.present = true;
            t.width = s.width;
            t.height = s.height;
            // A sub stream takes every frame of its camera.
            t.fps = m_media.channel[k].fps;
            ++wc.subStreams;
        }
    }

    // Sound first: whether the files carry a sound track depends on it.
    if (m_media.audioOn) {
        // When sound fails to start, its track stays absent and recording goes on without it; each
        // packet goes to the external callback when enabled, then to the writer.
        bool ok = m_audio.start(m_audioSource, m_media.audioSampleRate, m_media.audioChannels, [this](PacketPtr p) {
            if (m_audioExt && m_callbacks.audioExtProc)
                m_callbacks.audioExtProc(p->bytes.data(), int(p->bytes.size()));
            m_writer.pushPacket(std::move(p));
        });
        if (ok) {
            WriterTrack& t = wc.track[kTrackAudio];
            t.present = true;
            t.sampleRate = m_media.audioSampleRate;
            t.channels = m_media.audioChannels;
        }
    }

    // Indexed by track, copied into the writer's key-frame callback; the pointers refer to
    // encoders inside the channels, which stop() destroys only after the writer has stopped.
    std::vector<VideoEncoder*> encoders(kTrackCount, nullptr);
    for (int c = 0; c < m_channelCount; ++c) {
        m_channels[c] = std::make_unique<Channel>();
        Channel& ch = *m_channels[c];
        ch.index = c;
        ch.param = m_media.channel[c];
        encoders[kTrackVideo0 + c] = &ch.encoder;
        ch.hasSub = wc.track[kTrackSub0 + c].present && c < ZVDVR_MAX_SUBSTREAMS;
        if (ch.hasSub)
            encoders[kTrackSub0 + c] = &ch.subEncoder;
        ch.motion.configure(m_rec.motionSensitivity[c], m_rec.motionThreshold[c], m_rec.motionResizeRatio[c]);
    }
    // The writer starts before the encoders, which are then handed its cut clock.
    m_writer.start(wc, [encoders](int track, std::int64_t timeNs) {
        if (track >= 0 && track < kTrackCount && encoders[track])
            encoders[track]->requestKeyFrame(timeNs);
    });

    bool ok = true;
    for (int c = 0; c < m_channelCount && ok; ++c) {
        Channel& ch = *m_channels[c];
        VideoEncoderConfig ec;
        ec.track = kTrackVideo0 + c;
        ec.inWidth = ec.outWidth = ch.param.width;
        ec.inHeight = ec.outHeight = ch.param.height;
        ec.fps = ch.param.fps;
        ec.bitrate = ch.param.bitrate > 0 ? ch.param.bitrate : 4000000;
        ec.qp = ch.param.qp;
        ec.keyIntervalMs = ch.param.intra > 0 ? ch.param.intra : 1000;
        ec.rotation = ch.param.rotation;
        ec.mirror = ch.param.mirror != 0;
        auto sink = [this](PacketPtr p) { m_writer.pushPacket(std::move(p)); };
        ok = ch.encoder.start(ec, m_epochNs, sink, &m_writer.cuts());
        if (ok && ch.hasSub) {
            // The sub encoder reuses the main configuration: input size of the camera, output size
            // of the sub stream, same fps and key interval.
            const ZVDVR_SUBSTREAM_PARAM& s = m_media.sub[c];
            ec.track = kTrackSub0 + c;
            ec.outWidth = s.width;
            ec.outHeight = s.height;
            ec.bitrate = s.bitrate > 0 ? s.bitrate : 393216;
            ec.qp = s.qp;
            ok = ch.subEncoder.start(ec, m_epochNs, sink, &m_writer.cuts());
        }
    }
    // Every encoder and the audio and writer are stopped, started or not; m_running stays false
    // and the channels stay allocated.
    if (!ok) {
        ZV_TRACE(ZV_TRACE_ERROR, "encoders do not start\n");
        for (int c = 0; c < m_channelCount; ++c) {
            m_channels[c]->encoder.stop(0);
            m_channels[c]->subEncoder.stop(0);
        }
        m_audio.stop();
        m_writer.stop(0);
        return false;
    }
    // Set before the threads start, since each capture loop runs only while it is true.
    m_running = true;
    // Before the first frame: the first file then begins with it.
    if (m_rec.startWrite)
        m_writer.startInf(m_epochNs);
    for (int c = 0; c < m_channelCount; ++c) {
        Channel& ch = *m_channels[c];
        ch.source = m_factory(c);
        // The thread holds a reference into the channel's unique_ptr; stop() joins it before
        // resetting the channel.
        ch.thread = std::thread([this, &ch] { capture(ch); });
    }
    ZV_TRACE(ZV_TRACE_INFO, "recording %d channel(s), sound %s, %s\n", m_channelCount,
        wc.track[kTrackAudio].present ? "on" : "off", m_rec.startWrite ? "writing" : "preview only");
    return true;
}

bool Engine::stop(int flushMs)
{
    std::lock_guard<std::mutex> lock(m_control);
    // exchange lets only one caller shut down, and clearing the flag ends every capture loop
    // before the joins.
    if (!m_running.exchange(false))
        return true;
    std::int64_t start = MonotonicNow();
    // flushMs is one budget for the whole stop, shared through a single deadline.
    std::int64_t limit = std::int64_t(std::max(flushMs, 0)) * 1000000LL;
    std::int64_t deadline = start + limit;
    for (int c = 0; c < m_channelCount; ++c)
        if (m_channels[c]->thread.joinable())
            m_channels[c]->thread.join();
    // Drain the encoders within the limit (a few seconds at most: they keep
    // no more than a frame or two).
    for (int c = 0; c < m_channelCount; ++c) {
        Channel& ch = *m_channels[c];
        // Each encoder gets what is left of the budget, clamped to 0..5000 ms: flushMs 3000 with
        // 1200 ms already spent leaves 1800 ms for the main encoder and the remainder for the sub
        // encoder.
        int left = int(std::clamp<std::int64_t>((deadline - MonotonicNow()) / 1000000LL, 0, 5000));
        ch.encoder.stop(left);
        left = int(std::clamp<std::int64_t>((deadline - MonotonicNow()) / 1000000LL, 0, 5000));
        ch.subEncoder.stop(left);
    }
    m_audio.stop();
    m_writer.stop(deadline);
    // Sources are closed only after the writer has stopped; then the channel and its encoders are
    // destroyed.
    for (int c = 0; c < m_channelCount; ++c) {
        if (m_channels[c]->source)
            m_channels[c]->source->close();
        m_channels[c].reset();
    }
    ZV_TRACE(ZV_TRACE_INFO, "stopped in %lld ms\n", (long long)((MonotonicNow() - start) / 1000000LL));
    return true;
}

void Engine::reportStop()
{
    // Several capture threads may fail; the exchange fires the stop callback once per recording,
    // and record() clears the flag. The engine itself keeps running until stop() is called.
    if (m_stopReported.exchange(true))
        return;
    ZV_TRACE(ZV_TRACE_ERROR, "capture failed: engine stops\n");
    if (m_callbacks.stop)
        m_callbacks.stop(m_callbacks.context);
}

bool Engine::enableMotion(int channel, bool on)
{
    // Switching on needs motion detection enabled in general and for this channel; switching off
    // is always allowed. The wish is kept for the next capture start and, while running, applied
    // to the live channel at once.
    if (channel < 0 || channel >= ZVDVR_MAX_CHANNELS)
        return false;
    std::lock_guard<std::mutex> lock(m_control);
    if (!m_haveParam || channel >= m_media.channels)
        return false;
    if (on && (!m_rec.motionDetect || !m_rec.motionChannel[channel]))
        return false;
    m_motionWanted[channel] = on;
    if (m_running && m_channels[channel])
        m_channels[channel]->motionOn = on;
    return true;
}

bool Engine::putData(const void* data, int size)
{
    // Checked without m_control; records of 1 to 4096 bytes only.
    if (!m_running || !data || size <= 0 || size > 4096)
        return false;
    DataRecord r;
    r.wallMs = std::int64_t(std::time(nullptr)) * 1000;
    timespec ts{};
    // Millisecond wall time from CLOCK_REALTIME, with whole seconds from time() if that clock
    // fails.
    if (clock_gettime(CLOCK_REALTIME, &ts) == 0)
        r.wallMs = std::int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    const auto* p = static_cast<const std::uint8_t*>(data);
    r.bytes.assign(p, p + size);
    m_writer.putData(std::move(r));
    return true;
}

void Engine::takeStills(bool event)
{
    std::lock_guard<std::mutex> lock(m_control);
    if (!m_running)
        return;
    // Only the first two channels take stills; the bits are OR-ed so an event and a user still may
    // both wait for the same frame.
    for (int c = 0; c < 2 && c < m_channelCount; ++c)
        if (m_rec.jpegCapture[c] && m_channels[c])
            m_channels[c]->stillWanted |= event ? 1 : 2;
}

void Engine::capture(Channel& ch)
{
    const ZVDVR_CHANNEL_PARAM& p = ch.param;
    // One byte longer and zero-filled, so the name is terminated even when the field is full.
    char device[sizeof p.device + 1] = {};
    std::memcpy(device, p.device, sizeof p.device);
    if (!ch.source || !ch.source->open(device, p.width, p.height, p.fps)) {
        ZV_TRACE(ZV_TRACE_ERROR, "camera %s of channel %d does not open\n", device, ch.index);
        reportStop();
        return;
    }
    // Read once the camera has opened, so a change made by enableMotion before this point takes
    // effect.
    ch.motionOn = m_motionWanted[ch.index].load();
    // Sized as planar 4:2:0, 12 bits per pixel: 1280x720 gives 1382400 bytes.
    const std::size_t size = std::size_t(p.width) * p.height * 3 / 2;
    std::vector<std::uint8_t> frame(size);
    ZVDVR_STAMP_CB stamp = m_callbacks.frameStamp[ch.index];
    int silentMs = 0;
    while (m_running) {
        Frame f;
        int r = ch.source->read(&f, kReadTimeoutMs);
        // A timeout adds to the silence; any frame resets it.
        if (r == 0) {
            silentMs += kReadTimeoutMs;
            if (silentMs < kCameraSilenceMs)
                continue;
            r = -1;
        }
        if (r < 0) {
            ZV_TRACE(ZV_TRACE_ERROR, "camera %s of channel %d is lost\n", device, ch.index);
            // The thread ends but m_running stays true; the stop callback asks the client to call
            // stop.
            reportStop();
            break;
        }
        silentMs = 0;
        // Detection sees the camera's picture, not the stamps written on it.
        if (ch.motionOn) {
            MotionDetector::Notice n = ch.motion.process(f.data, f.width, f.height, f.timeNs);
            if (n == MotionDetector::kMotion && m_callbacks.motionDetected)
                m_callbacks.motionDetected();
            else if (n == MotionDetector::kNoMotion && m_callbacks.noMotion)
                m_callbacks.noMotion();
        }
        if (ch.index == 0) {
            LaneDetector::Result lr = m_lanes.process(f.data, f.width, f.height, f.timeNs);
            if (lr.calibrationTimeout && m_callbacks.ldwsCalibrationTimeout)
                m_callbacks.ldwsCalibrationTimeout();
            ZVDVR_LDWS_CB cb = lr.warningChanged == 1 ? m_callbacks.ldwsLeft
                : lr.warningChanged == 2              ? m_callbacks.ldwsRight
                : lr.warningChanged == 0              ? m_callbacks.ldwsNone
                                                      : nullptr;
            if (cb)
                cb(&lr.info);
        }
        // All later consumers see the same stamped copy; the source's own buffer is left
        // untouched.
        std::memcpy(frame.data(), f.data, size);
        if (stamp)
            stamp(frame.data(), p.width, p.height);
        // exchange takes and clears the pending stills in one step; a request made after it waits
        // for the next frame.
        int stills = ch.stillWanted.exchange(0);
        if (stills & 1)
            m_writer.pushStill(ch.index, true, frame, p.width, p.height);
        if (stills & 2)
            m_writer.pushStill(ch.index, false, frame, p.width, p.height);
        m_preview.show(ch.index, frame.data(), p.width, p.height, f.timeNs);
        if (m_rec.extProc && m_callbacks.videoExtProc)
            m_callbacks.videoExtProc(frame.data(), int(size));
        // Main and sub encoders get the same picture and capture time, so both follow the same
        // cuts.
        ch.encoder.push(frame.data(), size, f.timeNs);
        if (ch.hasSub)
            ch.subEncoder.push(frame.data(), size, f.timeNs);
    }
}

}  // namespace zvdvr
