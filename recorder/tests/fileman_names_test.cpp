// Recording names and the handling of finished files.
#include "app_blackbox.h"
#include "card_fixture.h"

#include "fileman_names.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <fstream>
#include <set>

namespace {

using cardtest::CardTest;

// Clears g_LastMakeFile and the container format before each test, and the format after, so one
// test's choice does not reach the next.
class NamesTest : public CardTest {
protected:
    void SetUp() override
    {
        CardTest::SetUp();
        g_LastMakeFile[0] = 0;
        g_FileFormat = 0;
    }
    void TearDown() override
    {
        g_FileFormat = 0;
        CardTest::TearDown();
    }
    // Names come from the board clock, so each name is set by moving it.
    void SetClock(time_t when)
    {
        struct timeval now {when, 0};
        ASSERT_EQ(board_settimeofday(&now), 0);
    }
    // What the engine does: write the named file.
    void Write(const std::string& boardPath, std::size_t bytes = 5000)
    {
        std::ofstream out(Host(boardPath), std::ios::binary);
        out << std::string(bytes, 'v');
    }
    // Split at the last '/'; with no slash, rfind gives npos, so Dir returns the whole string and
    // Base, at npos + 1 = 0, does too.
    static std::string Dir(const std::string& path) { return path.substr(0, path.rfind('/')); }
    static std::string Base(const std::string& path) { return path.substr(path.rfind('/') + 1); }
};

TEST_F(NamesTest, TwentyFilesFillASubFolderAndThe21stOpensOneNamedAfterItsOwnTime)
{
    // The engine may finish a file at once or only after naming the next.
    for (bool overlapping : {false, true}) {
        SCOPED_TRACE(overlapping ? "named before the previous is finished" : "finished before the next");
        FileManageStop();
        std::filesystem::remove_all(Host("/mnt/mmc/NORMAL"));
        ASSERT_EQ(Start(), 1);
        // The two passes start an hour apart so their folder names differ.
        time_t base = board_time() + (overlapping ? 7200 : 3600);
        std::vector<std::string> names;
        std::string open;
        for (int i = 0; i < 21; ++i) {
            // File i is named at base + 60·i, one minute after the one before.
            SetClock(base + 60 * i);
            char path[256] = {};
            ASSERT_EQ(MakeINFFileName(nullptr, 0, path), 1);
            names.push_back(path);
            Write(path);
            // Overlapping: the previous file is completed only after the next one is named, while
            // it is still a .tmp.
            if (overlapping && !open.empty())
                INFRecDoneCallback(nullptr, open.c_str());
            if (overlapping)
                open = path;
            else
                INFRecDoneCallback(nullptr, path);
        }
        // The last open file is completed after the loop.
        if (overlapping)
            INFRecDoneCallback(nullptr, open.c_str());
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(Dir(names[i]), Dir(names[0])) << i;
        // The folder takes its first file's time: a file ending _I2.tmp whose stem is the folder's
        // name.
        EXPECT_EQ(Base(Dir(names[0])) + "_I2.tmp", Base(names[0])) << "the folder carries its first file's time";
        EXPECT_NE(Dir(names[20]), Dir(names[0]));
        EXPECT_EQ(Base(Dir(names[20])) + "_I2.tmp", Base(names[20]));
        EXPECT_EQ(Dir(names[20]).rfind("/mnt/mmc/NORMAL/", 0), 0u);
        std::vector<std::string> listed = Files(FILEMAN_INF);
        ASSERT_EQ(listed.size(), 21u);
        // Dropping the last three characters, "tmp", and adding "avi" gives the listed name.
        EXPECT_EQ(listed[20], names[20].substr(0, names[20].size() - 3) + "avi");
        ASSERT_EQ(SubLists(FILEMAN_INF).size(), 2u);
        // The first sub-folder is full at 20; the 21st starts the second.
        EXPECT_EQ(SubLists(FILEMAN_INF)[0]->taken, 20);
        EXPECT_EQ(std::string(SubLists(FILEMAN_INF)[1]->path), Dir(names[20]));
    }
}

// The recorder stopped and started again within a second: each file gets a
// name of its own (the next free second), so completing the later one
// cannot replace the earlier one, whether finished or still being written.
TEST_F(NamesTest, FilesStartedInOneSecondKeepNamesOfTheirOwn)
{
    ASSERT_EQ(Start(), 1);
    // The clock is not moved inside the loop, so all three names are asked for in this one second.
    SetClock(board_time() + 86400 * 40 + 17);
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
        char path[256] = {};
        ASSERT_EQ(MakeINFFileName(nullptr, 0, path), 1);
        names.push_back(path);
        // Sizes 3000, 4000 and 5000 tell the files apart: if one completion replaced another, a
        // size check at the end would fail.
        Write(path, 3000 + 1000 * std::size_t(i));
        // The second file is completed only after the third.
        if (i != 1) {
            EXPECT_EQ(INFRecDoneCallback(nullptr, path), 1);  // the second stays open
        }
    }
    ASSERT_EQ(INFRecDoneCallback(nullptr, names[1].c_str()), 1);
    std::set<std::string> distinct(names.begin(), names.end());
    EXPECT_EQ(distinct.size(), 3u) << names[0] << " " << names[1] << " " << names[2];
    std::vector<std::string> listed = Files(FILEMAN_INF);
    ASSERT_EQ(listed.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        std::string final = names[i].substr(0, names[i].size() - 3) + "avi";
        ASSERT_TRUE(Exists(final)) << final;
        EXPECT_EQ(std::filesystem::file_size(Host(final)), 3000u + 1000u * unsigned(i)) << final;
    }
}

