// Frame requests checked against the frame an independent decoder makes of
// the same file, and the player's records, frame-buffer table and push mode.
#include "player_fixture.h"

#include "pixels.h"
#include "zvbb_msg.h"
#include "zvbbipc.h"
#include "zvmp_conv.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include <cstring>
#include <fstream>
#include <thread>
#include <tuple>

namespace playertest {
namespace {

// A decoded I420 picture padded as the player pads it: size rounded up to
// 16, Y 0 and U = V = 127 outside the picture.
struct Frame {
    int width = 0, height = 0;  // padded
    std::vector<std::uint8_t> yuv;
    std::uint8_t* y() { return yuv.data(); }
    std::uint8_t* u() { return yuv.data() + width * height; }
    std::uint8_t* v() { return u() + width / 2 * height / 2; }
};

// The first frame of the file's first video track, through a decoder of
// its own.
Frame DecodeFirstFrame(const std::string& hostPath)
{
    gchar* description = g_strdup_printf(
        "filesrc location=\"%s\" ! avidemux ! h264parse ! avdec_h264 ! video/x-raw,format=I420 ! appsink name=out",
        hostPath.c_str());
    GstElement* pipeline = gst_parse_launch(description, nullptr);
    g_free(description);
    Frame f;
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink));
    GstVideoInfo info;
    GstVideoFrame frame;
    if (sample && gst_video_info_from_caps(&info, gst_sample_get_caps(sample))
        && gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) {
        int w = GST_VIDEO_FRAME_WIDTH(&frame), h = GST_VIDEO_FRAME_HEIGHT(&frame);
        f.width = (w + 15) & ~15;
        f.height = (h + 15) & ~15;
        f.yuv.assign(std::size_t(f.width) * f.height * 3 / 2, 127);
        std::memset(f.yuv.data(), 0, std::size_t(f.width) * f.height);
        for (int p = 0; p < 3; ++p) {
            std::uint8_t* plane = p == 0 ? f.y() : p == 1 ? f.u() : f.v();
            int div = p == 0 ? 1 : 2;
            for (int row = 0; row < h / div; ++row)
                std::memcpy(plane + row * (f.width / div),
                    static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, p))
                        + row * GST_VIDEO_FRAME_PLANE_STRIDE(&frame, p),
                    w / div);
        }
        gst_video_frame_unmap(&frame);
    }
    if (sample)
        gst_sample_unref(sample);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    return f;
}

// The I420 cut (ow x oh at ox, oy) of a padded frame.
std::vector<std::uint8_t> Cut(Frame& f, int ox, int oy, int ow, int oh)
{
    std::vector<std::uint8_t> out(std::size_t(ow) * oh * 3 / 2);
    for (int row = 0; row < oh; ++row)
        std::memcpy(&out[row * ow], f.y() + (oy + row) * f.width + ox, ow);
    std::uint8_t* u = &out[ow * oh];
    std::uint8_t* v = u + ow / 2 * oh / 2;
    for (int row = 0; row < oh / 2; ++row) {
        std::memcpy(u + row * ow / 2, f.u() + (oy / 2 + row) * f.width / 2 + ox / 2, ow / 2);
        std::memcpy(v + row * ow / 2, f.v() + (oy / 2 + row) * f.width / 2 + ox / 2, ow / 2);
    }
    return out;
}

std::vector<std::uint8_t> AsFormat(std::vector<std::uint8_t> yuv, int w, int h, int format)
{
    if (format == ZVMP_FRAME_YUV420)
        return yuv;
    std::vector<std::uint8_t> out(std::size_t(w) * h * (format == ZVMP_FRAME_RGB565 ? 2 : 3));
    std::uint8_t* u = &yuv[w * h];
    (format == ZVMP_FRAME_RGB565 ? ConvIYUVtoRGB565 : ConvIYUVtoRGB888)(out.data(), w, h, 0, yuv.data(), u,
        u + w / 2 * h / 2, 0);
    return out;
}

