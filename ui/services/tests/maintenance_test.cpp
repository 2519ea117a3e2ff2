// The maintenance work on a simulated board: the card's device from the
// mount table, a format that comes back with an empty mounted card, a
// fresh log and cleared day counters (and one without a card that fails at
// once), the upgrade package search, signed packages installed and every
// other one refused with nothing of it kept, and the log copy.
#include "maintenance.h"

#include "board.h"
#include "hvbbsetup.h"
#include "log.h"
#include "sim_state.h"
#include "temp_board.h"
#include "upgrade_package.h"
#include "zvbbipc.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <sys/mount.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// SetUp loads the settings into g_pBbSetupInst and creates the log reader before LogInit, so log
// records queue on m_log. TearDown unmounts the card and removes the shared settings, so each test
// starts from a bare board.
class MaintenanceTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SetupInit(), 0);
        SetupLoad();
        m_log = ZVBBIpcCreate(ZVBB_KEY_LOG);
        ASSERT_NE(m_log, 0);
        LogInit();  // no daemon on this board: the channel is enough
    }
    void TearDown() override
    {
        LogExit();
        ZVBBIpcDestroy(m_log);
        ZVBBIpcRemoveAll();
        board_umount2("/mnt/mmc", 0);
        SetupExit();
        SetupRemoveShared();
    }
    // symlink_status does not follow links, so a link counts as existing even when its target is
    // missing, as long as the link itself is there.
    bool Exists(const std::string& boardPath) const { return fs::exists(fs::symlink_status(m_root.host(boardPath))); }
    // The log records sent so far: "start", "stop" or the line.
    std::string LogRecords()
    {
        // Drains every record that arrives within 100 ms of the previous one, joined by "|", e.g.
        // "stop|start|MMC/SD card formatted!". Calling it before an action discards what came
        // earlier.
        std::string all;
        ZVBBIpcMsg record {};
        while (ZVBBIpcRecv(m_log, &record, 100)) {
            std::string text = record.id == 0x9001 ? "start" : record.id == 0x9002 ? "stop" : reinterpret_cast<const char*>(record.data);
            all += (all.empty() ? "" : "|") + text;
        }
        return all;
    }

    zvtest::TempBoardRoot m_root;
    ZVBBIpcHandle m_log = 0;
};

TEST_F(MaintenanceTest, CardDeviceFromTheMountTable)
{
    struct Case {
        const char* table;
        const char* device;
    };
    // Only an exact match of the mount point counts, so "/mnt/mmc2" is skipped. When two lines
    // match, the first wins. A device outside /dev, a non-device name or a path climbing out with
    // ".." gives "".
    const Case cases[] = {
        {"/dev/root / ext4 rw 0 0\n/dev/mmcblk0p1 /mnt/mmc vfat rw,dirsync 0 0\n", "/dev/mmcblk0p1"},
        // Another folder that begins alike is not the card's.
        {"/dev/sda1 /mnt/mmc2 vfat rw 0 0\n/dev/mmcblk1p1 /mnt/mmc vfat rw 0 0\n", "/dev/mmcblk1p1"},
        {"/dev/mmcblk0 /mnt/mmc vfat rw 0 0\n/dev/mmcblk0p1 /mnt/mmc vfat rw 0 0\n", "/dev/mmcblk0"},
        {"/dev/root / ext4 rw 0 0\n", ""},
        // Only a device reaches the format program.
        {"-I /mnt/mmc vfat rw 0 0\n", ""},
        {"none /mnt/mmc tmpfs rw 0 0\n", ""},
        {"/dev/../mnt/userdata/setup.dat /mnt/mmc vfat rw 0 0\n", ""},
    };
    for (const Case& c : cases) {
        zvtest::WriteFile(m_root.host("/etc/mtab"), c.table);
        EXPECT_EQ(MaintFindMountDevice("/mnt/mmc"), c.device) << c.table;
    }
}