TEST_F(NamesTest, AFinishedFileTakesTheContainerExtensionAndItsAllocatedSize)
{
    ASSERT_EQ(Start(), 1);
    struct Case {
        int format;
        const char* written;  // under the sub-folder
        const char* final;
    };
    // Format 0 gives .avi, 1 gives .mp4; a file written without an extension also ends as .avi.
    const Case cases[] = {
        {0, "20140307_081500_I2.tmp", "20140307_081500_I2.avi"},
        {1, "20140307_081600_I2.tmp", "20140307_081600_I2.mp4"},
        {0, "20140307_081700_I2", "20140307_081700_I2.avi"},
    };
    char folder[256] = {};
    // Made only to learn the sub-folder; the cases write their files there directly.
    ASSERT_EQ(MakeINFFileName(nullptr, 0, folder), 1);
    std::string sub = Dir(folder);
    std::uint64_t total = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        g_FileFormat = c.format;
        // Cleared so Called finds this case's log line and no earlier one.
        standin::ClearCalls();
        std::string written = sub + "/" + c.written;
        std::string final = sub + "/" + c.final;
        Write(written, 70000);
        EXPECT_EQ(INFRecDoneCallback(nullptr, written.c_str()), 1);
        EXPECT_FALSE(Exists(written));
        ASSERT_TRUE(Exists(final));
        struct stat info {};
        ASSERT_EQ(stat(Host(final).c_str(), &info), 0);
        // st_blocks·512 is the space the file takes, rounded up to whole blocks, which can exceed
        // its 70000 bytes; curSize must equal the sum of these.
        total += static_cast<std::uint64_t>(info.st_blocks) * 512;
        EXPECT_EQ(Files(FILEMAN_INF).back(), final);
        EXPECT_TRUE(Called("LogPut Closed " + final));
    }
    EXPECT_EQ(pDvrFileman->kinds[FILEMAN_INF].curSize, total);
}

