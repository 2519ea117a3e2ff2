// The three parameter records, compared byte by byte with layouts written
// out here from the record tables.
#include "dvr_config.h"
#include "dvr_main.h"
#include "hvbbsetup.h"
#include "temp_board.h"
#include "zvbbipc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A zero-filled byte image of a record. at() throws on an offset past the end, so a wrong offset
// in a test fails loudly instead of writing out of bounds.
class Bytes {
public:
    explicit Bytes(std::size_t size) : m_data(size, 0) {}
    Bytes& i32(std::size_t offset, std::int32_t value)
    {
        // Writes little-endian: 60000 (0x0000EA60) becomes 60 EA 00 00.
        for (int i = 0; i < 4; ++i)
            m_data.at(offset + i) = static_cast<unsigned char>(static_cast<std::uint32_t>(value) >> (8 * i));
        return *this;
    }
    Bytes& text(std::size_t offset, const std::string& s)
    {
        // Writes no terminator; the zeros already in the buffer end the string.
        for (std::size_t i = 0; i < s.size(); ++i)
            m_data.at(offset + i) = static_cast<unsigned char>(s[i]);
        return *this;
    }
    const std::vector<unsigned char>& data() const { return m_data; }

private:
    std::vector<unsigned char> m_data;
};

// Reports the first differing byte so a wrong offset is easy to see.
template <typename Record>
void ExpectSameBytes(const Record& record, const Bytes& expected)
{
    // A size mismatch stops the test before the loop reads past either buffer.
    ASSERT_EQ(sizeof(Record), expected.data().size());
    // Padding bytes are compared too. The tests memset each record to zero before filling it, so
    // padding is expected to be zero.
    const auto* actual = reinterpret_cast<const unsigned char*>(&record);
    for (std::size_t i = 0; i < sizeof(Record); ++i)
        if (actual[i] != expected.data()[i]) {
            ADD_FAILURE() << "first difference at offset " << i << ": got " << int(actual[i]) << ", want "
                          << int(expected.data()[i]);
            return;
        }
}

void LoadCfg(const zvtest::TempBoardRoot& root, const std::string& lines)
{
    DvrCfgSetDefaults();
    zvtest::WriteFile(root.host("/usr/p.cfg"), std::string(DVR_CFG_HEADER) + "\n" + lines);
    testing::internal::CaptureStdout();
    ASSERT_NE(parse_cfg("/usr/p.cfg"), 0);
    testing::internal::GetCapturedStdout();
}

// Each window record is 76 bytes: layer, x, y, width, height and on as 32-bit values, then the
// device text at +24. Index 2, for example, starts at byte 152. The image is taken by value and
// returned changed.
Bytes Window(Bytes b, int index, int layer, int x, int y, int w, int h, int on, const std::string& device)
{
    std::size_t base = 76 * index;
    return b.i32(base, layer).i32(base + 4, x).i32(base + 8, y).i32(base + 12, w).i32(base + 16, h).i32(base + 20, on)
        .text(base + 24, device);
}

}  // namespace

TEST(DisplayParam, DefaultsAndLayerRules)
{
    zvtest::TempBoardRoot root;
    DvrCfgSetDefaults();
    DvrDisplayParam record;
    std::memset(&record, 0, sizeof record);
    dvr_display_param_init(&record);
    // 308 is 4 windows of 76 bytes plus 4 trailing bytes, which stay zero.
    Bytes want(308);
    want = Window(want, 0, 0, 0, 0, 480, 320, 1, "/dev/fb0");
    want = Window(want, 1, 1, 240, 0, 240, 160, 1, "/dev/fb0");
    want = Window(want, 2, 1, 360, 0, 360, 240, 0, "/dev/fb0");
    want = Window(want, 3, 1, 360, 0, 360, 240, 0, "/dev/fb0");
    ExpectSameBytes(record, want);

    // Window 0 is on top only for "top"; the others go down only for "bottom".
    LoadCfg(root, "diplay0layer=TOP\ndiplay1layer=BOTTOM\ndiplay2layer=bottom\ndiplay3device=/dev/fb1\n");
    std::memset(&record, 0, sizeof record);
    dvr_display_param_init(&record);
    EXPECT_EQ(record.window[0].layer, 0);
    EXPECT_EQ(record.window[1].layer, 1);
    EXPECT_EQ(record.window[2].layer, 0);
    EXPECT_STREQ(record.window[3].device, "/dev/fb1");
    LoadCfg(root, "diplay0layer=top\n");
    std::memset(&record, 0, sizeof record);
    dvr_display_param_init(&record);
    EXPECT_EQ(record.window[0].layer, 1);
    // Restores the defaults so later tests do not see this configuration.
    DvrCfgSetDefaults();
}