class FrameTest : public PlayerTest {
public:
    // Asks for a frame; the image in shared memory, empty without an answer.
    std::vector<std::uint8_t> Request(ZVMPFrameRequestParam* r)
    {
        ClearMessages();
        EXPECT_TRUE(ZVMP_RequestFrameData(m_mp, r));
        Message done;
        if (!WaitMessage(ZVMP_MSG_FRAME_DONE, 50, &done))
            return {};
        EXPECT_EQ(done.data.size(), sizeof(*r));
        std::memcpy(r, done.data.data(), sizeof(*r));
        void* address = nullptr;
        ZVBBShmHandle shm = ZVBBShmCreate(ZVBB_KEY_FRAME_SHM, r->size, &address);
        std::vector<std::uint8_t> image(static_cast<std::uint8_t*>(address),
            static_cast<std::uint8_t*>(address) + r->size);
        ZVBBShmDestroy(shm);
        return image;
    }
};

// The 168 x 94 file is held by the decoder as 176 x 96. The player shows it
// in a 240 x 160 window; the UI asks in 480 x 320 screen coordinates.
TEST_F(FrameTest, RequestsCutTheShownFrameInEachFormatAndZoom)
{
    const std::string file = GetRecordings().single;
    Frame reference = DecodeFirstFrame(file);
    ASSERT_EQ(reference.width, 176);
    ASSERT_EQ(reference.height, 96);

    ZVMPDisplayParam display = Display(false);
    display.window[0] = ZVMPWindow{0, 0, 240, 160, 1, 0, 1};
    ZVMPMediaParam media = Media(OnCard(file, "single.avi"), 1);
    ASSERT_TRUE(ZVMP_SetDisplay(m_mp, &display) && ZVMP_SetMedia(m_mp, &media) && ZVMP_Play(m_mp));
    ASSERT_TRUE(ZVMP_Pause(m_mp));
    ASSERT_TRUE(ZVMP_Seek(m_mp, 0, 0));
    Settle();

    // The zoomed frame (0.3 x 480 x 320 = 144 x 96) as the scaler makes it.
    Frame zoomed;
    zoomed.width = 144;
    zoomed.height = 96;
    zoomed.yuv.resize(144 * 96 * 3 / 2);
    SimScaleI420(reference.y(), reference.u(), reference.v(), 176, 96, 176, 88, zoomed.yuv.data(), 144, 96);

    struct Case {
        const char* what;
        int x, y;
        float zoom;
        Frame* frame;
        int ox, oy;   // where the cut lies in that frame
        int rx, ry;   // the touch point inside the image
    } cases[] = {
        // Centre (120, 80) -> screen (240, 160) -> frame (88, 48).
        {"original size, centre", 120, 80, 0.0f, &reference, 56, 24, 32, 24},
        // Near the corner the cut stops at the frame's edge.
        {"zoomed, corner", 235, 155, 0.3f, &zoomed, 80, 48, 61, 45},
    };
    for (const Case& c : cases) {
        for (int format : {ZVMP_FRAME_YUV420, ZVMP_FRAME_RGB565, ZVMP_FRAME_RGB888}) {
            SCOPED_TRACE(std::string(c.what) + ", format " + std::to_string(format));
            ZVMPFrameRequestParam r{480, 320, std::uint16_t(c.x), std::uint16_t(c.y), 60, 41, 0, c.zoom, format, 0};
            std::vector<std::uint8_t> image = Request(&r);
            ASSERT_FALSE(image.empty());
            EXPECT_EQ(r.width, 64);
            EXPECT_EQ(r.height, 48);
            EXPECT_EQ(r.x, c.rx);
            EXPECT_EQ(r.y, c.ry);
            std::vector<std::uint8_t> want = AsFormat(Cut(*c.frame, c.ox, c.oy, 64, 48), 64, 48, format);
            EXPECT_EQ(r.size, want.size());
            std::size_t differ = 0, firstDiffer = 0;
            for (std::size_t i = 0; i < std::min(image.size(), want.size()); ++i)
                if (image[i] != want[i] && differ++ == 0)
                    firstDiffer = i;
            EXPECT_EQ(differ, 0u) << "first at byte " << firstDiffer;
        }
    }

    // No answer: zoom 1, a zoom beyond 10, a touch outside the window.
    for (auto [x, y, zoom] : {std::tuple{120, 80, 1.0f}, std::tuple{120, 80, 12.0f}, std::tuple{300, 200, 0.0f}}) {
        ZVMPFrameRequestParam r{480, 320, std::uint16_t(x), std::uint16_t(y), 64, 48, 0, zoom, 0, 0};
        EXPECT_TRUE(Request(&r).empty()) << x << "," << y << " zoom " << zoom;
    }
    // A track index beyond 2 means the main track.
    ZVMPFrameRequestParam r{480, 320, 120, 80, 64, 48, 0, 0.0f, 0, 7};
    EXPECT_EQ(Request(&r), Cut(reference, 56, 24, 64, 48));

    ZVMP_Stop(m_mp);
    ZVMPFrameRequestParam none{480, 320, 120, 80, 64, 48, 0, 0.0f, 0, 0};
    EXPECT_TRUE(Request(&none).empty()) << "no frame without a pipeline";
}

