// Upgrade from the card on a simulated board: which package is taken, what
// a signed package installs, every way a package is refused, and the card
// helper programs with and without the card's partition.
#include "app_upgrade.h"
#include "board.h"
#include "dvr_main.h"
#include "process_wait.h"
#include "sim_state.h"
#include "temp_board.h"
#include "upgrade_package.h"
#include "zvbb_msg.h"
#include "zvbbipc.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct KeyPair {
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    KeyPair() { crypto_sign_keypair(pk, sk); }
};

std::string Hex(const unsigned char* data, std::size_t size)
{
    std::string out;
    char two[3];
    for (std::size_t i = 0; i < size; ++i) {
        std::snprintf(two, sizeof two, "%02x", data[i]);
        out += two;
    }
    return out + "\n";
}

// An archive holding the installer and one file for the board's "/etc".
std::string SampleArchive(const std::string& marker = "new firmware\n")
{
    std::string archive;
    UpgradeArchiveAddFile(&archive, "hvupgrade", "#!/bin/sh\ncp -R /upgrade/rootfs/. /\n", 0755);
    UpgradeArchiveAddFolder(&archive, "rootfs");
    UpgradeArchiveAddFile(&archive, "rootfs/etc/firmware.txt", marker, 0644);
    UpgradeArchiveEnd(&archive);
    return archive;
}

class UpgradeTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GE(sodium_init(), 0);
        zvtest::WriteFile(m_root.host(kUpgradeKeyPath), Hex(m_key.pk, sizeof m_key.pk));
        ASSERT_EQ(board_mount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", 0, nullptr), 0);
        hDsp = nullptr;
        pcmplayer = nullptr;
    }
    void TearDown() override
    {
        board_umount2("/mnt/mmc", 0);
        ZVBBIpcRemoveAll();
    }
    void OnCard(const std::string& name, const std::string& content)
    {
        zvtest::WriteFile(m_root.host("/mnt/mmc/" + name), content);
    }
    bool Exists(const std::string& boardPath) const { return fs::exists(m_root.host(boardPath)); }
    // Runs the upgrade and returns what it printed.
    std::string Upgrade(int* result)
    {
        testing::internal::CaptureStdout();
        *result = BboxAppUpgrade();
        return testing::internal::GetCapturedStdout();
    }

    zvtest::TempBoardRoot m_root;
    KeyPair m_key;
};

TEST_F(UpgradeTest, TheGreatestProductPackageNameIsTaken)
{
    struct Case {
        const char* what;
        std::vector<std::string> files;
        std::vector<std::string> folders;
        std::string chosen;
    } cases[] = {
        {"greater name, upper-case extension", {"QMP7100K_0101.bin", "QMP7100K_0201.BIN"}, {}, "QMP7100K_0201.BIN"},
        {"a folder named like a package", {}, {"QMP7100K.bin"}, ""},
        {"folder beside a package", {"QMP7100K_0101.bin"}, {"QMP7100K_0301.bin"}, "QMP7100K_0101.bin"},
        {"second product prefix", {"TRAVOLUX_PKGQV_1.bin", "OTHER_9.bin"}, {}, "TRAVOLUX_PKGQV_1.bin"},
        {"hidden and wrong ending", {".QMP7100K_9.bin", "QMP7100K_9.bin.txt", "QMP7100K_9.bi"}, {}, ""},
        {"empty card", {}, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : fs::directory_iterator(m_root.host("/mnt/mmc/")))
            fs::remove_all(entry.path());
        for (const std::string& f : c.files)
            OnCard(f, "x");
        for (const std::string& d : c.folders)
            fs::create_directories(m_root.host("/mnt/mmc/" + d));
        EXPECT_EQ(BboxAppFindUpgradePackage("/mnt/mmc"), c.chosen);
    }
}

