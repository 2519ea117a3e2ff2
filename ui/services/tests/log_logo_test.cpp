// The log client's records on the log channel, the boot-logo marker and
// installation, and the plain file copy under them.
#include "board_root.h"
#include "log.h"
#include "logo.h"
#include "temp_board.h"
#include "util.h"
#include "zvbbipc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// The reader end of the log channel exists before LogInit, so each record the client sends waits
// there for Next. TearDown closes the client before the reader and then calls ZVBBIpcRemoveAll, so
// the next test starts with no queued records.
class LogTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_reader = ZVBBIpcCreate(ZVBB_KEY_LOG);
        ASSERT_NE(m_reader, 0);
        LogInit();  // no daemon on this board: the channel is enough
    }
    void TearDown() override
    {
        LogExit();
        ZVBBIpcDestroy(m_reader);
        ZVBBIpcRemoveAll();
    }
    ZVBBIpcMsg Next()
    {
        ZVBBIpcMsg record {};
        // On a 5000 ms time-out the test fails and the zero-filled record is returned, so the
        // checks that follow fail visibly.
        EXPECT_NE(ZVBBIpcRecv(m_reader, &record, 5000), 0);
        return record;
    }

    zvtest::TempBoardRoot m_root;
    ZVBBIpcHandle m_reader = 0;
};

TEST_F(LogTest, RecordsOnTheLogChannel)
{
    struct Case {
        const char* what;
        int (*send)();
        int id;
        std::string text;  // data up to its NUL; length = size + 1 for texts
    };
    // Only compared, so it needs no static storage.
    const std::string longest(255, 'L');
    // These two are static because the case lambdas capture nothing, which lets them convert to
    // the plain function pointer send. A non-static local could not be named inside them.
    static const std::string overlong(300, 'L');
    static const std::string format150(150, 'F');
    // Start and stop carry no data. LogPut texts arrive cut to 255 characters and LogPutFormat
    // results to 99. A text's length counts its NUL, so "Power On" (8 characters) arrives with
    // length 9.
    const Case cases[] = {
        {"power on", [] { return LogPut("Power On"); }, 0x9003, "Power On"},
        {"start", [] { return LogStart(); }, 0x9001, ""},
        {"stop", [] { return LogStop(); }, 0x9002, ""},
        {"cut to 255", [] { return LogPut(overlong.c_str()); }, 0x9003, longest},
        {"formatted", [] { return LogPutFormat("Rear Camera %s", "Connect"); }, 0x9003, "Rear Camera Connect"},
        {"formatted, cut to 99", [] { return LogPutFormat("%s", format150.c_str()); }, 0x9003, std::string(99, 'F')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.send(), 1);
        ZVBBIpcMsg record = Next();
        EXPECT_EQ(record.id, c.id);
        if (c.id == 0x9003) {
            EXPECT_EQ(record.length, static_cast<int>(c.text.size() + 1));
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data)), c.text);
        } else {
            EXPECT_EQ(record.length, 0);
        }
    }
}

// After LogExit a put reports 0, and a 50 ms wait shows nothing reached the channel.
TEST_F(LogTest, WithoutAChannelSendsFail)
{
    LogExit();
    EXPECT_EQ(LogPut("Power Off"), 0);
    ZVBBIpcMsg record {};
    EXPECT_EQ(ZVBBIpcRecv(m_reader, &record, 50), 0);
}

class LogoTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The two sets have different contents, so the installed logo.bin shows which one was
        // copied.
        zvtest::WriteFile(m_root.host("/usr/res/logo/logo_kor.bin"), "KOR-LOGO");
        zvtest::WriteFile(m_root.host("/usr/res/logo/logo_eng.bin"), "ENG-LOGO");
        std::filesystem::create_directories(m_root.host("/mnt/userdata"));
    }
    void Marker(const std::string& text) { zvtest::WriteFile(m_root.host("/mnt/userdata/logo.json"), text); }
    std::string Logo() const { return zvtest::ReadFile(m_root.host("/mnt/userdata/logo.bin")); }

    zvtest::TempBoardRoot m_root;
};

TEST_F(LogoTest, SetOfEachLanguage)
{
    // Languages 0, 6 and 7 and a negative one map to "kor"; 1 to 5 map to "eng".
    const char* expected[] = {"kor", "eng", "eng", "eng", "eng", "eng", "kor", "kor"};
    for (int language = 0; language <= 7; ++language)
        EXPECT_STREQ(LogoSetForLanguage(language), expected[language]) << language;
    EXPECT_STREQ(LogoSetForLanguage(-1), "kor");
}