// "/proc/fb" of the simulated board: line 0 the LCD, line 1 the TV.
TEST_F(PlayerTest, DisplayRecordsTakeTheOutputsDeviceAndRoundWidths)
{
    EXPECT_STREQ(ZVMP_FbDevice(ZVMP_OUTPUT_LCD), "/dev/fb0");
    EXPECT_STREQ(ZVMP_FbDevice(ZVMP_OUTPUT_TV), "/dev/fb1");
    EXPECT_STREQ(ZVMP_FbDevice(ZVMP_OUTPUT_HDMI), "");
    ZVMPDisplayParam d = Display(true);
    d.window[0].width = 100;
    d.window[1].width = 321;
    d.device = ZVMP_OUTPUT_TV;
    ASSERT_TRUE(ZVMP_SetDisplay(m_mp, &d));
    EXPECT_EQ(d.window[0].width, 112);
    EXPECT_EQ(d.window[1].width, 336);
    EXPECT_STREQ(d.fbDevice, "/dev/fb1");
    EXPECT_FALSE(ZVMP_SetDisplay(m_mp, nullptr));
    EXPECT_FALSE(ZVMP_SetMedia(m_mp, nullptr));
    EXPECT_FALSE(ZVMP_Play(nullptr));
}

// Moving the windows while playing: the picture follows to the new window.
TEST_F(PlayerTest, WindowsMoveWhilePlaying)
{
    ASSERT_TRUE(Play(OnCard(GetRecordings().engine, "rec.avi"), 3, true));
    ASSERT_TRUE(WaitUntil([&] { return Plane(240, 0).pictures > 0; }, 2000));
    ZVMPDisplayParam swapped = Display(true);
    swapped.window[1] = ZVMPWindow{0, 160, 240, 160, 1, 0, 2};
    swapped.window[0].order = 2;
    swapped.window[1].order = 1;
    ASSERT_TRUE(ZVMP_SetDisplay(m_mp, &swapped));
    PlaneView moved = Plane(0, 160);
    ASSERT_TRUE(moved.found);
    EXPECT_TRUE(moved.on);
    EXPECT_GT(moved.pictures, 0u) << "the last frame is shown at once in the new window";
    EXPECT_LT(moved.layer, Plane(0, 0).layer);
    EXPECT_FALSE(Plane(240, 0).found);
    // Paused, the windows stay where they are.
    ASSERT_TRUE(ZVMP_Pause(m_mp));
    swapped.window[1].left = 240;
    ZVMP_SetDisplay(m_mp, &swapped);
    EXPECT_FALSE(Plane(240, 160).found);
    EXPECT_TRUE(Plane(0, 160).found);
}

