// The simulated SD card and the board's system actions.
#include "board.h"
#include "sim_card.h"
#include "sim_state.h"
#include "sim_state_block.h"
#include "sim_writeback.h"
#include "temp_board.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr unsigned long long kMiB = 1024 * 1024;

class Card : public testing::Test {
protected:
    int Mount() { return board_mount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", MS_DIRSYNC, "codepage=949,iocharset=cp949"); }
    void WriteBytes(const std::string& boardPath, unsigned long long size)
    {
        std::filesystem::create_directories(std::filesystem::path(m_root.host(boardPath)).parent_path());
        int fd = board_open(boardPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << boardPath;
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
        board_close(fd);
    }
    std::string Mtab() { return zvtest::ReadFile(m_root.host("/etc/mtab")); }

    zvtest::TempBoardRoot m_root;
};

TEST_F(Card, MountShowsTheCardAndTheMountTableListsIt)
{
    struct stat info {};
    ASSERT_EQ(board_stat("/dev/mmcblk0p1", &info), 0);
    EXPECT_EQ(Mtab().find("/mnt/mmc"), std::string::npos);
    ASSERT_EQ(Mount(), 0);
    EXPECT_NE(Mtab().find("/dev/mmcblk0p1 /mnt/mmc vfat rw,dirsync,codepage=949,iocharset=cp949 0 0"), std::string::npos);
    EXPECT_EQ(Mount(), -1);
    EXPECT_EQ(errno, EBUSY);

    WriteBytes("/mnt/mmc/NORMAL/a.avi", 1000);
    ASSERT_EQ(board_umount2("/mnt/mmc", MNT_DETACH), 0);
    EXPECT_NE(board_stat("/mnt/mmc/NORMAL/a.avi", &info), 0);
    EXPECT_EQ(Mtab().find("/mnt/mmc"), std::string::npos);
    EXPECT_EQ(board_umount2("/mnt/mmc", MNT_DETACH), -1);
    ASSERT_EQ(Mount(), 0);
    EXPECT_EQ(board_stat("/mnt/mmc/NORMAL/a.avi", &info), 0);  // the card kept its files

    // The mount table read through the board API agrees.
    int fd = board_open("/etc/mtab", O_RDONLY);
    char text[512] = {};
    ASSERT_GT(board_read(fd, text, sizeof text - 1), 0);
    EXPECT_NE(std::string(text).find("/mnt/mmc vfat"), std::string::npos);
    board_close(fd);
}

TEST_F(Card, RefusesWhatACardWouldNot)
{
    EXPECT_EQ(board_mount("/dev/mmcblk0p1", "/mnt/mmc", "ext4", 0, nullptr), -1);
    EXPECT_EQ(board_mount("/dev/sda1", "/mnt/mmc", "vfat", 0, nullptr), -1);
    EXPECT_EQ(board_mount("/dev/mmcblk0p1", "/mnt/usb", "vfat", 0, nullptr), -1);
    SimCardRemove();
    struct stat info {};
    EXPECT_NE(board_stat("/dev/mmcblk0p1", &info), 0);
    EXPECT_EQ(Mount(), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(board_format("/dev/mmcblk0p1"), -1);
    EXPECT_FALSE(SimCardState().mounted);
}

TEST_F(Card, OneHundredMebibyteCardFillsUpAndReportsItsFreeSpace)
{
    SimCardSetCapacity(100 * kMiB);
    ASSERT_EQ(Mount(), 0);
    struct statfs fs {};
    ASSERT_EQ(board_statfs("/mnt/mmc", &fs), 0);
    EXPECT_EQ(fs.f_type, 0x4D44);
    EXPECT_EQ(fs.f_bsize, 32768);
    EXPECT_EQ(fs.f_blocks, 3200u);
    EXPECT_EQ(fs.f_bfree, 3200u);

    // A folder takes a cluster; a file its size rounded up to clusters.
    WriteBytes("/mnt/mmc/NORMAL/one.avi", 30 * kMiB + 1);
    ASSERT_EQ(board_statfs("/mnt/mmc/NORMAL", &fs), 0);
    EXPECT_EQ(fs.f_bfree, 3200u - 1 - 961);
    EXPECT_EQ(fs.f_bavail, fs.f_bfree);

    SimCardFill(60 * kMiB);
    ASSERT_EQ(board_statfs("/mnt/mmc", &fs), 0);
    EXPECT_EQ(fs.f_bfree, 3200u - 1 - 961 - 1920);
    SimCardFill(200 * kMiB);
    ASSERT_EQ(board_statfs("/mnt/mmc", &fs), 0);
    EXPECT_EQ(fs.f_bfree, 0u);  // full, never negative

    // Format needs the card unmounted, then empties it.
    EXPECT_EQ(board_format("/dev/mmcblk0p1"), -1);
    EXPECT_EQ(errno, EBUSY);
    ASSERT_EQ(board_umount2("/mnt/mmc", MNT_DETACH), 0);
    ASSERT_EQ(board_format("/dev/mmcblk0p1"), 0);
    ASSERT_EQ(Mount(), 0);
    ASSERT_EQ(board_statfs("/mnt/mmc", &fs), 0);
    EXPECT_EQ(fs.f_bfree, 3200u);
}

// A format is all or nothing for a power cut: the old card or an empty
// one. A cut after the old files were moved aside and before the empty
// card took their place leaves no card folder, which the next mount makes
// (empty); the old files left aside go at the next format.
TEST_F(Card, FormatCutShortLeavesTheOldCardOrAnEmptyOne)
{
    ASSERT_EQ(Mount(), 0);
    WriteBytes("/mnt/mmc/NORMAL/one.avi", 1000);
    ASSERT_EQ(board_umount2("/mnt/mmc", MNT_DETACH), 0);
    const std::string card = SimCardFolder();
    std::filesystem::rename(card, card + "-formatted");
    ASSERT_EQ(Mount(), 0);
    struct stat info {};
    EXPECT_NE(board_stat("/mnt/mmc/NORMAL", &info), 0);
    WriteBytes("/mnt/mmc/new.avi", 10);
    EXPECT_EQ(board_stat("/mnt/mmc/new.avi", &info), 0) << "the empty card takes files";
    ASSERT_EQ(board_umount2("/mnt/mmc", MNT_DETACH), 0);
    ASSERT_EQ(board_format("/dev/mmcblk0p1"), 0);
    EXPECT_FALSE(std::filesystem::exists(card + "-formatted"));
    ASSERT_EQ(Mount(), 0);
    EXPECT_NE(board_stat("/mnt/mmc/new.avi", &info), 0);
}

TEST_F(Card, PulledWhileMountedStaysInTheTableUntilUnmounted)
{
    ASSERT_EQ(Mount(), 0);
    WriteBytes("/mnt/mmc/x", 10);
    SimCardRemove();
    struct stat info {};
    EXPECT_NE(board_stat("/mnt/mmc/x", &info), 0);
    struct statfs fs {};
    EXPECT_EQ(board_statfs("/mnt/mmc", &fs), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_NE(Mtab().find("/mnt/mmc"), std::string::npos);
    SimCardInsert();
    EXPECT_EQ(Mount(), -1);  // the stale mount is still there
    ASSERT_EQ(board_umount2("/mnt/mmc", MNT_DETACH), 0);
    ASSERT_EQ(Mount(), 0);
    EXPECT_EQ(board_stat("/mnt/mmc/x", &info), 0);
}

TEST_F(Card, StatfsOfTheUnmountedMountPointIsNotTheCard)
{
    struct statfs fs {};
    ASSERT_EQ(board_statfs("/mnt/mmc", &fs), 0);
    EXPECT_NE(fs.f_type, 0x4D44);
}

class Run : public testing::Test {
protected:
    zvtest::TempBoardRoot m_root;
};

TEST_F(Run, ProgramsComeFromTheBoardRootAndRunThere)
{
    std::string script = m_root.host("/usr/bin/hello");
    zvtest::WriteFile(script, "#!/bin/sh\necho \"$1\" > ./ran.txt\nexit 3\n");
    chmod(script.c_str(), 0755);
    const char* argv[] = {"hello", "with; no shell", nullptr};
    EXPECT_EQ(board_run(argv, true), 3);
    EXPECT_EQ(zvtest::ReadFile(m_root.host("/ran.txt")), "with; no shell\n");

    const char* absolute[] = {"/usr/bin/hello", "x", nullptr};
    int pid = board_run(absolute, false);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(WEXITSTATUS(status), 3);

    // The host's programs are not the board's.
    const char* host[] = {"ls", nullptr};
    EXPECT_EQ(board_run(host, true), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(Run, SystemProgramsActOnTheBoardOnly)
{
    const char* reboot[] = {"reboot", nullptr};
    EXPECT_EQ(board_run(reboot, true), 0);
    EXPECT_EQ(SimTakePowerRequest(), SimPowerReboot);
    const char* halt[] = {"halt", nullptr};
    int pid = board_run(halt, false);
    ASSERT_GT(pid, 0);
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(SimTakePowerRequest(), SimPowerHalt);
    // A halt asked for together with a reboot wins.
    board_halt();
    board_reboot();
    EXPECT_EQ(SimTakePowerRequest(), SimPowerHalt);
    EXPECT_EQ(SimTakePowerRequest(), SimPowerNone);

    zvtest::WriteFile(m_root.host("/upgrade/a/b"), "x");
    const char* rm[] = {"rm", "-fr", "/upgrade", nullptr};
    EXPECT_EQ(board_run(rm, true), 0);
    EXPECT_FALSE(std::filesystem::exists(m_root.host("/upgrade")));
    const char* everything[] = {"rm", "-fr", "/", "/..", nullptr};
    EXPECT_EQ(board_run(everything, true), 1);
    EXPECT_TRUE(std::filesystem::exists(m_root.host("/usr")));

    zvtest::WriteFile(m_root.host("/.sim/card/old.avi"), "x");
    const char* mkfs[] = {"mkfs.vfat", "-s", "64", "-F", "32", "/dev/mmcblk0p1", nullptr};
    EXPECT_EQ(board_run(mkfs, true), 0);
    EXPECT_FALSE(std::filesystem::exists(m_root.host("/.sim/card/old.avi")));
}


// The board's files may be second names of files of the build tree: the
// installer puts a new file in place and never writes into the old one.
TEST_F(Run, TheUpgradeInstallerReplacesFilesInsteadOfWritingIntoThem)
{
    zvtest::TempBoardRoot build;  // stands for the build tree
    std::string built = build.host("/beep.pcm");
    zvtest::WriteFile(built, "the build's sound");
    m_root.select();
    std::filesystem::create_directories(m_root.host("/usr/pcm"));
    ASSERT_EQ(link(built.c_str(), m_root.host("/usr/pcm/beep.pcm").c_str()), 0);
    zvtest::WriteFile(m_root.host("/upgrade/hvupgrade"), "#!/bin/sh\n");
    zvtest::WriteFile(m_root.host("/upgrade/rootfs/usr/pcm/beep.pcm"), "the package's sound");
    zvtest::WriteFile(m_root.host("/upgrade/rootfs/usr/bin/new/tool"), "a new program");
    chmod(m_root.host("/upgrade/rootfs/usr/bin/new/tool").c_str(), 0755);
    const char* install[] = {"/upgrade/hvupgrade", nullptr};
    EXPECT_EQ(board_run(install, true), 0);
    EXPECT_EQ(zvtest::ReadFile(built), "the build's sound");
    EXPECT_EQ(zvtest::ReadFile(m_root.host("/usr/pcm/beep.pcm")), "the package's sound");
    EXPECT_EQ(zvtest::ReadFile(m_root.host("/usr/bin/new/tool")), "a new program");
    EXPECT_EQ(access(m_root.host("/usr/bin/new/tool").c_str(), X_OK), 0);
    EXPECT_FALSE(std::filesystem::exists(m_root.host("/usr/pcm/.beep.pcm.new")));

    // A folder of the board that leads out of the root is not installed into.
    zvtest::TempBoardRoot outside;
    m_root.select();
    std::filesystem::remove_all(m_root.host("/usr/pcm"));
    std::filesystem::create_directory_symlink(outside.path(), m_root.host("/usr/pcm"));
    EXPECT_EQ(board_run(install, true), 1);
    EXPECT_FALSE(std::filesystem::exists(outside.host("/beep.pcm")));
}


// The simulator's own files live in board folders too: a board folder made
// a link to a host folder never leads the card, its device nodes, the mount
// point, the mount table or a power cut out of the root.
TEST(SimFilesOutOfTheRoot, LinkedBoardFoldersAreNeverWrittenThrough)
{
    zvtest::TempBoardRoot outside;
    zvtest::WriteFile(outside.host("/growing.log"), std::string(4000, 'g'));
    zvtest::TempBoardRoot board;  // fresh: nothing of its state made yet
    std::filesystem::create_directories(board.host("/.sim"));
    for (const char* folder : {"/.sim/card", "/.sim/nocard", "/dev", "/etc", "/mnt"}) {
        std::filesystem::remove_all(board.host(folder));
        std::filesystem::create_directory_symlink(outside.path(), board.host(folder));
    }
    auto listing = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(outside.path()))
            names.push_back(entry.path().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = listing();
    auto untouched = [&](std::uintmax_t size) {
        return listing() == before && std::filesystem::file_size(outside.host("/growing.log")) == size;
    };
    SimCardWriteBack model;
    model.observe(SimMonotonicMs() - 10000);
    SimCardInsert();
    board_mount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", 0, nullptr);
    EXPECT_TRUE(untouched(4000));
    {
        std::ofstream grow(outside.host("/growing.log"), std::ios::app);
        grow << std::string(1000, 'h');
    }
    model.observe(SimMonotonicMs());
    model.cut(SimMonotonicMs());
    EXPECT_TRUE(untouched(5000)) << "a power cut cuts card files only";
    board_umount2("/mnt/mmc", MNT_DETACH);
    board_format("/dev/mmcblk0p1");
    SimCardRemove();
    EXPECT_TRUE(untouched(5000));
}

}  // namespace