namespace {

// Default image of the 276-byte DvrRecParam. Only offset 4 varies, taking the given value. Offsets
// 64 to 143 hold five arrays of four per-channel values each.
Bytes RecDefaults(int recStart)
{
    Bytes b(276);
    b.i32(0, 0).i32(4, recStart).i32(8, 1).i32(28, 1).i32(32, 60000).i32(36, 10000).i32(40, 30000).i32(44, 60000)
        .i32(48, 30000).i32(52, 60000).i32(56, 20000).i32(60, 1);
    for (int ch = 0; ch < 4; ++ch)
        b.i32(64 + 4 * ch, 1).i32(80 + 4 * ch, 2).i32(96 + 4 * ch, 127).i32(112 + 4 * ch, 4).i32(128 + 4 * ch, 3);
    b.i32(168, 320).i32(172, 240).i32(176, 50).i32(196, 3000).i32(200, 5000).i32(204, 1);
    return b;
}

}  // namespace

TEST(RecParam, DefaultsPreviewOnlyAndOptions)
{
    zvtest::TempBoardRoot root;
    DvrCfgSetDefaults();
    // A g_prev_start of 0 prints "inf mode" and puts 1 at offset 4. A value of 1 prints "evt mode"
    // and puts 0 there.
    g_prev_start = 0;
    DvrRecParam record;
    std::memset(&record, 0, sizeof record);
    testing::internal::CaptureStdout();
    dvr_rec_param_init(&record);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("inf mode"), std::string::npos);
    ExpectSameBytes(record, RecDefaults(1));

    g_prev_start = 1;
    std::memset(&record, 0, sizeof record);
    testing::internal::CaptureStdout();
    dvr_rec_param_init(&record);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("evt mode"), std::string::npos);
    ExpectSameBytes(record, RecDefaults(0));
    g_prev_start = 0;

    LoadCfg(root,
        "recstart=0\njpegcap0=1\njpegcap1=1\nextproc=1\naudioextproc=1\ndirectwrite=1\nalltimerec=1\nbackupwrite=1\n"
        "backupsec=7000\nbackupprvsec=2000\nldwsenable=1\nsubrec=1\nvideo1uvc=1\nsensitivity=5\nthreshold=99\n"
        "resizeratio=2\nmotionenable=0\ninfsec=1000\nevtprvsec=2000\nevtsec=3000\nmarginbufsec=4000\n");
    std::memset(&record, 0, sizeof record);
    testing::internal::CaptureStdout();
    dvr_rec_param_init(&record);
    testing::internal::GetCapturedStdout();
    Bytes want(276);
    // infsec, evtprvsec and evtsec replace the defaults at 32, 36 and 40. marginbufsec goes to 56,
    // and motionenable=0 clears 60.
    want.i32(4, 0).i32(8, 1).i32(12, 1).i32(16, 1).i32(28, 1).i32(32, 1000).i32(36, 2000).i32(40, 3000).i32(44, 60000)
        .i32(48, 30000).i32(52, 60000).i32(56, 4000).i32(60, 0);
    for (int ch = 0; ch < 4; ++ch)
        want.i32(64 + 4 * ch, ch == 1 ? 0 : 1).i32(80 + 4 * ch, 5).i32(96 + 4 * ch, 99).i32(112 + 4 * ch, 2)
            .i32(128 + 4 * ch, 3);
    // backupprvsec 2000 and backupsec 7000 land at 196 and 200. The flags and sizes from 144 to
    // 192 and at 268 and 272 come from the other options.
    want.i32(144, 1).i32(148, 1).i32(152, 800).i32(156, 420).i32(160, 1120).i32(164, 660).i32(168, 320).i32(172, 240)
        .i32(176, 50).i32(180, 1).i32(184, 1).i32(188, 1).i32(192, 1).i32(196, 2000).i32(200, 7000).i32(204, 1)
        .i32(268, 1).i32(272, 1);
    ExpectSameBytes(record, want);
    DvrCfgSetDefaults();
}

// Continuous files are a second long at least: a shorter setting is raised
// with a trace line.
TEST(RecParam, ContinuousFilesShorterThanASecondAreRaised)
{
    zvtest::TempBoardRoot root;
    struct Case {
        const char* text;
        int want;
        bool traced;
    };
    // 999 and 0 are raised to 1000 with a trace line, while 1000 and 1001 are kept silently, so
    // 1000 itself is allowed.
    for (Case c : {Case{"infsec=999\n", 1000, true}, Case{"infsec=0\n", 1000, true},
             Case{"infsec=1000\n", 1000, false}, Case{"infsec=1001\n", 1001, false}}) {
        SCOPED_TRACE(c.text);
        LoadCfg(root, c.text);
        DvrRecParam record;
        std::memset(&record, 0, sizeof record);
        testing::internal::CaptureStdout();
        // The trace goes to stderr. Stdout is captured only to keep the parse output quiet.
        testing::internal::CaptureStderr();
        dvr_rec_param_init(&record);
        std::string traced = testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(record.infRecMs, c.want);
        EXPECT_EQ(traced.find("below the shortest continuous file: 1000 ms used") != std::string::npos, c.traced)
            << traced;
    }
    DvrCfgSetDefaults();
}

