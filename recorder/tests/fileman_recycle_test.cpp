// Recycling: the oldest file of a kind over its limit goes, with its
// companion and its emptied sub-folder, once per pass of the task.
#include "card_fixture.h"

#include "dvr_message.h"

#include <fstream>
#include "fileman_names.h"

namespace {

using cardtest::CardTest;
using cardtest::Ticker;

class RecycleTest : public CardTest {
protected:
    // Three recordings in two sub-folders of `folder`, 100 bytes each.
    void ThreeRecordings(const std::string& folder, char letter)
    {
        std::string base = "/mnt/mmc/" + folder;
        File(base + "/20140307_081500/20140307_081500_" + letter + "2.avi", 100);
        File(base + "/20140307_081500/20140307_081600_" + letter + "2.avi", 100);
        File(base + "/20140307_090000/20140307_090000_" + letter + "2.avi", 100);
    }
    void SetLimit(int kind, std::uint64_t limit)
    {
        FileManLock();
        pDvrFileman->kinds[kind].limit = limit;
        FileManUnlock();
    }
    // A file with its bytes written (its allocated size is what counts).
    void Written(const std::string& boardPath, std::size_t size)
    {
        File(boardPath, 0);
        std::ofstream(Host(boardPath), std::ios::binary) << std::string(size, 'x');
    }
    std::uint64_t Current(int kind)
    {
        FileManLock();
        std::uint64_t size = pDvrFileman->kinds[kind].curSize;
        FileManUnlock();
        return size;
    }
};

TEST_F(RecycleTest, AKindAtItsLimitKeepsItsFilesAndOneByteOverLosesTheOldest)
{
    ThreeRecordings("NORMAL", 'I');
    File("/mnt/mmc/NORMAL/20140307_081500/20140307_081500_I2.avi.HAS", 5);
    ASSERT_EQ(Start(), 1);
    ASSERT_TRUE(Ticker::Get().Idle());
    ASSERT_EQ(Current(FILEMAN_INF), 300u);

    SetLimit(FILEMAN_INF, 300);
    EXPECT_EQ(FileManageConfirmSize(FILEMAN_INF, 1), 1);
    EXPECT_EQ(Files(FILEMAN_INF).size(), 3u);

    SetLimit(FILEMAN_INF, 299);
    EXPECT_EQ(FileManageConfirmSize(FILEMAN_INF, 1), 1);
    EXPECT_EQ(Current(FILEMAN_INF), 200u);
    EXPECT_FALSE(Exists("/mnt/mmc/NORMAL/20140307_081500/20140307_081500_I2.avi"));
    EXPECT_FALSE(Exists("/mnt/mmc/NORMAL/20140307_081500/20140307_081500_I2.avi.HAS")) << "the companion goes too";
    EXPECT_TRUE(Exists("/mnt/mmc/NORMAL/20140307_081500/20140307_081600_I2.avi"));

    // The last file of a sub-folder takes the folder with it.
    SetLimit(FILEMAN_INF, 199);
    EXPECT_EQ(FileManageConfirmSize(FILEMAN_INF, 1), 1);
    EXPECT_FALSE(Exists("/mnt/mmc/NORMAL/20140307_081500"));
    EXPECT_EQ(SubLists(FILEMAN_INF).size(), 1u);
    EXPECT_EQ(Files(FILEMAN_INF), std::vector<std::string> {"/mnt/mmc/NORMAL/20140307_090000/20140307_090000_I2.avi"});
}

TEST_F(RecycleTest, ForeignFilesKeepTheirSubFolderAndAVanishedFileCountsAsFreed)
{
    ThreeRecordings("NORMAL", 'I');
    File("/mnt/mmc/NORMAL/20140307_081500/mine.txt", 5);
    ASSERT_EQ(Start(), 1);
    ASSERT_TRUE(Ticker::Get().Idle());
    std::filesystem::remove(Host("/mnt/mmc/NORMAL/20140307_081500/20140307_081500_I2.avi"));
    SetLimit(FILEMAN_INF, 100);
    testing::internal::CaptureStderr();
    EXPECT_EQ(FileManageConfirmSize(FILEMAN_INF, 1), 1);
    std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_NE(trace.find("does not exist"), std::string::npos) << trace;
    EXPECT_NE(trace.find("is not empty(check user file)"), std::string::npos) << trace;
    EXPECT_TRUE(Exists("/mnt/mmc/NORMAL/20140307_081500/mine.txt"));
    EXPECT_EQ(Current(FILEMAN_INF), 100u);
    EXPECT_EQ(SubLists(FILEMAN_INF).size(), 1u) << "the sub-list is dropped anyway";
}

TEST_F(RecycleTest, ParkingModeTellsTheMessengerWhichRecordingWent)
{
    struct Case {
        const char* folder;
        char letter;
        int kind;
        int dvrMode;
        const char* call;  // expected, or null for none
    };
    const Case cases[] = {
        {"EVENT", 'E', FILEMAN_EVT, 2, "EnmDelEvt /mnt/mmc/EVENT/20140307_081500/20140307_081500_E2.avi"},
        {"PARK", 'M', FILEMAN_PARK, 2, "EnmDelMot /mnt/mmc/PARK/20140307_081500/20140307_081500_M2.avi"},
        {"EVENT", 'E', FILEMAN_EVT, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " in mode " + std::to_string(c.dvrMode));
        FileManageStop();
        ThreeRecordings(c.folder, c.letter);
        ASSERT_EQ(Start(), 1);
        ASSERT_TRUE(Ticker::Get().Idle());
        standin::ClearCalls();
        g_pBbAppInst->dvrMode = c.dvrMode;
        SetLimit(c.kind, 250);
        EXPECT_EQ(FileManageConfirmSize(c.kind, 1), 1);
        if (c.call) {
            EXPECT_TRUE(Called(c.call));
        } else {
            EXPECT_FALSE(CalledStartingWith("EnmDel"));
        }
        g_pBbAppInst->dvrMode = 1;
    }
}

TEST_F(RecycleTest, TheTaskShrinksAnOverFullKindOneFilePerPass)
{
    ThreeRecordings("NORMAL", 'I');
    ASSERT_EQ(Start(), 1);
    ASSERT_TRUE(Ticker::Get().Idle());  // at the start of the first pass
    SetLimit(FILEMAN_INF, 50);
    ASSERT_TRUE(Ticker::Get().Step());  // pass 1: one deletion, then its pause
    EXPECT_EQ(Files(FILEMAN_INF).size(), 2u);
    ASSERT_TRUE(Ticker::Get().Step());  // the rest of pass 1: nothing more
    EXPECT_EQ(Files(FILEMAN_INF).size(), 2u);
    ASSERT_TRUE(Ticker::Get().Step());  // pass 2
    EXPECT_EQ(Files(FILEMAN_INF).size(), 1u);
    EXPECT_EQ(Current(FILEMAN_INF), 100u);
    EXPECT_TRUE(Exists("/mnt/mmc/NORMAL/20140307_090000/20140307_090000_I2.avi")) << "the newest stays longest";
}

TEST_F(RecycleTest, AKindThatCannotBeBroughtUnderItsLimitStopsTheRecorder)
{
    DVR_MSG_HANDLE queue = DVRMessageCreate(10, 128);
    ASSERT_NE(queue, nullptr);
    ASSERT_EQ(Start(cardtest::kRatio, 0, queue), 1);
    ASSERT_TRUE(Ticker::Get().Idle());
    // A listed "recording" that cannot be removed: a folder holding a file.
    File("/mnt/mmc/PARK/20140307_081500/20140307_081500_M2.avi/inside", 10);
    FileManLock();
    ASSERT_EQ(FilemanageAddFile(FILEMAN_PARK, FILEMAN_PARK, "/mnt/mmc/PARK/20140307_081500",
                  "/mnt/mmc/PARK/20140307_081500/20140307_081500_M2.avi", 100, 20, 0), 1);
    pDvrFileman->kinds[FILEMAN_PARK].curSize = 100;
    pDvrFileman->kinds[FILEMAN_PARK].limit = 10;
    FileManUnlock();
    Ticker::Get().Grant();
    unsigned char buffer[128];
    DvrMsg message {0, buffer, sizeof buffer};
    ASSERT_EQ(DVRMessageReceive(queue, &message, 5000), 1);
    EXPECT_EQ(message.id, DVR_FILEMAN_ERROR);
    EXPECT_EQ(message.size, 0);
    EXPECT_TRUE(Exists("/mnt/mmc/PARK/20140307_081500/20140307_081500_M2.avi/inside"));
    FileManageStop();
    DVRMessageDestroy(queue);
}

TEST_F(RecycleTest, AZeroByteRecordingAtTheHeadDoesNotStopRecycling)
{
    File("/mnt/mmc/NORMAL/20140307_081500/20140307_081500_I2.tmp", 0);
    File("/mnt/mmc/NORMAL/20140307_081500/20140307_081600_I2.avi", 100);
    ASSERT_EQ(Start(), 1);
    ASSERT_TRUE(Ticker::Get().Idle());
    SetLimit(FILEMAN_INF, 50);
    EXPECT_EQ(FileManageConfirmSize(FILEMAN_INF, 1), 1);
    EXPECT_TRUE(Files(FILEMAN_INF).empty());
    EXPECT_EQ(Current(FILEMAN_INF), 0u);
}

}  // namespace