TEST_F(NamesTest, TheUiHearsOfNewFilesUnlessTheRecorderRunsAlone)
{
    // useFb 1 runs the recorder alone: no 0x110C notice, no 0x1106 notice, and g_LastMakeFile
    // keeps the base name; in UI mode it stays empty.
    for (int standAlone : {0, 1}) {
        SCOPED_TRACE(standAlone ? "stand-alone" : "UI mode");
        FileManageStop();
        ASSERT_EQ(Start(), 1);
        g_DvrCfg.useFb = standAlone;
        g_LastMakeFile[0] = 0;
        standin::ClearCalls();
        char path[256] = {};
        ASSERT_EQ(MakeEVTFileName(nullptr, 0, path), 1);
        EXPECT_TRUE(Called(std::string("LogPut Create ") + path));
        // The notice carries the length of the path.
        std::string notice = "DVRIPCToUISend2 0x110C " + std::to_string(std::strlen(path));
        EXPECT_EQ(Called(notice), !standAlone);
        EXPECT_EQ(std::string(g_LastMakeFile), standAlone ? Base(path) : "");
        Write(path);
        EVTRecDoneCallback(nullptr, path);
        EXPECT_EQ(Called("DVRIPCToUISend 0x1106"), !standAlone);
        EXPECT_TRUE(Called("DVRModeLED 0")) << "the event's completion hook ran";
        std::string final = std::string(path).substr(0, std::strlen(path) - 3) + "avi";
        EXPECT_EQ(Files(FILEMAN_EVT).back(), final);
        SetClock(board_time() + 10);  // the next round opens its own folder
    }
}

TEST_F(NamesTest, InParkingModeEventAndParkingNamesGoToTheMessenger)
{
    ASSERT_EQ(Start(), 1);
    // Only in mode 2 are the event and parking names passed on with EnmAddEvt and EnmAddMot.
    for (int mode : {1, 2}) {
        g_pBbAppInst->dvrMode = mode;
        standin::ClearCalls();
        char event[256] = {}, parking[256] = {}, normal[256] = {};
        ASSERT_EQ(MakeEVTFileName(nullptr, 0, event), 1);
        ASSERT_EQ(MakePRKFileName(nullptr, 0, parking), 1);
        ASSERT_EQ(MakeINFFileName(nullptr, 0, normal), 1);
        EXPECT_NE(Base(parking).find("_M2.tmp"), std::string::npos);
        EXPECT_EQ(Called(std::string("EnmAddEvt ") + event), mode == 2);
        EXPECT_EQ(Called(std::string("EnmAddMot ") + parking), mode == 2);
        // In mode 1 no EnmAdd call is made at all, for the normal name too.
        EXPECT_FALSE(CalledStartingWith("EnmAdd") && mode == 1);
    }
}

TEST_F(NamesTest, StillNamesNeedTheirKindFolderOnTheCardManualNamesDoNot)
{
    ASSERT_EQ(Start(), 1);
    struct Case {
        const char* folder;
        int (*make)(void*, int, char*);
        const char* error;
        const char* ending;  // with channel count 2, index 1
    };
    const Case cases[] = {
        {"EVENT_JPG", MakeEventJPGFileName, "MakeEventJPGFileName() error!", "_EVT1.jpg"},
        {"CAPTURE", MakeUserJPGFileName, "MakeUserJPGFileName() error!", "_USR1.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        // The seed shows a failed call leaves the buffer as it was.
        char path[256] = "untouched";
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.make(nullptr, 1, path), 0);
        std::string trace = testing::internal::GetCapturedStderr();
        EXPECT_STREQ(path, "untouched");
        EXPECT_STREQ(dvr_last_error, c.error);
        EXPECT_NE(trace.find("failed get sub dir path\n"), std::string::npos);

        // Once the kind folder exists the same call succeeds, under a sub-folder named after the
        // 15-character time the file name starts with.
        Folder(std::string("/mnt/mmc/") + c.folder);
        ASSERT_EQ(c.make(nullptr, 1, path), 1);
        std::string name = path;
        EXPECT_EQ(name.rfind(std::string("/mnt/mmc/") + c.folder + "/", 0), 0u) << name;
        EXPECT_EQ(name.substr(name.size() - std::strlen(c.ending)), c.ending);
        EXPECT_EQ(Base(name).substr(0, 15), Base(Dir(name)));
    }
    // The manual folder is made with the others at the start.
    char manual[256] = {};
    // No folder is made by the test for the manual name.
    ASSERT_EQ(MakeUSRFileName(nullptr, 0, manual), 1);
    EXPECT_EQ(std::string(manual).rfind("/mnt/mmc/MANUAL/", 0), 0u) << manual;
    Write(manual);
    standin::ClearCalls();
    UsrRecDoneCallback(nullptr, manual);
    // A manual file is not renamed on completion and its completion writes no LogPut line.
    EXPECT_TRUE(Exists(manual)) << "written under its final name";
    EXPECT_EQ(Files(FILEMAN_USR).back(), manual);
    EXPECT_EQ(BboxAppGetSubStatus(), BboxAppGetStatus()) << "the manual file's completion hook ran";
    EXPECT_FALSE(CalledStartingWith("LogPut"));
}

