// AVI writing with FFmpeg's libavformat (GStreamer's avimux takes one video
// stream only).
#include "avi_file.h"

#include "zv_trace.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace zvdvr {

AviFile::~AviFile() { close(); }

bool AviFile::open(const std::string& hostPath, const std::vector<AviTrack>& tracks)
{
    if (avformat_alloc_output_context2(&m_ctx, nullptr, "avi", hostPath.c_str()) < 0 || !m_ctx) {
        m_ctx = nullptr;
        return false;
    }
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
            par->bit_rate = std::int64_t(t.sampleRate) * t.channels * 16;
            st->time_base = AVRational{1, t.sampleRate};
        }
    }
    m_next.assign(tracks.size(), 0);
    if (m_ctx->nb_streams != tracks.size() || avio_open(&m_ctx->pb, hostPath.c_str(), AVIO_FLAG_WRITE) < 0) {
        ZV_TRACE(ZV_TRACE_ERROR, "cannot create %s\n", hostPath.c_str());
        avformat_free_context(m_ctx);
        m_ctx = nullptr;
        return false;
    }
    if (avformat_write_header(m_ctx, nullptr) < 0) {
        ZV_TRACE(ZV_TRACE_ERROR, "cannot write the header of %s\n", hostPath.c_str());
        avio_closep(&m_ctx->pb);
        avformat_free_context(m_ctx);
        m_ctx = nullptr;
        return false;
    }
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
    AVRational tb = m_ctx->streams[track]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO
        ? AVRational{st->avg_frame_rate.den, st->avg_frame_rate.num}
        : AVRational{1, st->codecpar->sample_rate};
    av_packet_rescale_ts(pkt, tb, st->time_base);
    int r = av_interleaved_write_frame(m_ctx, pkt);
    av_packet_free(&pkt);
    m_next[track] = index + duration;
    return r >= 0;
}

bool AviFile::close()
{
    if (!m_ctx)
        return true;
    bool ok = av_write_trailer(m_ctx) >= 0;
    if (avio_closep(&m_ctx->pb) < 0)
        ok = false;
    avformat_free_context(m_ctx);
    m_ctx = nullptr;
    return ok;
}

}  // namespace zvdvr