TEST_F(MaintenanceTest, FormatEmptiesTheCardAndStartsAfresh)
{
    ASSERT_EQ(board_mount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", 0, nullptr), 0);
    // 16ull << 30 is 16 GiB, the capacity the emptied card must report as free.
    SimCardSetCapacity(16ull << 30);
    zvtest::WriteFile(m_root.host("/mnt/mmc/NORMAL/20260307/090504_F.avi"), std::string(70000, 'v'));
    zvtest::WriteFile(m_root.host("/mnt/userdata/filelog/2026-03-07.log"), "Power On\n");
    g_pBbSetupInst->lastDay = 20519;
    g_pBbSetupInst->afterLastDay = 3;
    g_pBbSetupInst->dayCount = 19;
    g_pBbSetupInst->speakerVolume = 4;
    // Discards earlier records so only the format's own records are compared.
    LogRecords();

    // Afterwards the recordings and the file log are gone, and the card is mounted again from the
    // same device with rw,dirsync. The log was stopped and restarted before the result line.
    EXPECT_EQ(MaintFormatCard(), MAINT_OK);

    EXPECT_FALSE(Exists("/mnt/mmc/NORMAL"));
    EXPECT_FALSE(Exists("/mnt/userdata/filelog"));
    EXPECT_TRUE(IsMount("/mnt/mmc"));
    EXPECT_NE(zvtest::ReadFile(m_root.host("/etc/mtab")).find("/dev/mmcblk0p1 /mnt/mmc vfat rw,dirsync"),
        std::string::npos);
    struct statfs info {};
    ASSERT_EQ(board_statfs("/mnt/mmc", &info), 0);
    EXPECT_EQ(info.f_bfree * info.f_bsize, 16ull << 30) << "the whole capacity is free";
    EXPECT_EQ(LogRecords(), "stop|start|MMC/SD card formatted!");
    // The counters are cleared in the stored settings, the rest is kept.
    g_pBbSetupInst->dayCount = 5;
    g_pBbSetupInst->speakerVolume = 0;
    SetupLoad();
    EXPECT_EQ(g_pBbSetupInst->lastDay, 0);
    EXPECT_EQ(g_pBbSetupInst->afterLastDay, 0);
    EXPECT_EQ(g_pBbSetupInst->dayCount, 0);
    EXPECT_EQ(g_pBbSetupInst->speakerVolume, 4);
}

TEST_F(MaintenanceTest, FormatWithoutAMountedCardFailsAtOnce)
{
    zvtest::WriteFile(m_root.host("/mnt/userdata/filelog/2026-03-07.log"), "Power On\n");
    g_pBbSetupInst->dayCount = 19;
    // Set beforehand so the check below shows the failed format clearing it.
    g_pBbAppInst->sdMounted = 1;
    LogRecords();
    EXPECT_EQ(MaintFormatCard(), MAINT_FAILED);
    EXPECT_EQ(LogRecords(), "stop|start|MMC/SD card format fail!");
    // Even the failure writes stop, start and its line, while the file log and the counters are
    // untouched.
    EXPECT_EQ(g_pBbAppInst->sdMounted, 0);
    EXPECT_TRUE(Exists("/mnt/userdata/filelog/2026-03-07.log")) << "nothing was touched";
    EXPECT_EQ(g_pBbSetupInst->dayCount, 19);
}

TEST_F(MaintenanceTest, UpgradePackageSearch)
{
    ASSERT_EQ(board_mount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", 0, nullptr), 0);
    EXPECT_EQ(MaintFindUpgradePackage("/mnt/mmc"), "");
    // Only regular, non-hidden files with the exact upper-case prefix qualify. The extension
    // matches in either case but must end the name, which leaves A and B.
    for (const char* name : {"NORVAX52_A.bin", "NORVAX52_B.BIN", ".NORVAX52_Z.bin", "QMP7100K_9999.bin",
             "NORVAX52_Y.bin.txt", "norvax52_X.bin", "NORVAX5_Z.bin"})
        zvtest::WriteFile(m_root.host(std::string("/mnt/mmc/") + name), "x");
    // This folder and the link made next would sort after B yet must be skipped, since neither is
    // a regular file.
    fs::create_directories(m_root.host("/mnt/mmc/NORVAX52_Z.bin"));
    fs::create_symlink("NORVAX52_A.bin", m_root.host("/mnt/mmc/NORVAX52_Y.bin"));
    // B, the later of the two qualifying names, is expected.
    EXPECT_EQ(MaintFindUpgradePackage("/mnt/mmc"), "NORVAX52_B.BIN");
}

// Each test gets a fresh libsodium signing key pair. Its public key is stored in hex at
// kUpgradeKeyPath, and the card is mounted before the package is written.
class UpgradeTest : public MaintenanceTest {
protected:
    void SetUp() override
    {
        MaintenanceTest::SetUp();
        ASSERT_GE(sodium_init(), 0);
        crypto_sign_keypair(m_pk, m_sk);
        zvtest::WriteFile(m_root.host(kUpgradeKeyPath), Hex(m_pk, sizeof m_pk));
        ASSERT_EQ(board_mount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", 0, nullptr), 0);
    }
    // Two lower-case digits per byte plus a final newline, e.g. bytes 0x0a 0xff give "0aff\n". The
    // buffer holds both digits and the NUL.
    static std::string Hex(const unsigned char* data, std::size_t size)
    {
        std::string out;
        char two[3];
        for (std::size_t i = 0; i < size; ++i) {
            std::snprintf(two, sizeof two, "%02x", data[i]);
            out += two;
        }
        return out + "\n";
    }
    // The installer and one file for the board's "/etc".
    static std::string Archive(bool withInstaller = true)
    {
        // The installer copies rootfs into "/". Leaving it out builds the package that must be
        // refused for having no installer.
        std::string archive;
        if (withInstaller)
            UpgradeArchiveAddFile(&archive, "hvupgrade", "#!/bin/sh\ncp -R /upgrade/rootfs/. /\n", 0755);
        UpgradeArchiveAddFolder(&archive, "rootfs");
        UpgradeArchiveAddFile(&archive, "rootfs/etc/firmware.txt", "new firmware\n", 0644);
        UpgradeArchiveEnd(&archive);
        return archive;
    }
    unsigned char m_pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char m_sk[crypto_sign_SECRETKEYBYTES];
};

TEST_F(UpgradeTest, SignedPackageIsInstalled)
{
    // The package sits in the card's top folder and is named alone, as MaintFindUpgradePackage
    // would return it.
    zvtest::WriteFile(m_root.host("/mnt/mmc/NORVAX52_0201.bin"), UpgradePackageSign(Archive(), m_sk));
    EXPECT_EQ(MaintUpgrade("NORVAX52_0201.bin"), MAINT_OK);
    EXPECT_EQ(zvtest::ReadFile(m_root.host("/etc/firmware.txt")), "new firmware\n");
    // The unpacked package has done its work: it does not stay on the board.
    EXPECT_FALSE(Exists("/upgrade"));
}

TEST_F(UpgradeTest, EveryOtherPackageIsRefusedAndNothingStays)
{
    unsigned char otherPk[crypto_sign_PUBLICKEYBYTES], otherSk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(otherPk, otherSk);
    std::string signedPackage = UpgradePackageSign(Archive(), m_sk);
    std::string altered = signedPackage;
    // Flips the lowest bit of the byte at offset 700 of the signed package.
    altered[700] ^= 0x01;
    std::string escaping;
    UpgradeArchiveAddFile(&escaping, "hvupgrade", "#!/bin/sh\n", 0755);
    UpgradeArchiveAddFile(&escaping, "../etc/firmware.txt", "escaped\n", 0644);
    UpgradeArchiveEnd(&escaping);
    struct Case {
        const char* what;
        std::string content;
    };
    // The escaping archive is signed with the right key, so it must be refused for its "../"
    // entry, not for its signature.
    const Case cases[] = {
        {"unsigned", Archive()},
        {"cut short", signedPackage.substr(0, signedPackage.size() - 10)},
        {"altered", altered},
        {"signed with another key", UpgradePackageSign(Archive(), otherSk)},
        {"escaping archive", UpgradePackageSign(escaping, m_sk)},
        {"no installer", UpgradePackageSign(Archive(false), m_sk)},
    };
    // Each refusal must remove /upgrade, including the stale file, install nothing into /etc and
    // leave the card's package in place.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A leftover of an earlier attempt goes too.
        zvtest::WriteFile(m_root.host("/upgrade/stale"), "old");
        zvtest::WriteFile(m_root.host("/mnt/mmc/NORVAX52_0201.bin"), c.content);
        EXPECT_EQ(MaintUpgrade("NORVAX52_0201.bin"), MAINT_FAILED);
        EXPECT_FALSE(Exists("/upgrade"));
        EXPECT_FALSE(Exists("/etc/firmware.txt"));
        EXPECT_TRUE(Exists("/mnt/mmc/NORVAX52_0201.bin")) << "the card keeps its file";
    }
    // Missing, or a name that is no file of the card's top folder.
    for (const char* name : {"NORVAX52_0301.bin", "../mnt/mmc/NORVAX52_0201.bin", "", ".NORVAX52.bin"})
        EXPECT_EQ(MaintUpgrade(name), MAINT_FAILED) << name;
    EXPECT_FALSE(Exists("/etc/firmware.txt"));
}

// With no file log folder the copy reports 0. Otherwise files and subfolders are copied, while the
// link to the settings file is not.
TEST_F(MaintenanceTest, LogCopyTakesFilesAndFoldersOnly)
{
    ASSERT_EQ(board_mount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", 0, nullptr), 0);
    EXPECT_EQ(MaintCopyFileLog(), 0) << "no log yet";
    zvtest::WriteFile(m_root.host("/mnt/userdata/filelog/2026-03-07.log"), "Power On\n");
    zvtest::WriteFile(m_root.host("/mnt/userdata/filelog/old/2026-03-06.log"), "Parking In\n");
    fs::create_symlink("/mnt/userdata/setup.dat", m_root.host("/mnt/userdata/filelog/settings"));
    EXPECT_EQ(MaintCopyFileLog(), 1);
    EXPECT_EQ(zvtest::ReadFile(m_root.host("/mnt/mmc/filelog/2026-03-07.log")), "Power On\n");
    EXPECT_EQ(zvtest::ReadFile(m_root.host("/mnt/mmc/filelog/old/2026-03-06.log")), "Parking In\n");
    EXPECT_FALSE(Exists("/mnt/mmc/filelog/settings"));
}

}  // namespace
