// JPEG stills through libavcodec.
#include "jpeg_still.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <cstring>

namespace zvdvr {

// Every failure jumps to the shared cleanup and returns the vector still empty.
std::vector<std::uint8_t> EncodeJpeg(const std::uint8_t* i420, int width, int height, int quality)
{
    std::vector<std::uint8_t> out;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!codec)
        return out;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    if (!ctx || !frame || !pkt)
        goto done;
    ctx->width = width;
    ctx->height = height;
    ctx->pix_fmt = AV_PIX_FMT_YUVJ420P;
    ctx->time_base = AVRational{1, 25};
    ctx->flags |= AV_CODEC_FLAG_QSCALE;
    // Quality sets a fixed quantiser, where lower means finer. For example, 100 gives 31-29 = 2,
    // 50 gives 31-14 = 17, and 1 gives 31. Zero or negative selects a fixed 4.
    ctx->global_quality = FF_QP2LAMBDA * (quality > 0 ? (31 - quality * 29 / 100) : 4);
    if (avcodec_open2(ctx, codec, nullptr) < 0)
        goto done;
    frame->format = ctx->pix_fmt;
    frame->width = width;
    frame->height = height;
    frame->quality = ctx->global_quality;
    if (av_frame_get_buffer(frame, 0) < 0)
        goto done;
    // Planes are copied row by row because the encoder's linesize may include padding while the
    // input is packed. For 640x480, U starts at 307200 and V at 384000, each 320x240.
    for (int plane = 0; plane < 3; ++plane) {
        int w = plane ? width / 2 : width;
        int h = plane ? height / 2 : height;
        const std::uint8_t* src = i420 + (plane == 0 ? 0 : plane == 1 ? std::size_t(width) * height
                                                                      : std::size_t(width) * height * 5 / 4);
        for (int r = 0; r < h; ++r)
            std::memcpy(frame->data[plane] + std::size_t(r) * frame->linesize[plane], src + std::size_t(r) * w, w);
    }
    // Sending a null frame right after the picture flushes the encoder, so its one packet can be
    // received at once.
    if (avcodec_send_frame(ctx, frame) >= 0 && avcodec_send_frame(ctx, nullptr) >= 0 &&
        avcodec_receive_packet(ctx, pkt) >= 0)
        out.assign(pkt->data, pkt->data + pkt->size);
done:
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return out;
}

}  // namespace zvdvr
