/*
 * Exercises the settings store only through its public calls: two forked processes sharing both
 * records, a save and reload across a simulated power cycle, damaged or hostile storage contents
 * that must yield defaults, failure without user-data storage, and mount detection from the
 * board's mount table. Each test runs inside a temporary board root. The fixture's destructor
 * detaches and removes the shared records, so each test starts from storage. Forked children
 * report through exit codes that the parent reads with ChildExitCode.
 */
#include "hvbbsetup.h"

#include "temp_board.h"
#include "zvbbipc.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <zlib.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

class Setup : public testing::Test {
protected:
    // Runs after every test, even one stopped by a failed ASSERT, so no shared record or IPC
    // object carries over; the records are detached before they are removed.
    ~Setup() override
    {
        SetupExit();
        SetupRemoveShared();
        ZVBBIpcRemoveAll();
    }

    // Forgets the shared records, as after a power cycle of the board.
    void PowerCycle()
    {
        // Same order as the destructor: detach, remove, attach again, so SetupInit has to build
        // fresh records from the stored file, as the check of language right after a power cycle
        // shows.
        SetupExit();
        SetupRemoveShared();
        ASSERT_EQ(SetupInit(), 0);
    }

    // The store's path on the host side of the temporary board root; the save leaves ".new" and
    // ".broken" files next to it.
    std::string StoreFile() const { return m_root.host("/mnt/userdata/setup.dat"); }

    zvtest::TempBoardRoot m_root;
};

