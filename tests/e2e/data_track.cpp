// Prints what a recording carries beside its pictures: its length and the
// records of its data track (G-sensor lines, GPS sentences), one a line as
// "<wall-clock ms> <record>", so a scenario can read a file back.
// usage: zv_data_track FILE.avi
extern "C" {
#include <libavformat/avformat.h>
}

#include "data_sei.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zv_data_track FILE.avi\n");
        return 2;
    }
    AVFormatContext* ctx = nullptr;
    if (avformat_open_input(&ctx, argv[1], nullptr, nullptr) < 0 || avformat_find_stream_info(ctx, nullptr) < 0) {
        std::fprintf(stderr, "zv_data_track: cannot read %s\n", argv[1]);
        return 1;
    }
    double seconds = ctx->duration > 0 ? static_cast<double>(ctx->duration) / AV_TIME_BASE : 0;
    std::printf("length %.2f s\n", seconds);
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(ctx, packet) >= 0) {
        // The front camera's track (the first) carries the data records.
        if (packet->stream_index == 0 && packet->size > 0) {
            for (const zvdvr::DataRecord& r : zvdvr::ExtractDataRecords(packet->data, static_cast<size_t>(packet->size)))
                std::printf("%lld %s\n", static_cast<long long>(r.wallMs), std::string(r.bytes.begin(), r.bytes.end()).c_str());
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&ctx);
    return 0;
}