TEST_F(NamesTest, BackupAndSubRecordingNames)
{
    ASSERT_EQ(Start(), 1);
    char backup[256] = {}, sub[256] = {};
    ASSERT_EQ(MakeBackUPFileName(nullptr, 0, backup), 1);
    ASSERT_EQ(MakeSUBFileName(nullptr, 0, sub), 1);
    EXPECT_EQ(Dir(backup), "/mnt/mmc/BACKUP");
    // Written directly under BACKUP, without a sub-folder: after the 15-character time the name
    // ends _B2.avi.
    EXPECT_EQ(Base(backup).substr(15), "_B2.avi");
    EXPECT_EQ(Dir(sub), "/mnt/mmc/subrec");
    // Only the length of the sub-recording name, 19 characters, is checked.
    EXPECT_EQ(Base(sub).size(), 19u);
}

TEST_F(NamesTest, AFileGoneBeforeItsCompletionPutsTheRecorderInStorageErrorMode)
{
    ASSERT_EQ(Start(), 1);
    char path[256] = {};
    ASSERT_EQ(MakeEVTFileName(nullptr, 0, path), 1);
    g_DvrCfg.useFb = 0;
    standin::ClearCalls();
    // A completion for a file that was never written: an error is logged, the media counts as
    // removed, the UI notice and completion hook still run, and nothing is listed.
    EVTRecDoneCallback(nullptr, path);  // never written
    EXPECT_TRUE(Called(std::string("LogPut Error ") + path + " (2)"));
    EXPECT_TRUE(BboxAppisMediaRemoved());
    EXPECT_TRUE(Called("DVRIPCToUISend 0x1106")) << "the UI still hears that the event ended";
    EXPECT_TRUE(Called("DVRModeLED 0")) << "the event's completion hook ran";
    EXPECT_TRUE(Files(FILEMAN_EVT).empty());
}

TEST_F(NamesTest, WithoutAStartedManagerNamesFailAndFinishedFilesAreOnlyLogged)
{
    char path[256] = "untouched";
    // Without Start the name call fails, leaves the buffer untouched and sets the error text.
    EXPECT_EQ(MakeINFFileName(nullptr, 0, path), 0);
    EXPECT_STREQ(path, "untouched");
    EXPECT_STREQ(dvr_last_error, "MakeINFFileName() error!");
    Write("/mnt/mmc/x_I2.tmp");
    standin::ClearCalls();
    // The completion still logs the .avi name, but without a started manager nothing is listed.
    INFRecDoneCallback(nullptr, "/mnt/mmc/x_I2.tmp");
    EXPECT_TRUE(Called("LogPut Closed /mnt/mmc/x_I2.avi"));
}

}  // namespace
