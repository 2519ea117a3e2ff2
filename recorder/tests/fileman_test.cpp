// The storage manager's inventory, start-up and limits on a simulated card.
#include "card_fixture.h"
#include "fake_engine.h"
#include "fileman_names.h"

#include <fstream>

#include <sys/stat.h>

#include <cstring>

namespace {

using cardtest::CardTest;
using cardtest::kRatio;

// Adds nothing to CardTest; each test below relies on the fixture's simulated card and its helpers
// such as Start, File, Files, SubLists and Host.
class FileManTest : public CardTest {};

TEST_F(FileManTest, AnEmptyCardGetsItsThreeKindFoldersAndEmptyLists)
{
    // Stderr is captured around Start alone, so the search for each "created" line sees only what
    // this first start printed.
    testing::internal::CaptureStderr();
    ASSERT_EQ(Start(), 1);
    std::string trace = testing::internal::GetCapturedStderr();
    for (const char* folder : {"NORMAL", "EVENT", "PARK", "MANUAL"}) {
        struct stat info {};
        ASSERT_EQ(stat(Host(std::string("/mnt/mmc/") + folder).c_str(), &info), 0) << folder;
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        // umask cannot be read without setting it, so it is set to 0 and at once restored; the
        // folder mode must then be 0775 less that mask, e.g. 0755 under a mask of 022.
        mode_t mask = umask(0);
        umask(mask);
        EXPECT_EQ(info.st_mode & 0777, 0775u & ~mask) << folder;
        EXPECT_NE(trace.find(std::string("/mnt/mmc/") + folder + " created"), std::string::npos) << trace;
    }
    EXPECT_FALSE(Exists("/mnt/mmc/CAPTURE")) << "stills keep to the folders the card has";
    // On an empty card every kind, not only those with folders, starts with no files and zero
    // bytes counted.
    for (int kind = 0; kind < FILEMAN_KIND_COUNT; ++kind) {
        EXPECT_TRUE(Files(kind).empty());
        EXPECT_EQ(pDvrFileman->kinds[kind].curSize, 0u);
    }
    EXPECT_EQ(pDvrFileman->kinds[FILEMAN_BACKUP].limit, 52428800u);
}

TEST_F(FileManTest, StartRefusesWhatItCannotManage)
{
    // 60 + 25 + 15 + 1 adds up to 101, one over the whole, which Start must refuse.
    static const int kRatio101[7] = {60, 25, 15, 1, 0, 0, 0};
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const int* ratio;
        const char* trace;  // null: no message
    };
    // Each case spoils one condition and expects Start to return 0; a null trace means only the
    // refusal is checked, not its wording.
    const Case cases[] = {
        {"another file system", [] { board_umount2("/mnt/mmc", 0); }, kRatio, "invalid filesystem type ("},
        {"ratios adding up to 101", [] {}, kRatio101, "invalid argument. check ratio\n"},
        {"kind folder that cannot be made", [this] { File("/mnt/mmc/EVENT"); }, kRatio, "/mnt/mmc/EVENT mkdir failed\n"},
        {"card below the reserve", [] { SimCardSetCapacity(200ull << 20); }, kRatio, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is torn down and set up again inside the loop so each case meets a fresh
        // card; m_root.select() runs between the two, before the new SetUp.
        TearDown();
        m_root.select();
        SetUp();
        c.arrange();
        testing::internal::CaptureStderr();
        EXPECT_EQ(Start(c.ratio), 0);
        std::string trace = testing::internal::GetCapturedStderr();
        if (c.trace) {
            EXPECT_NE(trace.find(c.trace), std::string::npos) << trace;
        }
        // Undoes the two arrangements made on the card itself, the file standing where EVENT
        // should go and the smaller capacity, so the next case gets an 8 GiB card; removing an
        // absent path just returns false.
        std::filesystem::remove(Host("/mnt/mmc/EVENT"));
        SimCardSetCapacity(8ull << 30);
    }
}

TEST_F(FileManTest, BuildKeepsRecordingsInNameOrderAndTidiesOnlyEmptySubFolders)
{
    // Created newest first: the card's directory order is no guide.
    File("/mnt/mmc/NORMAL/20140307_090000/20140307_090000_I2.avi", 300);
    // Lower-case "i2" and upper-case "AVI" still make a recording, because the name patterns
    // ignore case.
    File("/mnt/mmc/NORMAL/20140307_081500/20140307_081600_i2.AVI", 200);
    // A ".tmp" recording is listed like a finished one, while its ".HAS" companion is not listed
    // at all.
    File("/mnt/mmc/NORMAL/20140307_081500/20140307_081500_I2.tmp", 100);
    File("/mnt/mmc/NORMAL/20140307_081500/notes.txt", 7);
    File("/mnt/mmc/NORMAL/20140307_081500/20140307_081500_I2.tmp.HAS", 7);
    Folder("/mnt/mmc/NORMAL/20140306_120000");                  // empty: removed
    File("/mnt/mmc/NORMAL/20140305_120000/holiday.jpg", 50);    // foreign only: kept
    File("/mnt/mmc/NORMAL/misc/20140301_000000_I2.avi", 10);    // not a sub-folder name
    File("/mnt/mmc/NORMAL/20140302_000000_I2.avi", 10);         // not in a sub-folder
    File("/mnt/mmc/EVENT/20140307_081733/20140307_081733_E2.avi", 40);
    File("/mnt/mmc/PARK/20140307_230010/20140307_230010_M2.avi", 60);
    testing::internal::CaptureStderr();
    ASSERT_EQ(Start(), 1);
    std::string trace = testing::internal::GetCapturedStderr();

    // The list follows name order across sub-folders, 081500 before 090000, although the 090000
    // file was created first.
    EXPECT_EQ(Files(FILEMAN_INF), (std::vector<std::string> {
        "/mnt/mmc/NORMAL/20140307_081500/20140307_081500_I2.tmp",
        "/mnt/mmc/NORMAL/20140307_081500/20140307_081600_i2.AVI",
        "/mnt/mmc/NORMAL/20140307_090000/20140307_090000_I2.avi"}));
    // 300 + 200 + 100 = 600: only the three listed recordings count; notes.txt, the companion and
    // the files outside valid sub-folders add nothing.
    EXPECT_EQ(pDvrFileman->kinds[FILEMAN_INF].curSize, 600u);
    EXPECT_EQ(pDvrFileman->kinds[FILEMAN_EVT].curSize, 40u);
    EXPECT_EQ(pDvrFileman->kinds[FILEMAN_PARK].curSize, 60u);
    // Two sub-lists: the folder holding only holiday.jpg stays on disk but gets no sub-list, and
    // the removed empty folder gets none either.
    ASSERT_EQ(SubLists(FILEMAN_INF).size(), 2u);
    EXPECT_STREQ(SubLists(FILEMAN_INF)[0]->path, "/mnt/mmc/NORMAL/20140307_081500");
    EXPECT_FALSE(Exists("/mnt/mmc/NORMAL/20140306_120000"));
    EXPECT_TRUE(Exists("/mnt/mmc/NORMAL/20140305_120000/holiday.jpg"));
    // The trace must show a failed folder removal, yet every folder holding a foreign file is
    // still present afterwards.
    EXPECT_NE(trace.find("dir remove error("), std::string::npos);
    EXPECT_TRUE(Exists("/mnt/mmc/NORMAL/20140307_081500/notes.txt"));
    EXPECT_TRUE(Exists("/mnt/mmc/NORMAL/misc/20140301_000000_I2.avi"));
    EXPECT_TRUE(Exists("/mnt/mmc/NORMAL/20140302_000000_I2.avi"));
}

TEST_F(FileManTest, NamePatternsMatchAsWrittenIgnoringCase)
{
    struct Case {
        const char* pattern;
        const char* name;
        int matches;
    };
    const Case cases[] = {
        {kFileManFolderPattern, "20140307_081500", 1},
        {kFileManFolderPattern, "20140307_0815", 0},
        {kFileManFolderPattern, "2014030_0815000", 0},
        {kFileManFilePattern, "20140307_081500_I2.AVI", 1},
        {kFileManFilePattern, "20140307_081500_e1.mp4", 1},
        {kFileManFilePattern, "20140307_081500_M2.tmp", 1},
        {kFileManFilePattern, "20140307_081500_A2xavi", 1},  // any character before the extension
        {kFileManFilePattern, "20140307_081500_EVT0.jpg", 0},
        {kFileManFilePattern, "20140307_081500_I2.avi.HAS", 0},
        {kFileManFilePattern, "20140307_081500.avi", 0},
        {"^[a-z]+$", "ABC", 1},
        {"([", "x", 0},
    };
    // Each pattern is used as written: "^[a-z]+$" accepting "ABC" shows case is ignored, and the
    // malformed "([" yields 0 rather than an error.
    for (const Case& c : cases)
        EXPECT_EQ(FileManagePatternMatch(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

TEST_F(FileManTest, ThirtyFiveFilesOfOneSubFolderShareOnePoolAndLaterFilesGoToNewFolders)
{
    // i / 60 is 0 for all 35 values, so the names run from 081500 to 081534 within minute 15, all
    // in one sub-folder.
    for (int i = 0; i < 35; ++i) {
        char name[96];
        std::snprintf(name, sizeof name, "/mnt/mmc/NORMAL/20140307_081500/20140307_08%02d%02d_I2.avi", 15 + i / 60,
            i % 60);
        File(name, 10);
    }
    ASSERT_EQ(Start(), 1);
    ASSERT_EQ(SubLists(FILEMAN_INF).size(), 1u);
    FileManSubList* sub = SubLists(FILEMAN_INF)[0];
    // The pool is sized to the files found, 35, and all 35 nodes are taken, which leaves the free
    // queue empty.
    EXPECT_EQ(sub->capacity, 35);
    EXPECT_EQ(sub->taken, 35);
    EXPECT_TRUE(g_queue_is_empty(&sub->freeNodes));
    // The new sub-folder is made under the manager lock; the call creates the folder on the card,
    // returns its full path, and the new sub-list gets the default capacity instead of a counted
    // one.
    FileManLock();
    const char* next = FilemanageMakeNewSubFolder(FILEMAN_INF, "/mnt/mmc", "NORMAL", "20140308_000000");
    ASSERT_NE(next, nullptr);
    EXPECT_STREQ(next, "/mnt/mmc/NORMAL/20140308_000000");
    EXPECT_EQ(SubLists(FILEMAN_INF).back()->capacity, FILEMAN_DEFAULT_CAPACITY);
    FileManUnlock();
    EXPECT_TRUE(Exists("/mnt/mmc/NORMAL/20140308_000000"));
}

TEST_F(FileManTest, ANameDatedInTheFutureAdvancesTheClock)
{
    // A recording stamped three days ahead of the board clock; after Start the clock must stand
    // between 5 and 60 seconds past that stamp.
    time_t future = board_time() + 3 * 24 * 3600;
    std::string stamp = Stamp(future);
    File("/mnt/mmc/EVENT/" + stamp + "/" + stamp + "_E2.avi");
    ASSERT_EQ(Start(), 1);
    time_t now = board_time();
    EXPECT_GE(now, future + 5);
    EXPECT_LE(now, future + 60);
}

TEST_F(FileManTest, RecordingsOfThePastLeaveTheClockAlone)
{
    // A 2014 stamp lies in the past, so Start may take only its ordinary time, under 60 seconds.
    File("/mnt/mmc/NORMAL/20140307_081500/20140307_081500_I2.avi");
    time_t before = board_time();
    ASSERT_EQ(Start(), 1);
    EXPECT_LT(board_time() - before, 60);
}

TEST_F(FileManTest, OneErrorValueIsSharedByTheThreeBuilds)
{
    // NORMAL: one good recording and one whose stat fails (a broken link).
    File("/mnt/mmc/NORMAL/20140307_081500/20140307_081500_I2.avi", 500);
    // A link to a missing target matches the recording pattern but cannot be stat'ed, which makes
    // the NORMAL build fail.
    std::filesystem::create_symlink(Host("/nowhere"), Host("/mnt/mmc/NORMAL/20140307_081500/20140307_081600_I2.avi"));
    // EVENT: only empty recordings.
    File("/mnt/mmc/EVENT/20140307_081733/20140307_081733_E2.avi", 0);
    testing::internal::CaptureStderr();
    // The shared error shows up when the event build runs: it reports -1 and "need format", the
    // NORMAL build prints no error line of its own, and Start returns 0 without deleting anything.
    EXPECT_EQ(Start(), 0);
    std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_NE(trace.find("evt folder build error(-1) need format\n"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("inf folder build error"), std::string::npos);
    EXPECT_TRUE(Exists("/mnt/mmc/EVENT/20140307_081733/20140307_081733_E2.avi")) << "nothing is deleted";

    // Without the NORMAL failure the empty event recordings are fine.
    FileManageStop();
    // With the broken link gone, the same zero-byte event recording is accepted and listed.
    std::filesystem::remove(Host("/mnt/mmc/NORMAL/20140307_081500/20140307_081600_I2.avi"));
    EXPECT_EQ(Start(), 1);
    EXPECT_EQ(Files(FILEMAN_EVT).size(), 1u);
}

TEST_F(FileManTest, LimitsShareTheCardAboveTheReserve)
{
    // Worked examples: managed total / 100 x ratio.
    struct Case {
        std::uint64_t managed;
        std::uint64_t inf, evt, park;
    };
    // A limit divides by 100 before multiplying, so in the second row all three share one
    // truncated hundredth: 4067879400 / 60, 1694949750 / 25 and 1016969850 / 15 each give
    // 67797990.
    const Case cases[] = {
        {1000000000ull, 600000000ull, 250000000ull, 150000000ull},
        {7000000000ull - FILEMAN_RESERVE, 4067879400ull, 1694949750ull, 1016969850ull},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileManLimit(c.managed, 60), c.inf);
        EXPECT_EQ(FileManLimit(c.managed, 25), c.evt);
        EXPECT_EQ(FileManLimit(c.managed, 15), c.park);
    }
    // On the card: free space plus recordings, less the reserve and its
    // adjustment from the status record.
    File("/mnt/mmc/NORMAL/20140307_081500/20140307_081500_I2.avi", 3000000);
    // This adjustment from the status record is part of the 200000000 that the expected managed
    // total subtracts below.
    g_pBbAppInst->storageReserveDelta = 20200960;
    ASSERT_EQ(Start(), 1);
    struct statfs fs {};
    ASSERT_EQ(board_statfs("/mnt/mmc", &fs), 0);
    // Free space is taken as available blocks times block size, from the same simulated card the
    // manager sees.
    std::uint64_t free = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_bsize;
    // Managed total is free space plus the 3000000 bytes already recorded, less 200000000; each
    // kind's limit is then its hundredth times its ratio.
    std::uint64_t managed = free + 3000000 - 200000000;
    EXPECT_EQ(pDvrFileman->cardFree, free);
    EXPECT_EQ(pDvrFileman->managedTotal, managed);
    EXPECT_EQ(pDvrFileman->kinds[FILEMAN_INF].limit, managed / 100 * 60);
    EXPECT_EQ(pDvrFileman->kinds[FILEMAN_EVT].limit, managed / 100 * 25);
    EXPECT_EQ(pDvrFileman->kinds[FILEMAN_PARK].limit, managed / 100 * 15);
    // These four kinds are expected to get a limit of 0 from the same start.
    for (int kind : {FILEMAN_USR, FILEMAN_EJPG, FILEMAN_UJPG, FILEMAN_CAM})
        EXPECT_EQ(pDvrFileman->kinds[kind].limit, 0u);
}

TEST_F(FileManTest, AsynchronousStartReportsItsStatusOnce)
{
    // With the asynchronous flag Start only launches a thread; the status call then tells whether
    // the initialisation succeeded.
    ASSERT_EQ(Start(kRatio, 1), 1);
    EXPECT_EQ(FileManageGetStatusofAsyncStart(), 1);
    EXPECT_NE(pDvrFileman, nullptr);
    FileManageStop();
    EXPECT_EQ(pDvrFileman, nullptr);

    // 100 MiB lies below the reserve, so the thread still starts but its initialisation fails and
    // pDvrFileman is left null.
    SimCardSetCapacity(100ull << 20);
    ASSERT_EQ(Start(kRatio, 1), 1) << "the thread starts";
    EXPECT_EQ(FileManageGetStatusofAsyncStart(), 0) << "the initialisation fails below the reserve";
    // A failed start leaves no half-set manager: nothing names files that
    // nothing would recycle.
    EXPECT_EQ(pDvrFileman, nullptr);
    char path[256] = "untouched";
    // Without a manager, naming must fail and leave the caller's buffer as it was.
    EXPECT_EQ(MakeINFFileName(nullptr, 0, path), 0);
    EXPECT_STREQ(path, "untouched");
    EXPECT_EQ(Start(kRatio, 0), 0) << "synchronously as well";
    EXPECT_EQ(pDvrFileman, nullptr);
    FileManageStop();
    FileManageStop();  // twice is harmless
}

TEST_F(FileManTest, AnOverLongPathIsRefusedAndItsNodeGoesBack)
{
    ASSERT_EQ(Start(), 1);
    FileManLock();
    ASSERT_EQ(FilemanageAddFile(FILEMAN_USR, FILEMAN_USR, "/mnt/mmc/MANUAL/20140307_090000",
                  "/mnt/mmc/MANUAL/20140307_090000/20140307_090000_A2.avi", 10, 2, 0), 1);
    // 32 characters of folder plus 96 give 128, a length the add must refuse.
    std::string longPath = "/mnt/mmc/MANUAL/20140307_090000/" + std::string(96, 'x');
    ASSERT_EQ(longPath.size(), 128u);
    // The refusal sets dvr_last_error and gives back the node it had taken: taken stays 1 and the
    // free queue holds one node.
    EXPECT_EQ(FilemanageAddFile(FILEMAN_USR, FILEMAN_USR, nullptr, longPath.c_str(), 10, 2, 0), 0);
    EXPECT_STREQ(dvr_last_error, "FilemanageAddFile(6) error!");
    FileManSubList* sub = SubLists(FILEMAN_USR).back();
    EXPECT_EQ(sub->taken, 1);
    EXPECT_EQ(g_queue_get_length(&sub->freeNodes), 1u);
    // The pool still takes its second file.
    EXPECT_EQ(FilemanageAddFile(FILEMAN_USR, FILEMAN_USR, nullptr,
                  "/mnt/mmc/MANUAL/20140307_090000/20140307_090100_A2.avi", 10, 2, 0), 1);
    // The second file lands in the same sub-list; no new folder is opened.
    EXPECT_EQ(SubLists(FILEMAN_USR).size(), 1u);
    FileManUnlock();
}

}  // namespace

// Recordings cut by a power loss are found at start under ".tmp" and
// completed in the background as their completion would have done.
TEST_F(FileManTest, CutRecordingsAreRepairedAndCompletedInPlace)
{
    // The engine is faked for the whole test; the standin result set before each call decides the
    // repair outcome: 1, then -1, then -2 once the file is gone.
    zvtest::FakeEngine engine;
    const std::string folder = "/mnt/mmc/NORMAL/20140307_081500";
    File(folder + "/20140307_081500_I2.avi", 4096);
    File(folder + "/20140307_081600_I2.tmp", 0);
    // Each cut file is created empty, then filled to a known size, 9000, 5000 and 300 bytes, so
    // the size bookkeeping can be traced.
    std::ofstream(Host(folder + "/20140307_081600_I2.tmp"), std::ios::binary) << std::string(9000, 'r');
    File(folder + "/20140307_081700_I2.tmp", 0);
    std::ofstream(Host(folder + "/20140307_081700_I2.tmp"), std::ios::binary) << std::string(5000, 'u');
    File(folder + "/20140307_081750_I2.tmp", 0);
    std::ofstream(Host(folder + "/20140307_081750_I2.tmp"), std::ios::binary) << std::string(300, 'e');
    File(folder + "/20140307_081800_I2.avi", 4096);
    ASSERT_EQ(Start(), 1);
    FileManLock();
    // Read under the lock, as every access to pDvrFileman in this test is.
    std::uint64_t before = pDvrFileman->kinds[FILEMAN_INF].curSize;
    FileManUnlock();

    // The engine repairs the first and refuses the second.
    standin::SetResult("ZVDVR_RepairFile", 1);
    // A repaired file is completed at its place under ".avi"; a refused one keeps its ".tmp" name
    // and the call returns 0.
    EXPECT_EQ(FileManageRecoverFile(FILEMAN_INF, (folder + "/20140307_081600_I2.tmp").c_str()), 1);
    standin::SetResult("ZVDVR_RepairFile", -1);
    EXPECT_EQ(FileManageRecoverFile(FILEMAN_INF, (folder + "/20140307_081700_I2.tmp").c_str()), 0);
    // A third held no picture: the repair removed it, and it leaves the list
    // without being called refused.
    FileManLock();
    std::uint64_t withEmpty = pDvrFileman->kinds[FILEMAN_INF].curSize;
    FileManUnlock();
    // The file is deleted before the call, as the repair would have done; the -2 result must then
    // be logged as an empty recording, not as one that cannot be repaired.
    std::filesystem::remove(Host(folder + "/20140307_081750_I2.tmp"));
    standin::SetResult("ZVDVR_RepairFile", -2);
    testing::internal::CaptureStderr();
    EXPECT_EQ(FileManageRecoverFile(FILEMAN_INF, (folder + "/20140307_081750_I2.tmp").c_str()), 0);
    std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_NE(trace.find("20140307_081750_I2.tmp) held no recording and was removed"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("can not be repaired"), std::string::npos) << trace;
    FileManLock();
    // emptySize is how far the kind shrank when the empty file left the list, at least its 300
    // bytes; before is lowered by it so the final check concerns the repaired file alone.
    std::uint64_t emptySize = withEmpty - pDvrFileman->kinds[FILEMAN_INF].curSize;
    FileManUnlock();
    EXPECT_GE(emptySize, 300u) << "its size leaves the kind's";
    before -= emptySize;
    standin::ResetResults();
    EXPECT_EQ(Files(FILEMAN_INF), (std::vector<std::string> {folder + "/20140307_081500_I2.avi",
                                      folder + "/20140307_081600_I2.avi", folder + "/20140307_081700_I2.tmp",
                                      folder + "/20140307_081800_I2.avi"}))
        << "completed at its place; the refused file stays under its name";
    EXPECT_TRUE(Exists(folder + "/20140307_081600_I2.avi"));
    EXPECT_FALSE(Exists(folder + "/20140307_081600_I2.tmp"));
    EXPECT_TRUE(Exists(folder + "/20140307_081700_I2.tmp"));
    EXPECT_TRUE(Called("LogPut Repaired " + folder + "/20140307_081600_I2.avi"));
    // Measured as a completed file: its allocated size.
    struct stat info {};
    ASSERT_EQ(stat(Host(folder + "/20140307_081600_I2.avi").c_str(), &info), 0);
    FileManLock();
    // The repaired file's 9000 written bytes are replaced in the count by its allocated size,
    // st_blocks times 512.
    EXPECT_EQ(pDvrFileman->kinds[FILEMAN_INF].curSize, before - 9000 + static_cast<std::uint64_t>(info.st_blocks) * 512);
    FileManUnlock();

    // A file that left the lists (recycled) meanwhile is not touched.
    standin::SetResult("ZVDVR_RepairFile", 0);
    // 081900 was never on the card or in a list, so even with the engine result set to 0 the call
    // returns 0.
    EXPECT_EQ(FileManageRecoverFile(FILEMAN_INF, (folder + "/20140307_081900_I2.tmp").c_str()), 0);
    standin::ResetResults();
}

TEST_F(FileManTest, TheRecoveryTaskTakesEveryCutRecordingOfTheThreeKinds)
{
    zvtest::FakeEngine engine;
    File("/mnt/mmc/NORMAL/20140307_081500/20140307_081500_I2.tmp", 100);
    File("/mnt/mmc/EVENT/20140307_081500/20140307_081510_E2.TMP", 100);
    File("/mnt/mmc/PARK/20140307_081500/20140307_081520_M2.tmp", 100);
    File("/mnt/mmc/PARK/20140307_081500/20140307_081530_M2.avi", 100);
    ASSERT_EQ(Start(), 1);
    standin::ClearCalls();
    // Three ".tmp" files, one per kind and the EVENT one in upper case, are counted; the finished
    // ".avi" in PARK is not.
    EXPECT_EQ(FileManageRecoverStart(), 3);
    // Polls at most 500 times 10 ms, about 5 seconds, until the PARK repair is logged, and then
    // stops the task.
    for (int i = 0; i < 500 && CalledStartingWith("LogPut Repaired /mnt/mmc/PARK") == false; ++i)
        usleep(10000);
    FileManageRecoverStop();
    EXPECT_EQ(Files(FILEMAN_INF), std::vector<std::string> {"/mnt/mmc/NORMAL/20140307_081500/20140307_081500_I2.avi"});
    EXPECT_EQ(Files(FILEMAN_EVT), std::vector<std::string> {"/mnt/mmc/EVENT/20140307_081500/20140307_081510_E2.avi"});
    EXPECT_EQ(Files(FILEMAN_PARK), (std::vector<std::string> {"/mnt/mmc/PARK/20140307_081500/20140307_081520_M2.avi",
                                       "/mnt/mmc/PARK/20140307_081500/20140307_081530_M2.avi"}));
    EXPECT_FALSE(CalledStartingWith("ZVDVR_RepairFile /mnt/mmc/PARK/20140307_081500/20140307_081530"))
        << "complete recordings are left alone";
    // After all are completed, a new start finds nothing to repair and returns 0.
    EXPECT_EQ(FileManageRecoverStart(), 0) << "nothing left to repair";
}