namespace {

// A kind whose share is smaller than one recording: each finished file is
// over the limit at once, while the engine already writes the next one into
// the same folder (it names a file before it closes the one before).
TEST_F(RecycleTest, AShareSmallerThanOneRecordingKeepsRecyclingAndLeavesNoEmptyFolder)
{
    ASSERT_EQ(Start(), 1);
    ASSERT_TRUE(Ticker::Get().Idle());
    SetLimit(FILEMAN_PARK, 1000);
    char first[256] = {}, second[256] = {}, third[256] = {};
    // Names are stamped to the second: the board clock moves on between them.
    long long offset = SimClockOffsetUs();
    auto NextSecond = [] { SimSetClockOffsetUs(SimClockOffsetUs() + 1000000); };
    ASSERT_EQ(MakePRKFileName(nullptr, 0, first), 1);
    NextSecond();
    ASSERT_EQ(MakePRKFileName(nullptr, 0, second), 1);
    Written(first, 70000);
    Written(second, 30000);
    ASSERT_EQ(ParkRecDoneCallback(nullptr, first), 1);
    // The recycler removes the first file; the folder holds the second,
    // which is no user's file: no error.
    std::memset(dvr_last_error, 0, sizeof dvr_last_error);
    testing::internal::CaptureStderr();
    EXPECT_EQ(FileManageConfirmSize(FILEMAN_PARK, 1), 1);
    std::string trace = testing::internal::GetCapturedStderr();
    std::string folder = std::string(second).substr(0, std::string(second).rfind('/'));
    EXPECT_TRUE(Exists(folder));
    EXPECT_EQ(trace.find("sub dir delete error"), std::string::npos) << trace;
    EXPECT_NE(trace.find("holds the recording in progress"), std::string::npos) << trace;
    EXPECT_STREQ(dvr_last_error, "");
    ASSERT_EQ(ParkRecDoneCallback(nullptr, second), 1);
    ASSERT_EQ(SubLists(FILEMAN_PARK).size(), 1u);
    EXPECT_EQ(std::string(SubLists(FILEMAN_PARK)[0]->path), folder) << "the sub-list knows its folder";
    // The second file goes like the first, and its folder with it.
    std::memset(dvr_last_error, 0, sizeof dvr_last_error);
    EXPECT_EQ(FileManageConfirmSize(FILEMAN_PARK, 1), 1);
    EXPECT_FALSE(Exists(folder));
    EXPECT_TRUE(Files(FILEMAN_PARK).empty());
    EXPECT_STREQ(dvr_last_error, "");

    // A named file the engine dropped (it never finished) leaves an empty
    // sub-list; when the recycler reaches it, its empty folder goes too.
    ASSERT_EQ(MakePRKFileName(nullptr, 0, third), 1);
    std::string dropped = std::string(third).substr(0, std::string(third).rfind('/'));
    EXPECT_TRUE(Exists(dropped));
    char fourth[256] = {};
    FileManLock();
    SubLists(FILEMAN_PARK).back()->named = FILEMAN_DEFAULT_CAPACITY;  // full: the next name opens a new folder
    FileManUnlock();
    NextSecond();
    ASSERT_EQ(MakePRKFileName(nullptr, 0, fourth), 1);
    Written(fourth, 50000);
    ASSERT_EQ(ParkRecDoneCallback(nullptr, fourth), 1);
    EXPECT_EQ(FileManageConfirmSize(FILEMAN_PARK, 1), 1);
    EXPECT_FALSE(Exists(dropped));
    EXPECT_TRUE(Files(FILEMAN_PARK).empty());
    SimSetClockOffsetUs(offset);
}

}  // namespace