// Returns -1 when the child did not exit normally, for example when it was killed by the alarm in
// HostileThingsInTheStoresPlace, so an EXPECT_EQ against 0 then fails.
int ChildExitCode(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST_F(Setup, TwoProcessesSeeEachOthersWrites)
{
    ASSERT_EQ(SetupInit(), 0);
    g_pBbSetupInst->speakerVolume = 4;
    g_pBbAppInst->dvrMode = 2;

    // The child leaves through _exit, which runs no destructors or exit handlers, so only the
    // parent tears down the fixture and removes the shared records.
    pid_t child = fork();
    if (child == 0) {
        if (SetupInit() != 0 || g_pBbSetupInst->speakerVolume != 4 || g_pBbAppInst->dvrMode != 2)
            _exit(1);
        g_pBbAppInst->temperature = 61;  // the child writes, the parent reads
        // 1 << 33 is 8589934592, which needs more than 32 bits, so this checks that the whole
        // 64-bit value reaches the parent.
        g_pBbAppInst->storageReserveDelta = 1ll << 33;
        _exit(0);
    }
    ASSERT_EQ(ChildExitCode(child), 0);
    EXPECT_EQ(g_pBbAppInst->temperature, 61);
    EXPECT_EQ(g_pBbAppInst->storageReserveDelta, 1ll << 33);
}

TEST_F(Setup, SavedSettingsSurviveAPowerCycleWithTheStoresOwnBytes)
{
    ASSERT_EQ(SetupInit(), 0);
    // With no file stored yet, the load reports non-zero and fills in the defaults.
    EXPECT_NE(SetupLoad(), 0) << "nothing stored yet";
    EXPECT_EQ(g_pBbSetupInst->speakerVolume, 3) << "defaults supplied";
    g_pBbSetupInst->language = 5;
    g_pBbSetupInst->voltCalibration = -7;
    BbSetText(g_pBbSetupInst->versionText, "2.4.1");
    // A byte of storeOwned282 must come back too, so the record is saved and restored byte for
    // byte.
    g_pBbSetupInst->storeOwned282[10] = 0x5A;
    ASSERT_EQ(SetupSave(), 0);
    // A successful save leaves no ".new" file behind; it writes that file first and then renames
    // it over the store.
    EXPECT_FALSE(std::filesystem::exists(StoreFile() + ".new"));

    PowerCycle();
    EXPECT_EQ(g_pBbSetupInst->language, 5) << "a new board session starts from storage";
    // Cleared so that the following SetupLoad has to restore 5 from the file.
    g_pBbSetupInst->language = 0;
    EXPECT_EQ(SetupLoad(), 0);
    EXPECT_EQ(g_pBbSetupInst->language, 5);
    EXPECT_EQ(g_pBbSetupInst->voltCalibration, -7);
    EXPECT_STREQ(g_pBbSetupInst->versionText, "2.4.1");
    EXPECT_EQ(g_pBbSetupInst->storeOwned282[10], 0x5A);
}

TEST_F(Setup, DamagedStorageGivesDefaultsAndANonZeroLoad)
{
    ASSERT_EQ(SetupInit(), 0);
    // 0 differs from the default 3, so a load that yields 3 proves the defaults were used and not
    // stored bytes.
    g_pBbSetupInst->speakerVolume = 0;
    ASSERT_EQ(SetupSave(), 0);
    const std::string good = zvtest::ReadFile(StoreFile());
    // The file is a 16-byte header followed by the raw record, so its size must be exact.
    ASSERT_EQ(good.size(), 16u + sizeof(BbSetupRecord));

    struct Case { const char* what; std::string content; };
    std::string flipped = good;
    // Flips one bit of the payload, so the checksum in the header no longer matches.
    flipped[16 + 106] ^= 0x01;  // one bit of speakerVolume
    std::string badMagic = good;
    badMagic[0] = 'X';
    const Case cases[] = {
        {"empty file", ""},
        {"truncated", good.substr(0, good.size() - 1)},
        {"header only", good.substr(0, 16)},
        {"one byte too many", good + "x"},
        {"corrupted payload", flipped},
        {"wrong magic", badMagic},
    };
    // Covers every length that differs from 16 + sizeof(BbSetupRecord), one byte short or one too
    // many included, plus a bad magic byte and a bad checksum; each must give non-zero with the
    // defaults.
    for (const Case& c : cases) {
        zvtest::WriteFile(StoreFile(), c.content);
        g_pBbSetupInst->speakerVolume = 0;
        EXPECT_NE(SetupLoad(), 0) << c.what;
        EXPECT_EQ(g_pBbSetupInst->speakerVolume, 3) << c.what << ": defaults, not stored bytes";
    }
    std::filesystem::remove(StoreFile());
    EXPECT_NE(SetupLoad(), 0) << "missing file";

    // A save interrupted before its rename leaves the old file in force.
    zvtest::WriteFile(StoreFile(), good);
    // A truncated 40-byte ".new" file left from an interrupted save is ignored, and the load
    // returns the saved speakerVolume 0 from the main file.
    zvtest::WriteFile(StoreFile() + ".new", good.substr(0, 40));
    EXPECT_EQ(SetupLoad(), 0);
    EXPECT_EQ(g_pBbSetupInst->speakerVolume, 0);
}

TEST_F(Setup, InitFailsWithoutUserDataStorage)
{
    // Without the user-data folder, SetupInit fails and the pointer stays null; load and save must
    // still return failure codes.
    std::filesystem::remove_all(m_root.host("/mnt/userdata"));
    EXPECT_LT(SetupInit(), 0);
    EXPECT_EQ(g_pBbSetupInst, nullptr);
    EXPECT_NE(SetupLoad(), 0);
    EXPECT_LT(SetupSave(), 0);
}

TEST_F(Setup, IsMountReadsTheBoardsMountTable)
{
    // "\040" is the octal escape that mount tables use for a space, so "/mnt/with space" must
    // match its entry.
    zvtest::WriteFile(m_root.host("/etc/mtab"),
        "/dev/root / ext4 rw 0 0\n"
        "/dev/mmcblk0p1 /mnt/mmc vfat rw,dirsync 0 0\n"
        "tmpfs /mnt/with\\040space tmpfs rw 0 0\n");
    struct Case { const char* path; int mounted; };
    // A trailing slash still matches, but a parent ("/mnt"), a path below a mount point
    // ("/mnt/mmc/NORMAL") or a string prefix ("/mnt/mm") does not; empty and null give 0.
    const Case cases[] = {
        {"/mnt/mmc", 1}, {"/mnt/mmc/", 1}, {"/mnt/with space", 1},
        {"/mnt", 0}, {"/mnt/mmc/NORMAL", 0}, {"/mnt/mm", 0}, {"", 0}, {nullptr, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsMount(c.path) != 0, c.mounted != 0) << (c.path ? c.path : "(null)");
    // Without a mount table, nothing counts as mounted.
    std::filesystem::remove(m_root.host("/etc/mtab"));
    EXPECT_EQ(IsMount("/mnt/mmc"), 0);
}

// What can lie in the store's place on a board whose user-data storage was
// damaged or tampered with. Loading must neither hang nor take it as
// settings; saving must still store the settings.
TEST_F(Setup, HostileThingsInTheStoresPlace)
{
    ASSERT_EQ(SetupInit(), 0);
    // speakerVolume 1 is the stored value that a successful load in each child must report.
    g_pBbSetupInst->speakerVolume = 1;
    ASSERT_EQ(SetupSave(), 0);
    const std::string good = zvtest::ReadFile(StoreFile());
    std::string unterminated = good;
    // The version text filled to its last byte, with a checksum to match.
    BbSetupRecord record;
    std::memcpy(&record, good.data() + 16, sizeof record);
    // Fills versionText with 'V' to its last byte, then writes the record's CRC-32 into header
    // bytes 12 to 15, low byte first, so only the missing terminator is wrong.
    std::memset(record.versionText, 'V', sizeof record.versionText);
    std::memcpy(&unterminated[16], &record, sizeof record);
    std::uint32_t crc = static_cast<std::uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(&record), sizeof record));
    for (int i = 0; i < 4; ++i)
        unterminated[12 + i] = static_cast<char>(crc >> (8 * i));

    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
    };
    const Case cases[] = {
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
        {"an empty folder", [](const std::string& p) { fs::create_directory(p); }},
        {"a folder with files", [](const std::string& p) { zvtest::WriteFile(p + "/keep", "x"); }},
        {"a link to a character device", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }},
        {"a link to nowhere", [](const std::string& p) { fs::create_symlink("/nonexistent/setup", p); }},
        {"a version text without its end", [&](const std::string& p) { zvtest::WriteFile(p, unterminated); }},
        {"a FIFO under the new name", [&](const std::string& p) {
             zvtest::WriteFile(p, good);
             ASSERT_EQ(mkfifo((p + ".new").c_str(), 0644), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears anything left by the previous case, ".broken" included, before the next case is
        // built.
        fs::remove_all(StoreFile());
        fs::remove_all(StoreFile() + ".new");
        fs::remove_all(StoreFile() + ".broken");
        c.make(StoreFile());
        // In a child with an alarm: a blocking open would hang the test.
        pid_t child = fork();
        if (child == 0) {
            // A blocking open, such as a FIFO with no writer, lets the alarm kill the child after
            // 10 s, and ChildExitCode then returns -1.
            alarm(10);
            // The child drops the records it inherited, so its SetupInit reads the prepared store
            // afresh.
            SetupExit();
            SetupRemoveShared();
            if (SetupInit() != 0)
                _exit(1);
            // Exit code 2: a failed load that did not supply defaults. 3: a successful load
            // without the stored value or without a NUL in versionText's 20 bytes. 4: a failed
            // save. 5: a save that did not read back as 4.
            bool stored = SetupLoad() == 0;
            if (!stored && g_pBbSetupInst->speakerVolume != 3)
                _exit(2);  // not the defaults
            if (stored && (g_pBbSetupInst->speakerVolume != 1 || !std::memchr(g_pBbSetupInst->versionText, 0, 20)))
                _exit(3);
            g_pBbSetupInst->speakerVolume = 4;
            if (SetupSave() != 0)
                _exit(4);
            g_pBbSetupInst->speakerVolume = 0;
            _exit(SetupLoad() == 0 && g_pBbSetupInst->speakerVolume == 4 ? 0 : 5);
        }
        EXPECT_EQ(ChildExitCode(child), 0);
        // symlink_status does not follow a link, so a link still standing in the store's place
        // fails here.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(StoreFile()))) << "the save replaced it with a file";
    }
    // The folder that stood in the way is kept aside, not deleted.
    EXPECT_FALSE(fs::exists(StoreFile() + ".broken"));
    fs::remove_all(StoreFile());
    zvtest::WriteFile(StoreFile() + "/keep", "x");
    // A save over a folder moves it, contents and all, to the ".broken" name.
    ASSERT_EQ(SetupSave(), 0);
    EXPECT_EQ(zvtest::ReadFile(StoreFile() + ".broken/keep"), "x");
}
