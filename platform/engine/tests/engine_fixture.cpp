// The engine tests' recorder stand-in and file readers.
#include "engine_fixture.h"

#include "data_sei.h"
#include "fake_board.h"
#include "frame_source.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace enginetest {

// Answers the engine's callbacks for the tests and reads finished recordings back. SetUp installs
// naming and completion callbacks that take the fixture as context; callbacks without a context
// argument (frame stamps, motion, lane warnings) reach it through s_current, which is set in SetUp
// and cleared in TearDown. Every record is appended under m_mutex, and each naming, completion and
// lane callback notifies m_changed, which is what WaitDone and WaitFor block on. ProbeFile counts
// packets with libavformat, DecodeFrameNumbers decodes the video with a GStreamer pipeline to read
// the pattern's frame numbers, and FfprobeStreams runs ffprobe as a child process.
EngineTest* EngineTest::s_current = nullptr;

namespace {

// Both tables are indexed by the Kind enum, so their order must match INF, EVT, PRK, EVTJPG,
// USRJPG, USR, BACKUP, SUB.
const char* kFolder[KIND_COUNT] = {"NORMAL", "EVENT", "PARK", "EVENT_JPG", "CAPTURE", "MANUAL", "BACKUP", "subrec"};
const char* kExt[KIND_COUNT] = {"tmp", "tmp", "tmp", "jpg", "jpg", "avi", "avi", "avi"};

// A refused name counts m_failNames[K] down, records an empty path but no index (so m_namedIndex
// can be shorter than m_named), and returns 0. Otherwise the counter is shared across all kinds:
// the third name overall, for INF with index 1, is "/mnt/mmc/NORMAL/003_1.tmp".
template <int K>
int MakeName(void* context, int index, char* path)
{
    auto* t = static_cast<EngineTest*>(context);
    std::lock_guard<std::mutex> lock(t->m_mutex);
    if (t->m_failNames[K] > 0) {
        --t->m_failNames[K];
        t->m_named[K].push_back("");
        t->m_changed.notify_all();
        return 0;
    }
    std::snprintf(path, ZVDVR_FILENAME_MAX, "/mnt/mmc/%s/%03d_%d.%s", kFolder[K], ++t->m_nameCounter, index, kExt[K]);
    t->m_named[K].push_back(path);
    t->m_namedIndex[K].push_back(index);
    t->m_changed.notify_all();
    return 1;
}

// Records the finished path as the engine reports it and always returns 1.
template <int K>
int Done(void* context, const char* path)
{
    auto* t = static_cast<EngineTest*>(context);
    std::lock_guard<std::mutex> lock(t->m_mutex);
    t->m_done[K].push_back(path);
    t->m_changed.notify_all();
    return 1;
}

// Ignores the picture and only counts the frame for channel C; no fixture may be current, so
// s_current is checked first.
template <int C>
void Stamp(std::uint8_t*, int, int)
{
    if (EngineTest::s_current)
        EngineTest::s_current->CountFrame(C);
}

int StopCb(void* context)
{
    ++static_cast<EngineTest*>(context)->m_stops;
    return 1;
}

// There is no context argument here, so the counts go to the fixture in s_current.
int MotionCb()
{
    ++EngineTest::s_current->m_motion;
    return 1;
}

int NoMotionCb()
{
    ++EngineTest::s_current->m_noMotion;
    return 1;
}

// W is the code stored in m_ldws (0 none, 1 left, 2 right). A null info is stored as a
// value-initialised record; the time-out below adds code 3 without any info, so m_ldwsInfo lines
// up only with the warnings.
template <int W>
int LdwsCb(ZVDVR_LDWS_INFO* info)
{
    EngineTest* t = EngineTest::s_current;
    std::lock_guard<std::mutex> lock(t->m_mutex);
    t->m_ldws.push_back(W);
    t->m_ldwsInfo.push_back(info ? *info : ZVDVR_LDWS_INFO{});
    t->m_changed.notify_all();
    return 1;
}

int LdwsTimeoutCb()
{
    EngineTest* t = EngineTest::s_current;
    std::lock_guard<std::mutex> lock(t->m_mutex);
    t->m_ldws.push_back(3);
    t->m_changed.notify_all();
    return 1;
}

}  // namespace