TEST(RecParam, IntegrityKeyFile)
{
    zvtest::TempBoardRoot root;
    std::string key;
    // A 60-byte key of A..Z repeating, longer than the 50 bytes kept.
    for (int i = 0; i < 60; ++i)
        key += static_cast<char>('A' + i % 26);

    struct Case {
        const char* name;
        const char* keyFile;   // null: no file
        int integrity;
        int length;
        const char* printed;
    };
    const std::string shortKey = "secret";
    const Case cases[] = {
        {"a long key is cut to 50 bytes", "long", 1, 50, "key length for integrity is 50\n"},
        {"a short key", "short", 1, 6, "key length for integrity is 6\n"},
        {"missing key file", nullptr, 0, 0, "key file for integrity open error /usr/key/key.bin\n"},
        {"empty key file", "", 0, 0, "key file for integrity read error\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The missing-file and empty-file cases both leave the content empty, so their expected
        // key bytes stay zero.
        std::string content = c.keyFile == nullptr ? ""
            : std::string(c.keyFile) == "long"   ? key
            : std::string(c.keyFile) == "short"  ? shortKey
                                                 : "";
        // Removes the key from the previous case so the missing-file case really finds none.
        std::remove(root.host("/usr/key/key.bin").c_str());
        if (c.keyFile)
            zvtest::WriteFile(root.host("/usr/key/key.bin"), content);
        LoadCfg(root, "integrity=1\n");
        DvrRecParam record;
        std::memset(&record, 0, sizeof record);
        testing::internal::CaptureStdout();
        dvr_rec_param_init(&record);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(c.printed), std::string::npos) << out;
        Bytes want = RecDefaults(1);
        // The integrity flag sits at 208, the key bytes (at most 50) at 212 and the key length at
        // 264. 212 + 50 = 262, so the key never reaches the length field.
        want.i32(208, c.integrity).i32(264, c.length).text(212, content.substr(0, std::min<std::size_t>(50, content.size())));
        ExpectSameBytes(record, want);
    }
    DvrCfgSetDefaults();
}

namespace {

// Channel records are 140 bytes starting at byte 12. Width, height, bitrate, qp, fps and intra
// come first, then the device text at +28 and the preview text at +78, each with 50 bytes of room.
// Rotation, mirror and uvc follow at +128. Offset +24 is left zero. Channel 3 ends at 12 + 4*140 =
// 572, where the audio fields begin.
Bytes Channel(Bytes b, int k, int w, int h, int rate, int qp, int fps, int intra, const std::string& dev,
    const std::string& preview, int rotation, int mirror, int uvc)
{
    std::size_t base = 12 + 140 * k;
    return b.i32(base, w).i32(base + 4, h).i32(base + 8, rate).i32(base + 12, qp).i32(base + 16, fps)
        .i32(base + 20, intra).text(base + 28, dev).text(base + 78, preview).i32(base + 128, rotation)
        .i32(base + 132, mirror).i32(base + 136, uvc);
}

class MediaParamTest : public testing::Test {
protected:
    // SetupInit must succeed before the tests write g_pBbSetupInst and g_pBbAppInst.
    void SetUp() override
    {
        ASSERT_EQ(SetupInit(), 0);
        DvrCfgSetDefaults();
    }
    // Shuts setup down, then removes its shared state and the IPC objects and resets the
    // configuration, so each test starts with none of them.
    void TearDown() override
    {
        SetupExit();
        SetupRemoveShared();
        ZVBBIpcRemoveAll();
        DvrCfgSetDefaults();
    }
    // Zeroes the record so padding compares as zero, and keeps the printed output in m_out for the
    // tests to search.
    DvrMediaParam Build()
    {
        DvrMediaParam record;
        std::memset(&record, 0, sizeof record);
        testing::internal::CaptureStdout();
        dvr_media_param_init(&record);
        m_out = testing::internal::GetCapturedStdout();
        return record;
    }
    zvtest::TempBoardRoot m_root;
    std::string m_out;
};

}  // namespace