TEST_F(UpgradeTest, ASignedPackageIsInstalledAndRemovedFromTheCard)
{
    // Quotes, spaces and shell syntax in the name reach no shell.
    const std::string name = "QMP7100K_0201 'a' \"b\" $(touch pwned);.bin";
    OnCard(name, UpgradePackageSign(SampleArchive(), m_key.sk));
    int result = -1;
    std::string out = Upgrade(&result);
    EXPECT_EQ(result, 1) << out;
    EXPECT_EQ(zvtest::ReadFile(m_root.host("/etc/firmware.txt")), "new firmware\n");
    EXPECT_FALSE(Exists("/mnt/mmc/" + name)) << "an installed package is removed";
    EXPECT_FALSE(Exists("/pwned"));
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
}

TEST_F(UpgradeTest, RefusedPackagesLeaveTheBoardAsItWas)
{
    const std::string good = UpgradePackageSign(SampleArchive(), m_key.sk);
    std::string tampered = good;
    tampered[600] ^= 0x20;  // a byte of the installer's text
    KeyPair other;
    std::string escaping;
    UpgradeArchiveAddFile(&escaping, "hvupgrade", "#!/bin/sh\n", 0755);
    UpgradeArchiveAddFile(&escaping, "../etc/escaped.txt", "out", 0644);
    UpgradeArchiveEnd(&escaping);
    std::string linking = SampleArchive();
    linking.resize(linking.size() - 1024);  // before its end blocks
    std::string linkHeader;
    UpgradeArchiveAddFile(&linkHeader, "rootfs/etc/passwd", "", 0644);
    linkHeader[156] = '2';  // a symbolic link entry
    unsigned sum = 0;
    std::memset(&linkHeader[148], ' ', 8);
    for (unsigned char ch : linkHeader.substr(0, 512))
        sum += ch;
    std::snprintf(&linkHeader[148], 8, "%06o", sum);
    linking += linkHeader;
    UpgradeArchiveEnd(&linking);
    std::string noInstaller;  // unpacks, but the installer fails
    UpgradeArchiveAddFile(&noInstaller, "hvupgrade", "#!/bin/sh\nexit 1\n", 0755);
    UpgradeArchiveEnd(&noInstaller);

    struct Case {
        const char* what;
        std::string package;
        const char* printed;
    } cases[] = {
        {"unsigned", SampleArchive(), "package not signed"},
        {"truncated", good.substr(0, good.size() - 100), "package not signed"},
        {"cut inside the signature", good.substr(0, good.size() - 1), "package not signed"},
        {"tampered", tampered, "package signature does not match"},
        {"another key", UpgradePackageSign(SampleArchive(), other.sk), "package signature does not match"},
        {"name climbing out", UpgradePackageSign(escaping, m_key.sk), "unsafe name ../etc/escaped.txt"},
        {"link entry", UpgradePackageSign(linking, m_key.sk), "entry of type '2' refused"},
        {"failing installer", UpgradePackageSign(noInstaller, m_key.sk), "Upgrade: Upgrade error!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OnCard("QMP7100K_0301.bin", c.package);
        int result = -1;
        std::string out = Upgrade(&result);
        EXPECT_EQ(result, 0) << out;
        EXPECT_NE(out.find(c.printed), std::string::npos) << out;
        EXPECT_TRUE(Exists("/mnt/mmc/QMP7100K_0301.bin")) << "a failed package stays on the card";
        EXPECT_FALSE(Exists("/upgrade")) << "the unpacked tree is removed";
        EXPECT_FALSE(Exists("/etc/firmware.txt"));
        EXPECT_FALSE(Exists("/etc/escaped.txt"));
    }
}

TEST_F(UpgradeTest, WithoutTheBoardsKeyNothingIsInstalled)
{
    fs::remove(m_root.host(kUpgradeKeyPath));
    OnCard("QMP7100K_0201.bin", UpgradePackageSign(SampleArchive(), m_key.sk));
    int result = -1;
    std::string out = Upgrade(&result);
    EXPECT_EQ(result, 0);
    EXPECT_NE(out.find("no upgrade key on the board"), std::string::npos) << out;
    EXPECT_FALSE(Exists("/etc/firmware.txt"));
}

// The card helper programs, as the board runs them.
class CardHelperTest : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(m_root.host("/usr/bin"));
        // Copies: the board follows no link that leads out of its root.
        fs::copy_file(CHK_FS_FRAG_PATH, m_root.host("/usr/bin/chk_fs_frag"));
        fs::copy_file(DEV_CONTROL_PATH, m_root.host("/usr/bin/dev_control"));
        m_channel = ZVBBIpcCreate(ZVBB_KEY_DVR);
    }
    void TearDown() override
    {
        ZVBBIpcDestroy(m_channel);
        ZVBBIpcRemoveAll();
    }
    std::vector<int> Reports(int waitMs)
    {
        std::vector<int> ids;
        ZVBBIpcMsg message {};
        while (ZVBBIpcRecv(m_channel, &message, waitMs))
            ids.push_back(message.id);
        return ids;
    }

    zvtest::TempBoardRoot m_root;
    ZVBBIpcHandle m_channel = 0;
};