// The tests reach these through the fixture's friends above.
void EngineTest::SetUp()
{
    // s_current is set before the engine exists because callbacks may arrive as soon as it is
    // created.
    s_current = this;
    for (const char* f : kFolder)
        std::filesystem::create_directories(m_root.host(std::string("/mnt/mmc/") + f));
    // Starting from a zeroed record leaves every callback that is not set here null.
    m_callbacks = ZVDVR_CALLBACK{};
    m_callbacks.stop = StopCb;
    m_callbacks.makeInfName = MakeName<INF>;
    m_callbacks.makeEvtName = MakeName<EVT>;
    m_callbacks.makePrkName = MakeName<PRK>;
    m_callbacks.makeEvtJpgName = MakeName<EVTJPG>;
    m_callbacks.makeUsrJpgName = MakeName<USRJPG>;
    m_callbacks.makeUsrName = MakeName<USR>;
    m_callbacks.makeBackupName = MakeName<BACKUP>;
    m_callbacks.makeSubName = MakeName<SUB>;
    m_callbacks.infDone = enginetest::Done<INF>;
    m_callbacks.evtDone = enginetest::Done<EVT>;
    m_callbacks.prkDone = enginetest::Done<PRK>;
    m_callbacks.evtJpgDone = enginetest::Done<EVTJPG>;
    m_callbacks.usrJpgDone = enginetest::Done<USRJPG>;
    m_callbacks.usrDone = enginetest::Done<USR>;
    m_callbacks.backupDone = enginetest::Done<BACKUP>;
    m_callbacks.subDone = enginetest::Done<SUB>;
    m_callbacks.motionDetected = MotionCb;
    m_callbacks.noMotion = NoMotionCb;
    m_callbacks.frameStamp[0] = Stamp<0>;
    m_callbacks.frameStamp[1] = Stamp<1>;
    m_callbacks.frameStamp[2] = Stamp<2>;
    m_callbacks.frameStamp[3] = Stamp<3>;
    m_callbacks.ldwsNone = LdwsCb<0>;
    m_callbacks.ldwsLeft = LdwsCb<1>;
    m_callbacks.ldwsRight = LdwsCb<2>;
    m_callbacks.ldwsCalibrationTimeout = LdwsTimeoutCb;
    m_callbacks.context = this;
    m_engine = ZVDVR_Create(&m_callbacks);
    ASSERT_NE(m_engine, nullptr);
    // Defaults are applied after creation, so each test edits m_rec and m_media before calling
    // Record.
    DefaultParams();
}

void EngineTest::TearDown()
{
    // The engine is destroyed first, so its files are closed before any copy is made.
    if (m_engine)
        ZVDVR_Destroy(m_engine);
    // For looking at the files of a failing test: ZV_ENGINE_TEST_KEEP=<folder>.
    if (const char* keep = std::getenv("ZV_ENGINE_TEST_KEEP"))
        std::filesystem::copy(m_root.host("/mnt/mmc"), keep,
            std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    m_engine = nullptr;
    s_current = nullptr;
}

void EngineTest::DefaultParams(int channels)
{
    // Defaults: pre-event 2 s, event 1 s, event maximum 60 s, parking 30 s, and a key frame every
    // 1000 ms on each channel.
    m_rec = ZVDVR_REC_PARAM{};
    m_rec.startWrite = 1;
    m_rec.const8 = 1;
    m_rec.jpegOnEvent = 1;
    m_rec.infRecMs = 1000;
    m_rec.evtPreMs = 2000;
    m_rec.evtRecMs = 1000;
    m_rec.evtMaxMs = 60000;
    m_rec.parkRecMs = 30000;
    m_rec.parkMaxMs = 60000;
    m_rec.motionDetect = 1;
    for (int c = 0; c < 4; ++c) {
        m_rec.motionChannel[c] = 1;
        m_rec.motionSensitivity[c] = 2;
        m_rec.motionThreshold[c] = 127;
        m_rec.motionResizeRatio[c] = 4;
    }
    m_media = ZVDVR_MEDIA_PARAM{};
    m_media.channels = channels;
    m_media.const8 = 1;
    for (int c = 0; c < channels; ++c) {
        ZVDVR_CHANNEL_PARAM& p = m_media.channel[c];
        p.width = 160;
        p.height = 120;
        p.bitrate = 300000;
        p.qp = 10;
        p.fps = 15;
        p.intra = 1000;
        std::snprintf(p.device, sizeof p.device, "/dev/video%d", c == 0 ? 7 : 1);
    }
    m_media.audioSampleRate = 16000;
    m_media.audioChannels = 1;
    m_media.audioBits = 16;
    m_media.audioCodec = 3;
    m_sourceOptions = [](int) { return zvdvr::TestPatternOptions{}; };
}

void EngineTest::UseSources(std::function<zvdvr::TestPatternOptions(int)> options)
{
    m_sourceOptions = std::move(options);
}

bool EngineTest::Record()
{
    // The lambda captures a copy of the options, so a later UseSources does not change a factory
    // that is already installed, and the factory does not refer back to the fixture.
    auto options = m_sourceOptions;
    zvdvr::SetFrameSourceFactory(m_engine, [options](int c) { return zvdvr::MakeTestPatternSource(options(c)); });
    // Record is only attempted when SetParam succeeds.
    return ZVDVR_SetParam(m_engine, &m_rec, &m_media) && ZVDVR_Record(m_engine);
}

void EngineTest::CountFrame(int channel)
{
    // The counter is atomic and bumped without m_mutex; the notify wakes WaitFor so it can check
    // frame-count conditions.
    ++m_frames[channel];
    m_changed.notify_all();  // WaitFor on frame counts
}

bool EngineTest::WaitFor(const std::function<bool()>& condition, int timeoutMs)
{
    // The predicate runs with m_mutex released, so the condition can call Named or Done, which
    // lock it themselves. It is locked again before wait_for continues. On a time-out the result
    // is the predicate's last value.
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        lock.unlock();
        bool r = condition();
        lock.lock();
        return r;
    });
}