TEST_F(MediaParamTest, TwoChannelsFromSettingsAndConfiguration)
{
    // Front bitrate selector 0 gives 8000000 and resolution selector 1 gives 1280x720. Rotate 1
    // shows up as 180 degrees.
    g_pBbSetupInst->frontBitRate = 0;
    g_pBbSetupInst->frontResolution = 1;
    g_pBbSetupInst->frontRotate = 1;
    g_pBbSetupInst->frontMirror = 0;
    g_pBbSetupInst->rearRotate = 1;
    g_pBbSetupInst->rearMirror = 1;
    g_pBbAppInst->audioMode = 1;
    DvrMediaParam record = Build();
    Bytes want(1036);
    // Two channels at offset 0.
    want.i32(0, 2).i32(4, 1).i32(8, 1);
    want = Channel(want, 0, 1280, 720, 8000000, 10, 20, 1000, "/dev/video7", "/dev/video9", 180, 0, 0);
    // Channel 1 takes 720x480 and the rear mirror from the settings.
    want = Channel(want, 1, 720, 480, 4000000, 10, 30, 1000, "/dev/video1", "/dev/video9", 180, 1, 0);
    want = Channel(want, 2, 1280, 720, 4000000, 10, 30, 1000, "/dev/video1", "/dev/video9", 180, 0, 0);
    want = Channel(want, 3, 1280, 720, 4000000, 10, 30, 1000, "/dev/video1", "/dev/video9", 180, 0, 0);
    // With audio mode 1: 22050 Hz, 1 channel, 16 bits, and 22050 * 1 * 16 = 352800 at offset 584.
    want.i32(572, 22050).i32(576, 1).i32(580, 16).i32(584, 352800).i32(588, 3).i32(860, 50).i32(864, 409600);
    ExpectSameBytes(record, want);
    // The settings' choice replaces the configured values.
    EXPECT_EQ(g_DvrCfg.videoBitrate[0], 8000000);
    EXPECT_EQ(g_DvrCfg.videoWidth[0], 1280);
    EXPECT_EQ(g_DvrCfg.videoHeight[0], 720);
}

TEST_F(MediaParamTest, OneChannelAudioMode3SubStreamsAndUnknownSelectors)
{
    // One channel at 800x600 and 5000000 with uvc and its own preview device. The front selectors
    // 7 and 9 below match no choice, so these configured values stay, and only channel 0 is
    // filled.
    LoadCfg(m_root, "videochannels=1\nsubrec=1\nvideo0width=800\nvideo0height=600\nvideo0bitrate=5000000\n"
                    "video0uvc=1\nuvcpview0device=/dev/video5\n");
    g_pBbSetupInst->frontBitRate = 7;
    g_pBbSetupInst->frontResolution = 9;
    g_pBbSetupInst->frontRotate = 0;
    g_pBbSetupInst->frontMirror = 1;
    g_pBbAppInst->audioMode = 3;
    DvrMediaParam record = Build();
    EXPECT_NE(m_out.find("g_Video0Bitrate [5000000]\n"), std::string::npos) << m_out;
    EXPECT_NE(m_out.find("g_Video0Width [800]\n"), std::string::npos);
    EXPECT_NE(m_out.find("g_Video0Height [600]\n"), std::string::npos);
    Bytes want(1036);
    want.i32(0, 1).i32(4, 1).i32(8, 1);
    want = Channel(want, 0, 800, 600, 5000000, 10, 20, 1000, "/dev/video7", "/dev/video5", 0, 1, 1);
    // Audio mode 3 switches to 16000 Hz: 16000 * 16 = 256000.
    want.i32(572, 16000).i32(576, 1).i32(580, 16).i32(584, 256000).i32(588, 3).i32(860, 50).i32(864, 409600);
    // subrec adds two sub-stream records 36 bytes apart from offset 892, each 320x240 at 30 fps.
    for (int s = 0; s < 2; ++s)
        want.i32(892 + 36 * s, 320).i32(896 + 36 * s, 240).i32(900 + 36 * s, 393216).i32(908 + 36 * s, 30)
            .i32(912 + 36 * s, 1000);
    ExpectSameBytes(record, want);
}

TEST_F(MediaParamTest, AudioOffAndFrontSizeChoices)
{
    LoadCfg(m_root, "audioenable=0\nvideochannels=1\n");
    struct Choice {
        int selector;
        int width, height;
    };
    // Front resolution selectors 0, 1 and 2 give 640x480, 1280x720 and 1920x1080. Bitrate selector
    // 2 gives 12000000.
    for (Choice c : {Choice{0, 640, 480}, Choice{1, 1280, 720}, Choice{2, 1920, 1080}}) {
        g_pBbSetupInst->frontResolution = c.selector;
        g_pBbSetupInst->frontBitRate = 2;
        DvrMediaParam record = Build();
        EXPECT_EQ(record.channel[0].width, c.width);
        EXPECT_EQ(record.channel[0].height, c.height);
        EXPECT_EQ(record.channel[0].bitrate, 12000000);
        // audioenable=0 zeroes the audio fields, but offset 860 keeps its 50.
        EXPECT_EQ(record.audioOn, 0);
        EXPECT_EQ(record.audioSampleRate, 0);
        EXPECT_EQ(record.audioCodec, 0);
        EXPECT_EQ(record.const860, 50);
    }
}