// Push mode: H.264 access units and PCM handed in by the caller are shown
// and played; size 0 ends each stream and the end is reported.
TEST_F(PlayerTest, PushModeShowsAndPlaysWhatIsHandedIn)
{
    const int width = 176, height = 144, fps = 20, frames = 30;
    std::vector<std::vector<unsigned char>> units = EncodeAccessUnits(width, height, fps, frames);
    ASSERT_EQ(units.size(), std::size_t(frames));

    ZVMPMediaParam fileMedia = Media("/mnt/mmc/x.avi", 1);
    ASSERT_TRUE(ZVMP_SetMedia(m_mp, &fileMedia));
    ZVMPPushData nothing{};
    EXPECT_EQ(ZVMP_PushData(m_mp, &nothing), -1) << "not in push mode";

    ZVMPMediaParam media{};
    media.pushMode = 1;
    ZVMPMediaInfo info{};
    info.videoCount = 1;
    info.audioPresent = 1;
    info.video[0] = ZVMPVideoInfo{width, height, fps, 0};
    info.sampleRate = 16000;
    info.channels = 1;
    info.bits = 16;
    info.audioValid = 1;
    ZVMPDisplayParam display = Display(false);
    ASSERT_TRUE(ZVMP_SetDisplay(m_mp, &display) && ZVMP_SetMedia(m_mp, &media) && ZVMP_SetMediaInfo(m_mp, &info));
    ASSERT_TRUE(ZVMP_Play(m_mp));
    Message playing;
    ASSERT_TRUE(WaitMessage(ZVMP_MSG_PLAYING, 100, &playing));
    EXPECT_EQ(playing.Int(), 1);
    int length = -1;
    EXPECT_TRUE(ZVMP_GetStreamLen(m_mp, &length));
    EXPECT_EQ(length, 0);

    std::vector<std::int16_t> tone(16000 / fps);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = std::int16_t(8000 * ((i / 20) % 2 ? 1 : -1));
    const std::uint64_t step = 1000000000ull / fps;
    for (int i = 0; i < frames; ++i) {
        ZVMPPushData video{ZVMP_PUSH_VIDEO, 0, 0, 0, i * step, std::uint32_t(step), units[i].data(),
            std::uint32_t(units[i].size())};
        ZVMPPushData audio{ZVMP_PUSH_AUDIO, 0, 0, 0, i * step, std::uint32_t(step), tone.data(),
            std::uint32_t(tone.size() * 2)};
        int r;
        while ((r = ZVMP_PushData(m_mp, &video)) == -2)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(r, 0);
        while ((r = ZVMP_PushData(m_mp, &audio)) == -2)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(r, 0);
    }
    ZVMPPushData wrongTrack{ZVMP_PUSH_VIDEO, 0, 1, 0, 0, 0, units[0].data(), 10};
    EXPECT_EQ(ZVMP_PushData(m_mp, &wrongTrack), -1) << "no second video source";
    ZVMPPushData endVideo{ZVMP_PUSH_VIDEO, 0, 0, 0, 0, 0, nullptr, 0};
    ZVMPPushData endAudio{ZVMP_PUSH_AUDIO, 0, 0, 0, 0, 0, nullptr, 0};
    EXPECT_EQ(ZVMP_PushData(m_mp, &endVideo), 0);
    EXPECT_EQ(ZVMP_PushData(m_mp, &endAudio), 0);
    ASSERT_TRUE(WaitMessage(ZVMP_MSG_EOS, 10000));
    EXPECT_GE(Plane(0, 0).pictures, std::uint64_t(frames - 2));
    EXPECT_GT(SoundPlayed(), std::size_t(16000 / fps * 2 * 10));
}

}  // namespace
}  // namespace playertest