TEST_F(CardHelperTest, FragmentationCheckRunsOnTheMountedPartitionOnly)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(start_chk_fragment_process(0, ZVBB_KEY_DVR), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("SD card is not ready\n"), std::string::npos);
    EXPECT_TRUE(Reports(300).empty());

    ASSERT_EQ(board_mount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", 0, nullptr), 0);
    EXPECT_EQ(is_ready("/dev/mmcblk0p1"), 1);
    EXPECT_EQ(is_ready("/dev/mmcblk1p1"), 0);
    EXPECT_EQ(start_chk_fragment_process(0, ZVBB_KEY_DVR), 1);
    EXPECT_EQ(Reports(1000), std::vector<int>{ZVBB_CHK_FRAG_RESULT});
    board_umount2("/mnt/mmc", 0);

    fs::remove(m_root.host("/etc/mtab"));
    EXPECT_EQ(is_ready("/dev/mmcblk0p1"), -1);
}

TEST_F(CardHelperTest, SdMonitorStartsWithTheKeyAndEndsOnQuit)
{
    ASSERT_EQ(board_mount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", 0, nullptr), 0);
    pid_t pid = start_sdmonitor_process(0, ZVBB_KEY_DVR);
    ASSERT_GT(pid, 0);
    // It looks five times a second once it has taken its first look.
    ASSERT_TRUE(zvtest::WaitUntilAsleep(pid));
    board_umount2("/mnt/mmc", 0);
    SimCardRemove();
    std::vector<int> reports = Reports(5000);
    ASSERT_FALSE(reports.empty()) << "the monitor reports on the recorder's channel";
    EXPECT_EQ(reports.front(), ZVBB_SD_REMOVED);
    kill(pid, SIGQUIT);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));

    fs::remove(m_root.host("/usr/bin/dev_control"));
    testing::internal::CaptureStdout();
    EXPECT_EQ(start_sdmonitor_process(0, ZVBB_KEY_DVR), 0) << "a missing program starts nothing";
    testing::internal::GetCapturedStdout();
}

TEST_F(CardHelperTest, WriteBackLimitsAreSetThroughTheBoard)
{
    tune_dirtyratio_for_alltime();
    EXPECT_EQ(zvtest::ReadFile(m_root.host("/proc/sys/vm/dirty_background_ratio")), "3");
    EXPECT_EQ(zvtest::ReadFile(m_root.host("/proc/sys/vm/dirty_ratio")), "3");
    EXPECT_EQ(zvtest::ReadFile(m_root.host("/proc/sys/vm/dirty_writeback_centisecs")), "3000");
    EXPECT_EQ(zvtest::ReadFile(m_root.host("/proc/sys/vm/dirty_expire_centisecs")), "500");
}

}  // namespace
