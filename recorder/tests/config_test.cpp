// The configuration file: header, comments, keys, value conversions, cut
// texts and the lines that are ignored; xtoi.
#include "dvr_config.h"
#include "dvr_main.h"
#include "temp_board.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The header line with its newline; parse_cfg fails on a file whose first non-empty line differs
// from it, even by a leading comment or a trailing carriage return, and keeps the values it had.
const std::string kHeader = std::string(DVR_CFG_HEADER) + "\n";

// One fixture: the whole file content, whether parse_cfg should succeed (only zero against
// non-zero is compared), an optional check of g_DvrCfg, and texts the captured output must contain
// or lack.
struct CfgCase {
    const char* name;
    std::string content;
    int result;
    std::function<void(const DvrCfg&)> check;
    std::vector<std::string> outputHas;
    std::vector<std::string> outputLacks;
};

}  // namespace

TEST(ParseCfg, TableOfFixtures)
{
    // Sixty characters, more than the 49 a path field keeps, so the cut case expects substr(0,
    // 49).
    const std::string longPath(60, 'p');
    const std::vector<CfgCase> cases = {
        {"header only keeps the defaults", kHeader, 1,
            [](const DvrCfg& c) {
                // Defaults shown here are what later cases fall back on when a line is ignored:
                // recStart stays 1 and stopTime stays 2147483647 where a value is rejected.
                EXPECT_STREQ(c.displayType, "LCD");
                EXPECT_EQ(c.videoChannels, 2);
                EXPECT_EQ(c.stopTime, 2147483647);
                EXPECT_EQ(c.useFb, 1);
                EXPECT_STREQ(c.cameraModule[0], "/proc/video7");
                EXPECT_STREQ(c.displayLayer[0], "BOTTOM");
            },
            {}, {"DVR Cfg"}},
        {"empty lines before the header are skipped", "\n\n" + kHeader + "\nrecstart=0\n", 1,
            [](const DvrCfg& c) { EXPECT_EQ(c.recStart, 0); }, {"DVR Cfg Rec Start : 0\n"}, {}},
        {"wrong header", "[Other Configuration]\nrecstart=0\n", 0, [](const DvrCfg& c) { EXPECT_EQ(c.recStart, 1); },
            {"Invalid DVR Configuration File\n"}, {}},
        {"comment before the header", "# hello\n" + kHeader, 0, nullptr, {"Invalid DVR Configuration File\n"}, {}},
        {"header with a carriage return", std::string(DVR_CFG_HEADER) + "\r\n", 0, nullptr,
            {"Invalid DVR Configuration File\n"}, {}},
        {"last line without newline loses its last character", kHeader + "video0fps=25", 1,
            [](const DvrCfg& c) { EXPECT_EQ(c.videoFps[0], 2); }, {"DVR Cfg Video 0 FPS : 2\n"}, {}},
        {"blanks around '=' make an unknown key", kHeader + "recstart = 0\n", 1,
            [](const DvrCfg& c) { EXPECT_EQ(c.recStart, 1); }, {}, {"Rec Start"}},
        {"keys are case-sensitive", kHeader + "RECSTART=0\n", 1, [](const DvrCfg& c) { EXPECT_EQ(c.recStart, 1); },
            {}, {"Rec Start"}},
        {"a known key without '=' is ignored", kHeader + "recstart\nusefb0\n", 1,
            [](const DvrCfg& c) {
                // "usefb0" is not read as usefb with value 0: a line without '=' leaves both
                // fields at their default of 1.
                EXPECT_EQ(c.recStart, 1);
                EXPECT_EQ(c.useFb, 1);
            },
            {}, {"Rec Start", "Internal FB"}},
        {"comments after the header", kHeader + "#recstart=0\n", 1, [](const DvrCfg& c) { EXPECT_EQ(c.recStart, 1); },
            {}, {}},
        {"value may contain '='", kHeader + "keypath=/a=b\n", 1,
            [](const DvrCfg& c) { EXPECT_STREQ(c.keyPath, "/a=b"); }, {"DVR Cfg Integrity keypath : /a=b\n"}, {}},
        {"non-numeric values follow strtol", kHeader + "videochannels=abc\nvideo1fps=15fps\nvideo0qp=-3\n", 1,
            [](const DvrCfg& c) {
                // strtol semantics: "abc" gives 0, "15fps" keeps its leading 15, and "-3" is taken
                // as a negative number.
                EXPECT_EQ(c.videoChannels, 0);
                EXPECT_EQ(c.videoFps[1], 15);
                EXPECT_EQ(c.videoQp[0], -3);
            },
            {"DVR Cfg Video Channel : 0\n", "DVR Cfg Video 1 FPS : 15\n", "DVR Cfg Video 0 Qp Value : -3\n"}, {}},
        {"stoptime in hexadecimal", kHeader + "stoptime=0x1F4\n", 1,
            [](const DvrCfg& c) { EXPECT_EQ(c.stopTime, 500); }, {"DVR Cfg Direct Stop : 500\n"}, {"not valid"}},
        {"stoptime with upper-case X and lower-case digits", kHeader + "stoptime=0X1f4\n", 1,
            [](const DvrCfg& c) { EXPECT_EQ(c.stopTime, 500); }, {"DVR Cfg Direct Stop : 500\n"}, {}},
        {"stoptime in decimal", kHeader + "stoptime=500\n", 1, [](const DvrCfg& c) { EXPECT_EQ(c.stopTime, 500); },
            {"DVR Cfg Direct Stop : 500\n"}, {}},
        {"stoptime not hexadecimal", kHeader + "stoptime=0xZZ\n", 1,
            [](const DvrCfg& c) { EXPECT_EQ(c.stopTime, 2147483647); },
            {"DVR Cfg Direct Stop time is not valid\n", "DVR Cfg Direct Stop : 2147483647\n"}, {}},
        {"stoptime of more than 8 hexadecimal digits", kHeader + "stoptime=0x123456789\n", 1,
            [](const DvrCfg& c) { EXPECT_EQ(c.stopTime, 2147483647); }, {"DVR Cfg Direct Stop time is not valid\n"},
            {}},
        {"stoptime 0x with nothing after it", kHeader + "stoptime=0x\n", 1,
            [](const DvrCfg& c) { EXPECT_EQ(c.stopTime, 2147483647); }, {"DVR Cfg Direct Stop time is not valid\n"},
            {}},
        {"over-long short text is cut to 9 characters", kHeader + "displaytype=ABCDEFGHIJKL\n", 1,
            [](const DvrCfg& c) { EXPECT_STREQ(c.displayType, "ABCDEFGHI"); },
            {"DVR Cfg Display Device : ABCDEFGHI\n"}, {}},
        {"over-long path is cut to 49 characters", kHeader + "camera1device=" + longPath + "\n", 1,
            [longPath](const DvrCfg& c) { EXPECT_EQ(std::string(c.cameraDevice[1]), longPath.substr(0, 49)); },
            {"DVR Cfg Camera 1 Device : " + longPath.substr(0, 49) + "\n"}, {}},
        {"families carry the channel digit", kHeader + "diplay2layer=bottom\nch2ftype=1\njpegcap2=1\nuvcpview3device=/dev/x\n",
            1,
            [](const DvrCfg& c) {
                // The digit sits inside the key; ch2ftype lands in chFrameType[1], so that family
                // counts from 1 while the others index by the digit itself.
                EXPECT_STREQ(c.displayLayer[2], "bottom");
                EXPECT_EQ(c.chFrameType[1], 1);
                EXPECT_EQ(c.jpegCap[2], 1);
                EXPECT_STREQ(c.uvcPreviewDevice[3], "/dev/x");
            },
            {"DVR Cfg Display 2 Layer : bottom\n", "DVR Cfg CH2 Frame Type : 1\n", "DVR Cfg 3CH JPEG capture : 1\n",
                "DVR Cfg Video 3 Use UVC Preview Device: /dev/x\n"},
            {}},
        {"64-bit backup limit", kHeader + "backuplimit=5000000000\n", 1,
            [](const DvrCfg& c) { EXPECT_EQ(c.backupLimit, 5000000000ull); },
            {"DVR Cfg backup storage limit(byte): 5000000000\n"}, {}},
        {"a line of 99 characters is split into two reads", kHeader + "#" + std::string(98, 'c') + "recstart=0\n", 1,
            [](const DvrCfg& c) { EXPECT_EQ(c.recStart, 0); }, {"DVR Cfg Rec Start : 0\n"}, {}},
        {"empty file", "", 1, nullptr, {}, {"Invalid"}},
    };
    // One board root for all cases; each case overwrites the same /usr/test.cfg, which parse_cfg
    // reads as a board path.
    zvtest::TempBoardRoot root;
    for (const CfgCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset before each case so a check sees only this content's effect and not what an
        // earlier case set.
        DvrCfgSetDefaults();
        zvtest::WriteFile(root.host("/usr/test.cfg"), c.content);
        // Capturing only around parse_cfg keeps outputHas and outputLacks to the lines it prints.
        testing::internal::CaptureStdout();
        int result = parse_cfg("/usr/test.cfg");
        std::string out = testing::internal::GetCapturedStdout();
        // Only success against failure is compared, not the exact code.
        EXPECT_EQ(result != 0, c.result != 0);
        // Cases whose check is nullptr test only the result and the output.
        if (c.check)
            c.check(g_DvrCfg);
        for (const std::string& text : c.outputHas)
            EXPECT_NE(out.find(text), std::string::npos) << "missing \"" << text << "\" in:\n" << out;
        for (const std::string& text : c.outputLacks)
            EXPECT_EQ(out.find(text), std::string::npos) << "unexpected \"" << text << "\" in:\n" << out;
    }
    // Leaves the defaults behind so later tests do not inherit the last case's values.
    DvrCfgSetDefaults();
}