bool EngineTest::WaitDone(Kind kind, std::size_t count, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Woken by the completion callbacks; the count is checked under m_mutex.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_done[kind].size() >= count; });
}

std::vector<std::string> EngineTest::Named(Kind kind)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Returns a copy taken under the lock, so the caller's vector does not change as later
    // callbacks arrive.
    return m_named[kind];
}

std::vector<std::string> EngineTest::Done(Kind kind)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_done[kind];
}

FileInfo ProbeFile(const std::string& hostPath)
{
    FileInfo info;
    AVFormatContext* ctx = nullptr;
    // Failure to open or read stream info returns info with ok still false.
    if (avformat_open_input(&ctx, hostPath.c_str(), nullptr, nullptr) < 0)
        return info;
    if (avformat_find_stream_info(ctx, nullptr) < 0) {
        avformat_close_input(&ctx);
        return info;
    }
    std::vector<long> samples(ctx->nb_streams, 0);
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        FileInfo::Stream s;
        AVCodecParameters* par = ctx->streams[i]->codecpar;
        s.type = av_get_media_type_string(par->codec_type) ? av_get_media_type_string(par->codec_type) : "?";
        s.codec = avcodec_get_name(par->codec_id);
        s.width = par->width;
        s.height = par->height;
        s.sampleRate = par->sample_rate;
        info.streams.push_back(s);
    }
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(ctx, pkt) >= 0) {
        auto& s = info.streams[pkt->stream_index];
        // Empty packets are skipped, so packets, keyPackets, tags and firstIsKey describe only
        // packets that carry data.
        if (pkt->size > 0) {
            if (s.packets == 0)
                s.firstIsKey = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
            ++s.packets;
            if (pkt->flags & AV_PKT_FLAG_KEY)
                ++s.keyPackets;
            if (pkt->size >= 8)
                s.tags.push_back((long(pkt->data[pkt->size - 3]) << 8) | pkt->data[pkt->size - 2]);
            if (s.type == "audio")
                samples[pkt->stream_index] += pkt->size / 2;
            // Data records are read only from stream 0.
            if (pkt->stream_index == 0)
                for (auto& r : zvdvr::ExtractDataRecords(pkt->data, std::size_t(pkt->size)))
                    info.dataRecords.push_back(r.bytes);
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    // Streams with no sample rate keep seconds at 0.
    for (unsigned i = 0; i < ctx->nb_streams; ++i)
        if (info.streams[i].sampleRate > 0)
            info.streams[i].seconds = double(samples[i]) / info.streams[i].sampleRate;
    avformat_close_input(&ctx);
    info.ok = true;
    return info;
}

std::vector<std::vector<long>> DecodeFrameNumbers(const std::string& hostPath, int videoTracks, std::vector<bool> turned)
{
    // Tracks not listed in `turned` are read unrotated.
    turned.resize(videoTracks, false);
    gst_init(nullptr, nullptr);
    // Streams without packets get no branch: a sink that never gets data
    // would hold the pipeline before playing.
    FileInfo probe = ProbeFile(hostPath);
    std::vector<bool> linked(videoTracks, false);
    // The avidemux pads are named video_N by track, which is why the linked tracks are addressed
    // as d.video_N.
    std::string desc = "filesrc location=\"" + hostPath + "\" ! avidemux name=d ";
    for (int t = 0; t < videoTracks; ++t) {
        linked[t] = t < int(probe.streams.size()) && probe.streams[t].packets > 0;
        if (linked[t])
            desc += "d.video_" + std::to_string(t) + " ! queue2 ! h264parse ! avdec_h264 ! video/x-raw,format=I420 ! "
                    "appsink name=s" + std::to_string(t) + " sync=false ";
    }
    for (const auto& s : probe.streams)
        if (s.type == "audio" && s.packets > 0)
            desc += "d.audio_0 ! queue2 ! fakesink sync=false";
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(desc.c_str(), &error);
    // An unparsable description returns an empty result without recording a failure.
    if (error) {
        g_error_free(error);
        if (pipeline)
            gst_object_unref(pipeline);
        return {};
    }
    std::vector<std::vector<long>> numbers(videoTracks);
    struct Ctx {
        std::vector<long>* out;
        std::mutex* mutex;
        bool turned;
    };
    std::mutex mutex;
    // ctxs is sized once and never resized, so the addresses handed to the sinks stay valid. The
    // shared mutex guards the output vectors because the sinks call back on their own streaming
    // threads.
    std::vector<Ctx> ctxs(videoTracks);
    for (int t = 0; t < videoTracks; ++t) {
        ctxs[t] = Ctx{&numbers[t], &mutex, turned[t]};
        if (!linked[t])
            continue;
        GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), ("s" + std::to_string(t)).c_str());
        GstAppSinkCallbacks cb{};
        // The lambda captures nothing, so it converts to the function pointer that
        // GstAppSinkCallbacks needs.
        cb.new_sample = [](GstAppSink* s, gpointer user) -> GstFlowReturn {
            auto* c = static_cast<Ctx*>(user);
            GstSample* sample = gst_app_sink_pull_sample(s);
            if (!sample)
                return GST_FLOW_EOS;
            GstVideoInfo vi;
            GstVideoFrame frame;
            if (gst_video_info_from_caps(&vi, gst_sample_get_caps(sample)) &&
                gst_video_frame_map(&frame, &vi, gst_sample_get_buffer(sample), GST_MAP_READ)) {
                const auto* y = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
                int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
                int w = GST_VIDEO_FRAME_WIDTH(&frame), h = GST_VIDEO_FRAME_HEIGHT(&frame);
                std::vector<std::uint8_t> back;
                // Turning by 180 degrees reverses both rows and columns into a tightly packed
                // copy. At 160x120, pixel (row 0, column 0) lands at 119*160+159 = 19199, the last
                // index.
                if (c->turned) {
                    back.resize(std::size_t(w) * h);
                    for (int r = 0; r < h; ++r)
                        for (int x = 0; x < w; ++x)
                            back[std::size_t(h - 1 - r) * w + (w - 1 - x)] = y[std::size_t(r) * stride + x];
                    y = back.data();
                    stride = w;
                }
                // The frame number is read from the luma plane only.
                long n = zvdvr::ReadTestPatternNumber(y, stride, h);
                gst_video_frame_unmap(&frame);
                std::lock_guard<std::mutex> lock(*c->mutex);
                c->out->push_back(n);
            }
            gst_sample_unref(sample);
            return GST_FLOW_OK;
        };
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &cb, &ctxs[t], nullptr);
        gst_object_unref(sink);
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    // Waits up to 20 s for end of stream or an error. A time-out leaves msg null, so ok is false
    // and the result is empty, with no failure added.
    GstMessage* msg = gst_bus_timed_pop_filtered(bus, 20 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    bool ok = msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS;
    if (msg && !ok) {
        GError* err = nullptr;
        gst_message_parse_error(msg, &err, nullptr);
        // A file that fails to play is copied to a fixed path for inspection before the failure is
        // reported.
        std::filesystem::copy_file(hostPath, "/tmp/engine_failed.avi", std::filesystem::copy_options::overwrite_existing);
        ADD_FAILURE() << "playing " << hostPath << ": " << (err ? err->message : "?");
        if (err)
            g_error_free(err);
    }
    if (msg)
        gst_message_unref(msg);
    gst_object_unref(bus);
    // The pipeline is set to NULL before its last reference is dropped.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    if (!ok)
        return {};
    return numbers;
}

std::vector<std::string> FfprobeStreams(const std::string& hostPath)
{
    std::vector<std::string> out;
    int fds[2];
    if (pipe(fds) != 0)
        return out;
    pid_t pid = fork();
    if (pid == 0) {
        // In the child, stdout goes into the pipe. If exec fails the child exits with 127 and
        // writes nothing, so the caller gets an empty list.
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        execlp("ffprobe", "ffprobe", "-v", "error", "-show_entries", "stream=codec_type,codec_name", "-of", "csv=p=0",
            hostPath.c_str(), (char*)nullptr);
        _exit(127);
    }
    // The parent closes its write end so that read returns end of file once the child exits.
    close(fds[1]);
    std::string text;
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        text.append(buf, std::size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    std::size_t start = 0;
    // Output is split on newlines and empty lines are dropped; the last line is kept even without
    // a trailing newline.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

}  // namespace enginetest