TEST_F(LogoTest, MarkerCases)
{
    struct Case {
        const char* marker;  // null: no file
        bool kor, eng;       // installed for each set
    };
    const std::string huge = "{\"model\":\"X52\",\"lang\":\"eng\",\"pad\":\"" + std::string(10000, 'p') + "\"}";
    // Installed means a JSON object with model "X52" and lang equal to the asked set; key order
    // and extra keys do not matter. A missing or non-string lang counts as "kor". A missing model,
    // a cut-short text, an array, an empty file, no file, or a 10000-character pad make both sets
    // read as not installed.
    const Case cases[] = {
        {R"({"model":"X52","lang":"eng"})", false, true},
        {R"({"model":"X52","lang":"kor"})", true, false},
        {R"({"lang":"eng","model":"X52","extra":[1,2]})", false, true},
        {R"({"model":"X53","lang":"eng"})", false, false},
        {R"({"model":"X52"})", true, false},  // a missing lang is "kor"
        {R"({"lang":"kor"})", false, false},  // a missing model is ""
        {R"({"model":"X52","lang":7})", true, false},
        {R"({"model":"X52","lang":"english"})", false, false},
        {R"({"model":"X52","lang":"eng")", false, false},  // cut short
        {R"(["X52","eng"])", false, false},
        {"", false, false},
        {nullptr, false, false},
        {huge.c_str(), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marker ? c.marker : "(no marker)");
        // Removing the marker before every case keeps an earlier case's file from reaching the
        // no-marker case.
        std::filesystem::remove(m_root.host("/mnt/userdata/logo.json"));
        if (c.marker)
            Marker(c.marker);
        EXPECT_EQ(LogoIsInstalled("kor"), c.kor);
        EXPECT_EQ(LogoIsInstalled("eng"), c.eng);
    }
}

TEST_F(LogoTest, InstallCopiesTheSetThenWritesTheMarker)
{
    EXPECT_EQ(LogoInstall("eng"), 1);
    EXPECT_EQ(Logo(), "ENG-LOGO");
    EXPECT_TRUE(LogoIsInstalled("eng"));
    // Installing the other set replaces both logo.bin and the marker, so only one set reads as
    // installed at a time.
    EXPECT_EQ(LogoInstall("kor"), 1);
    EXPECT_EQ(Logo(), "KOR-LOGO");
    EXPECT_TRUE(LogoIsInstalled("kor"));
    EXPECT_FALSE(LogoIsInstalled("eng"));

    // A set whose file is missing leaves the marker naming the old set, so
    // the next start tries again.
    std::filesystem::remove(m_root.host("/usr/res/logo/logo_eng.bin"));
    EXPECT_EQ(LogoInstall("eng"), 0);
    EXPECT_TRUE(LogoIsInstalled("kor"));

    // Only the two sets name files.
    for (const char* set : {"../../etc/passwd", "", "kor.bin", "ENG"})
        EXPECT_EQ(LogoInstall(set), 0) << set;
    // A null set is refused like the bad names, and the marker still names "kor".
    EXPECT_EQ(LogoInstall(nullptr), 0);
    EXPECT_TRUE(LogoIsInstalled("kor"));
}

TEST(UtilCopy, CopiesAndReplaces)
{
    zvtest::TempBoardRoot root;
    // The i * 31 % 251 pattern makes neighbouring bytes differ, so a shifted or repeated block
    // would fail the comparison.
    std::string big(100000, 'b');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 31 % 251);
    zvtest::WriteFile(root.host("/usr/res/a.bin"), big);
    // The destination starts twice as long as the source, so equality afterwards proves it was
    // truncated rather than partly overwritten.
    zvtest::WriteFile(root.host("/mnt/userdata/b.bin"), std::string(200000, 'x'));
    EXPECT_EQ(UtilCopyFile("/usr/res/a.bin", "/mnt/userdata/b.bin"), 1);
    EXPECT_EQ(zvtest::ReadFile(root.host("/mnt/userdata/b.bin")), big);  // truncated, not overlaid
    // A missing source returns 0 and leaves no empty destination behind. A missing destination
    // folder and a null source also return 0. All paths are board paths, resolved under the
    // temporary root.
    EXPECT_EQ(UtilCopyFile("/usr/res/none.bin", "/mnt/userdata/c.bin"), 0);
    EXPECT_FALSE(std::filesystem::exists(root.host("/mnt/userdata/c.bin")));
    EXPECT_EQ(UtilCopyFile("/usr/res/a.bin", "/no/such/folder/c.bin"), 0);
    EXPECT_EQ(UtilCopyFile(nullptr, "/mnt/userdata/c.bin"), 0);
}

}  // namespace