TEST(ParseCfg, MissingFileFailsAndClearsTheFlag)
{
    zvtest::TempBoardRoot root;
    // Set first so the test shows that a failed open clears the flag rather than leaving it as it
    // was.
    g_hascfg = 1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(parse_cfg("/usr/none.cfg"), 0);
    // The whole output is compared: one line naming the board path, nothing else.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "parse_cfg configuration file open failed (/usr/none.cfg)\n");
    EXPECT_EQ(g_hascfg, 0);
}

TEST(ParseCfg, ShippedFilesParse)
{
    zvtest::TempBoardRoot root;
    // The file name with the two values that differ between the shipped files; the video sizes,
    // rates and stop time checked below are the same for all three.
    struct Shipped {
        const char* file;
        int channels;
        int useFb;
    };
    for (const Shipped& s : {Shipped{"dvr_fhd1ch_lcd_qth8200m.cfg", 1, 0}, Shipped{"dvr_fhdvga2ch_lcd_qth8200m.cfg", 2, 0},
             Shipped{"dvr_fhdvga2ch_lcd_standalone.cfg", 2, 1}}) {
        SCOPED_TRACE(s.file);
        // The shipped file is copied into the root because parse_cfg resolves its path inside the
        // board root.
        zvtest::WriteFile(root.host("/usr/x.cfg"), zvtest::ReadFile(std::string(ZVDVR_RES_DIR) + "/" + s.file));
        DvrCfgSetDefaults();
        testing::internal::CaptureStdout();
        EXPECT_NE(parse_cfg("/usr/x.cfg"), 0);
        // The output is read only to end the capture; its content is not checked here.
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(g_DvrCfg.videoChannels, s.channels);
        EXPECT_EQ(g_DvrCfg.useFb, s.useFb);
        EXPECT_EQ(g_DvrCfg.videoWidth[0], 1920);
        EXPECT_EQ(g_DvrCfg.videoHeight[0], 1080);
        EXPECT_EQ(g_DvrCfg.videoFps[0], 20);
        EXPECT_EQ(g_DvrCfg.videoWidth[1], 720);
        EXPECT_EQ(g_DvrCfg.videoHeight[1], 480);
        EXPECT_EQ(g_DvrCfg.videoFps[1], 30);
        EXPECT_EQ(g_DvrCfg.stopTime, 2147483647);
    }
    DvrCfgSetDefaults();
}

TEST(Xtoi, ResultCodes)
{
    // The expected result code, and the value expected when that code is 1.
    struct Case {
        const char* text;
        int result;
        unsigned value;
    };
    // As these cases show: 0 for an empty text, 1 for one to eight hexadecimal digits in either
    // case, 2 for nine digits, 4 for any other character, a minus sign included.
    const Case cases[] = {
        {"", 0, 0},
        {"1F4", 1, 500},
        {"1f4", 1, 500},
        {"FFFFFFFF", 1, 0xFFFFFFFFu},
        {"0", 1, 0},
        {"123456789", 2, 0},
        {"12G", 4, 0},
        {"-1", 4, 0},
    };
    for (const Case& c : cases) {
        unsigned value = 0;
        EXPECT_EQ(xtoi(c.text, &value), c.result) << c.text;
        // The value is compared only on success; the other codes promise nothing about it.
        if (c.result == 1) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    // A null text with a null output pointer gives 0 without a crash.
    EXPECT_EQ(xtoi(nullptr, nullptr), 0);
}
