// AVI writing with FFmpeg's libavformat (GStreamer's avimux takes one video
// stream only).
#include "avi_file.h"

#include "zv_trace.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <time.h>
#include <unistd.h>

namespace zvdvr {

namespace {

// The size of the buffer libavformat fills before calling WriteOut.
constexpr int kIoBufferSize = 64 * 1024;
// The muxer holds packets back to interleave the tracks; a track that stops
// (a lost camera) must not hold the others back longer than this (us).
constexpr std::int64_t kMaxInterleaveUs = 500000;

std::int64_t NowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// The card's folder entry of a new file survives a power cut only once the
// folder itself is synced.
void SyncFolderOf(const std::string& path)
{
    // Examples: "a/b.avi" gives "a", "/b.avi" gives "/", and "b.avi" gives ".".
    std::string::size_type slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

#if LIBAVFORMAT_VERSION_MAJOR >= 61
// libavformat 61 and later pass the data as const. Both shapes forward to the same writer.
int WriteOut(void* self, const std::uint8_t* data, int size) { return AviFile::writeOut(self, data, size); }
#else
int WriteOut(void* self, std::uint8_t* data, int size) { return AviFile::writeOut(self, data, size); }
#endif

}  // namespace

AviFile::~AviFile() { close(); }

// Loops until every byte is written, since write may return short counts, and retries on EINTR. A
// failed or zero-byte write sets m_ioError, so sync() reports failure even if fdatasync succeeds.
// It then returns a negative AVERROR, using EIO when errno is 0.
int AviFile::writeOut(void* selfPtr, const std::uint8_t* data, int size)
{
    auto* self = static_cast<AviFile*>(selfPtr);
    int done = 0;
    while (done < size) {
        ssize_t n = ::write(self->m_fd, data + done, std::size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            self->m_ioError = true;
            return AVERROR(errno ? errno : EIO);
        }
        done += int(n);
    }
    return size;
}

std::int64_t AviFile::seekOut(void* selfPtr, std::int64_t offset, int whence)
{
    auto* self = static_cast<AviFile*>(selfPtr);
    // AVSEEK_SIZE asks for the file size: the end is found, and the position is put back where it
    // was.
    if (whence & AVSEEK_SIZE) {
        off_t here = ::lseek(self->m_fd, 0, SEEK_CUR);
        off_t end = ::lseek(self->m_fd, 0, SEEK_END);
        ::lseek(self->m_fd, here, SEEK_SET);
        return end;
    }
    // AVSEEK_FORCE is a hint flag and is stripped, leaving a plain SEEK_SET, SEEK_CUR or SEEK_END.
    off_t r = ::lseek(self->m_fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return r < 0 ? AVERROR(errno) : std::int64_t(r);
}

bool AviFile::sync()
{
    if (!m_ctx || !m_ctx->pb)
        return false;
    // Pushes the avio buffer through writeOut to the fd before fdatasync, or buffered bytes would
    // not reach the card.
    avio_flush(m_ctx->pb);
    // The time is recorded even when the sync fails, so write() does not retry on every packet.
    m_lastSyncNs = NowNs();
    return ::fdatasync(m_fd) == 0 && !m_ioError;
}

void AviFile::release()
{
    // The avio buffer is the caller's with custom IO, so it is freed here. The context goes next
    // and the fd last. A second call does nothing.
    if (m_ctx) {
        if (m_ctx->pb) {
            av_freep(&m_ctx->pb->buffer);
            avio_context_free(&m_ctx->pb);
        }
        avformat_free_context(m_ctx);
        m_ctx = nullptr;
    }
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool AviFile::open(const std::string& hostPath, const std::vector<AviTrack>& tracks)
{
    if (avformat_alloc_output_context2(&m_ctx, nullptr, "avi", hostPath.c_str()) < 0 || !m_ctx) {
        m_ctx = nullptr;
        return false;
    }
    // If a stream cannot be created, the loop stops. The count check below then leaves m_fd at -1
    // and pb unset, and open fails.
    for (const AviTrack& t : tracks) {
        AVStream* st = avformat_new_stream(m_ctx, nullptr);
        if (!st)
            break;
        AVCodecParameters* par = st->codecpar;
        if (t.video) {
            par->codec_type = AVMEDIA_TYPE_VIDEO;
            par->codec_id = AV_CODEC_ID_H264;
            par->codec_tag = MKTAG('H', '2', '6', '4');
            par->width = t.width;
            par->height = t.height;
            // A time base of 1/fps makes the caller's index a frame number. For audio,
            // 1/sampleRate makes it a sample number.
            st->time_base = AVRational{1, t.fps};
            st->avg_frame_rate = AVRational{t.fps, 1};
            st->r_frame_rate = AVRational{t.fps, 1};
        } else {
            par->codec_type = AVMEDIA_TYPE_AUDIO;
            par->codec_id = AV_CODEC_ID_PCM_S16LE;
            par->sample_rate = t.sampleRate;
            av_channel_layout_default(&par->ch_layout, t.channels);
            par->bits_per_coded_sample = 16;
            par->block_align = 2 * t.channels;
            // For example, 48000 Hz stereo gives 48000 × 2 × 16 = 1,536,000 bit/s.
            par->bit_rate = std::int64_t(t.sampleRate) * t.channels * 16;
            st->time_base = AVRational{1, t.sampleRate};
        }
    }
    // Each open starts every track at index 0 and clears any earlier I/O error.
    m_next.assign(tracks.size(), 0);
    m_ioError = false;
    if (m_ctx->nb_streams == tracks.size())
        m_fd = ::open(hostPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::uint8_t* buffer = m_fd >= 0 ? static_cast<std::uint8_t*>(av_malloc(kIoBufferSize)) : nullptr;
    if (buffer) {
        m_ctx->pb = avio_alloc_context(buffer, kIoBufferSize, 1, this, nullptr,
            WriteOut, &AviFile::seekOut);
        if (!m_ctx->pb)
            av_free(buffer);
    }
    if (!m_ctx->pb) {
        ZV_TRACE(ZV_TRACE_ERROR, "cannot create %s\n", hostPath.c_str());
        release();
        return false;
    }
    // Tells libavformat that pb belongs to this object and must not be closed by it.
    m_ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
    // The muxer's limit is in microseconds, so 500000 is half a second.
    m_ctx->max_interleave_delta = kMaxInterleaveUs;
    if (avformat_write_header(m_ctx, nullptr) < 0) {
        ZV_TRACE(ZV_TRACE_ERROR, "cannot write the header of %s\n", hostPath.c_str());
        release();
        return false;
    }
    // The header is on the card before the first frame: a file cut at any
    // moment is one that repair recognises.
    if (!sync())
        ZV_TRACE(ZV_TRACE_ERROR, "cannot sync %s\n", hostPath.c_str());
    // Syncs the folder after the header, so the new file's entry survives a power cut too.
    SyncFolderOf(hostPath);
    return true;
}

bool AviFile::write(int track, const std::uint8_t* data, std::size_t size, std::int64_t index, std::int64_t duration, bool key)
{
    if (!m_ctx || track < 0 || track >= int(m_next.size()))
        return false;
    // Two frames on one index would be refused by the muxer: keep the order.
    if (index < m_next[track])
        index = m_next[track];
    AVPacket* pkt = av_packet_alloc();
    if (!pkt || av_new_packet(pkt, int(size)) < 0) {
        av_packet_free(&pkt);
        return false;
    }
    std::copy(data, data + size, pkt->data);
    pkt->stream_index = track;
    pkt->pts = pkt->dts = index;
    pkt->duration = duration;
    if (key)
        pkt->flags |= AV_PKT_FLAG_KEY;
    // Stream time bases may be changed by the muxer at the header.
    AVStream* st = m_ctx->streams[track];
    // The caller's index is in 1/fps (the inverted average frame rate) or 1/sample_rate. It is
    // rescaled to whatever time base the muxer settled on at the header: at 30 fps, tb is 1/30.
    AVRational tb = m_ctx->streams[track]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO
        ? AVRational{st->avg_frame_rate.den, st->avg_frame_rate.num}
        : AVRational{1, st->codecpar->sample_rate};
    av_packet_rescale_ts(pkt, tb, st->time_base);
    int r = av_interleaved_write_frame(m_ctx, pkt);
    av_packet_free(&pkt);
    // Advances even when the muxer refused the packet.
    m_next[track] = index + duration;
    // The sync interval is checked only when a packet arrives, so with no packets no sync happens.
    if (NowNs() - m_lastSyncNs >= m_syncIntervalNs)
        sync();
    return r >= 0;
}

bool AviFile::close()
{
    if (!m_ctx)
        return true;
    // The trailer writes the index. Release follows whatever the result, and false means the
    // trailer, the final sync or an earlier write failed.
    bool ok = av_write_trailer(m_ctx) >= 0;
    ok = sync() && ok;
    release();
    return ok;
}

}  // namespace zvdvr
