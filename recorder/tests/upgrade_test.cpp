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

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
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

// Each byte becomes two lower-case hex digits and one newline closes the text, so {0x0a, 0xff}
// gives "0aff\n". The three-byte buffer holds the two digits and snprintf's terminator.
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
    // The installer copies the unpacked rootfs tree over the board's root, so a successful install
    // leaves the marker text in /etc/firmware.txt.
    std::string archive;
    UpgradeArchiveAddFile(&archive, "hvupgrade", "#!/bin/sh\ncp -R /upgrade/rootfs/. /\n", 0755);
    UpgradeArchiveAddFolder(&archive, "rootfs");
    UpgradeArchiveAddFile(&archive, "rootfs/etc/firmware.txt", marker, 0644);
    // This appends the closing blocks; an archive without them is not finished.
    UpgradeArchiveEnd(&archive);
    return archive;
}

// Each fixture owns a fresh key pair whose public half is written to the board. Packages signed
// with m_key.sk therefore verify, and those signed with any other key do not.
class UpgradeTest : public testing::Test {
protected:
    void SetUp() override
    {
        // sodium_init returns 0 on its first call and 1 when the library is already set up, so
        // both pass; only -1 fails.
        ASSERT_GE(sodium_init(), 0);
        // The public key is stored as hex text at the board's key path inside the temporary root.
        zvtest::WriteFile(m_root.host(kUpgradeKeyPath), Hex(m_key.pk, sizeof m_key.pk));
        ASSERT_EQ(board_mount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", 0, nullptr), 0);
        hDsp = nullptr;
        pcmplayer = nullptr;
    }
    void TearDown() override
    {
        // Unmounting the card and removing every IPC object lets the next test start from an empty
        // board.
        board_umount2("/mnt/mmc", 0);
        ZVBBIpcRemoveAll();
    }
    // The name is relative to the card's mount point, and the content is written as raw bytes.
    void OnCard(const std::string& name, const std::string& content)
    {
        zvtest::WriteFile(m_root.host("/mnt/mmc/" + name), content);
    }
    bool Exists(const std::string& boardPath) const { return fs::exists(m_root.host(boardPath)); }
    // Runs the upgrade and returns what it printed.
    std::string Upgrade(int* result)
    {
        // Only one stdout capture can be open at a time, and BboxAppUpgrade's printed lines are
        // what the cases search.
        testing::internal::CaptureStdout();
        *result = BboxAppUpgrade();
        return testing::internal::GetCapturedStdout();
    }

    zvtest::TempBoardRoot m_root;
    KeyPair m_key;
};

TEST_F(UpgradeTest, TheGreatestProductPackageNameIsTaken)
{
    // An empty chosen name means the card holds nothing that is taken as a package.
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
    // The card is emptied before each case, so one case's files never take part in the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : fs::directory_iterator(m_root.host("/mnt/mmc/")))
            fs::remove_all(entry.path());
        for (const std::string& f : c.files)
            OnCard(f, "x");
        for (const std::string& d : c.folders)
            fs::create_directories(m_root.host("/mnt/mmc/" + d));
        // The result is compared as a bare file name, so a folder named like a package is never
        // chosen. This holds even beside a file whose name compares lower, as QMP7100K_0301.bin
        // does against QMP7100K_0101.bin.
        EXPECT_EQ(BboxAppFindUpgradePackage("/mnt/mmc"), c.chosen);
    }
}

TEST_F(UpgradeTest, ASignedPackageIsInstalledAndRemovedFromTheCard)
{
    // Quotes, spaces and shell syntax in the name reach no shell.
    const std::string name = "QMP7100K_0201 'a' \"b\" $(touch pwned);.bin";
    // The package is signed with the fixture's secret key, so it matches the public key written in
    // SetUp.
    OnCard(name, UpgradePackageSign(SampleArchive(), m_key.sk));
    int result = -1;
    std::string out = Upgrade(&result);
    // A result of 1 marks a package that was installed; the refusals below return 0.
    EXPECT_EQ(result, 1) << out;
    EXPECT_EQ(zvtest::ReadFile(m_root.host("/etc/firmware.txt")), "new firmware\n");
    EXPECT_FALSE(Exists("/mnt/mmc/" + name)) << "an installed package is removed";
    // /pwned would exist only if the name had passed through a shell that ran the $(...) part.
    EXPECT_FALSE(Exists("/pwned"));
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
}

TEST_F(UpgradeTest, RefusedPackagesLeaveTheBoardAsItWas)
{
    // good is the valid package from which the truncated and tampered cases are cut.
    const std::string good = UpgradePackageSign(SampleArchive(), m_key.sk);
    std::string tampered = good;
    tampered[600] ^= 0x20;  // a byte of the installer's text
    // This key is valid but is not the board's, so its signature is well formed yet fails to
    // match.
    KeyPair other;
    std::string escaping;
    UpgradeArchiveAddFile(&escaping, "hvupgrade", "#!/bin/sh\n", 0755);
    // An entry whose name leads with "../" would land outside the unpack folder.
    UpgradeArchiveAddFile(&escaping, "../etc/escaped.txt", "out", 0644);
    UpgradeArchiveEnd(&escaping);
    std::string linking = SampleArchive();
    linking.resize(linking.size() - 1024);  // before its end blocks
    std::string linkHeader;
    UpgradeArchiveAddFile(&linkHeader, "rootfs/etc/passwd", "", 0644);
    linkHeader[156] = '2';  // a symbolic link entry
    unsigned sum = 0;
    // In the ustar checksum the eight-byte field at offset 148 counts as spaces while the 512
    // header bytes are summed. snprintf then writes six octal digits and a NUL into it, which
    // leaves byte 155 as the space the format expects.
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
        // This is the text the upgrade must print for the case, matched as a substring.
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
        // Every case writes the same name, so each package replaces the previous one on the card.
        OnCard("QMP7100K_0301.bin", c.package);
        int result = -1;
        std::string out = Upgrade(&result);
        EXPECT_EQ(result, 0) << out;
        EXPECT_NE(out.find(c.printed), std::string::npos) << out;
        // After any refusal the package stays on the card, no unpacked tree is left at /upgrade,
        // and no file from it reaches /etc.
        EXPECT_TRUE(Exists("/mnt/mmc/QMP7100K_0301.bin")) << "a failed package stays on the card";
        EXPECT_FALSE(Exists("/upgrade")) << "the unpacked tree is removed";
        EXPECT_FALSE(Exists("/etc/firmware.txt"));
        EXPECT_FALSE(Exists("/etc/escaped.txt"));
    }
}

TEST_F(UpgradeTest, WithoutTheBoardsKeyNothingIsInstalled)
{
    // With the public key file gone, even a correctly signed package is refused.
    fs::remove(m_root.host(kUpgradeKeyPath));
    OnCard("QMP7100K_0201.bin", UpgradePackageSign(SampleArchive(), m_key.sk));
    int result = -1;
    std::string out = Upgrade(&result);
    EXPECT_EQ(result, 0);
    EXPECT_NE(out.find("no upgrade key on the board"), std::string::npos) << out;
    EXPECT_FALSE(Exists("/etc/firmware.txt"));
}

// A card that will not let the package go (write-protected, failing): the
// package is installed once, the refusal is reported, and every later start
// records instead of installing and restarting again.
TEST_F(UpgradeTest, APackageTheCardWillNotGiveUpIsInstalledOnlyOnce)
{
    const std::string name = "QMP7100K_0301.bin";
    OnCard(name, UpgradePackageSign(SampleArchive(), m_key.sk));
    const std::string card = m_root.host("/mnt/mmc");
    const std::string package = card + "/" + name;
    // Removal refused: a folder without write permission, and for a test
    // run as root the file marked immutable.
    ASSERT_EQ(chmod(fs::canonical(card).c_str(), 0555), 0);
    bool immutable = false;
    if (geteuid() == 0) {
        int fd = open(package.c_str(), O_RDONLY);
        int flags = 0;
        // The current flags are read first and only the immutable bit is added, so other flags
        // stay as they were.
        if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            immutable = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (fd >= 0)
            close(fd);
    }
    // Release undoes both measures: the folder becomes writable again, and the immutable bit is
    // cleared when it was set.
    auto release = [&] {
        chmod(fs::canonical(card).c_str(), 0755);
        int fd = open(package.c_str(), O_RDONLY);
        int flags = 0;
        if (immutable && fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0)
            close(fd);
    };
    // When running as root without the immutable flag nothing would stop the removal. The card is
    // released before skipping so that teardown can unmount it.
    if (geteuid() == 0 && !immutable) {
        release();
        GTEST_SKIP() << "this file system cannot refuse a removal to root";
    }

    int result = -1;
    // The first start installs the package (result 1) and reports that the card would not let it
    // be removed.
    std::string out = Upgrade(&result);
    EXPECT_EQ(result, 1) << out;
    EXPECT_NE(out.find("cannot remove"), std::string::npos) << out;
    EXPECT_TRUE(Exists("/mnt/mmc/" + name));
    // Changing the installed file shows whether a later start installs the same package again.
    zvtest::WriteFile(m_root.host("/etc/firmware.txt"), "changed since\n");
    // Each of three further starts returns 0 and prints the note that the package was installed
    // already. No install and no upgrade error follow.
    for (int start = 0; start < 3; ++start) {
        out = Upgrade(&result);
        EXPECT_EQ(result, 0) << out;
        EXPECT_NE(out.find("was installed already and the card refuses its removal"), std::string::npos) << out;
        EXPECT_EQ(out.find("Upgrade Error"), std::string::npos) << out;
    }
    EXPECT_EQ(zvtest::ReadFile(m_root.host("/etc/firmware.txt")), "changed since\n") << "installed once only";

    // Once the card lets it go, the next start removes it; a new package
    // is installed as usual.
    release();
    // Once the card allows removal, the next start removes the leftover package without installing
    // it, so the result is 0.
    out = Upgrade(&result);
    EXPECT_EQ(result, 0) << out;
    EXPECT_FALSE(Exists("/mnt/mmc/" + name));
    // A package with a different name is installed as usual and replaces the marker text.
    OnCard("QMP7100K_0302.bin", UpgradePackageSign(SampleArchive("newer firmware\n"), m_key.sk));
    out = Upgrade(&result);
    EXPECT_EQ(result, 1) << out;
    EXPECT_EQ(zvtest::ReadFile(m_root.host("/etc/firmware.txt")), "newer firmware\n");
}

// Runs zvpkg; its exit status, or -1 when it did not end within 20 s (it
// is killed then).
int RunZvpkg(std::vector<std::string> args)
{
    // The tool's path goes first as argv[0]. The char pointers point into args, which lives until
    // the child has called execv.
    args.insert(args.begin(), ZVPKG_PATH);
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        execv(argv[0], argv.data());
        // Status 127 marks an exec that failed, kept apart from the tool's own 0 and 1.
        _exit(127);
    }
    int status = 0;
    // 2000 polls of 10 ms give the 20-second limit. A child that ended by a signal yields -2.
    for (int i = 0; i < 2000; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The child is killed and then reaped, so no zombie is left behind.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

// Names of 100 bytes and more keep every byte (the ustar prefix field), and
// what an archive cannot hold is refused with status 1 and no package.
TEST_F(UpgradeTest, ThePackagingToolKeepsLongNamesAndRefusesWhatItCannotPack)
{
    std::string work = m_root.host("/work");
    // zvpkg reads the secret key as the same hex text that Hex produces.
    zvtest::WriteFile(work + "/secret", Hex(m_key.sk, sizeof m_key.sk));
    std::string dir = work + "/pkg";
    // The folder is 7 + 60 + 1 + 60 = 128 bytes, and the file path is 128 + 1 + 97 = 226 bytes. It
    // fits only when split at its last slash, with 128 bytes in the 155-byte prefix and 97 in the
    // 100-byte name.
    const std::string folder = "rootfs/" + std::string(60, 'f') + "/" + std::string(60, 'g');
    const std::string longFile = folder + "/" + std::string(97, 'n');
    zvtest::WriteFile(dir + "/hvupgrade", "#!/bin/sh\n");
    zvtest::WriteFile(dir + "/" + longFile, "long");
    zvtest::WriteFile(dir + "/" + folder + "/x", "short");  // beside the long name, no collision
    ASSERT_EQ(RunZvpkg({"make", work + "/secret", dir, work + "/good.bin"}), 0);
    std::string body;
    // Verifying with the matching public key returns the archive body without its signature.
    ASSERT_EQ(UpgradePackageVerifyData(zvtest::ReadFile(work + "/good.bin"), m_key.pk, &body), UpgradeCheck::Ok);
    std::string why;
    // The body is unpacked to the board path /upgrade, where the long and short names are read
    // back.
    ASSERT_TRUE(UpgradeArchiveUnpack(body, "/upgrade", &why)) << why;
    EXPECT_EQ(zvtest::ReadFile(m_root.host("/upgrade/" + longFile)), "long");
    EXPECT_EQ(zvtest::ReadFile(m_root.host("/upgrade/" + folder + "/x")), "short");

    // Each case adds one thing an archive cannot hold to an otherwise valid package folder.
    struct Case {
        const char* what;
        std::function<void(const std::string&)> add;
    } cases[] = {
        {"a FIFO (no reader: it would wait for ever)", [](const std::string& d) { mkfifo((d + "/rootfs/pipe").c_str(), 0644); }},
        {"a last name part over 100 bytes", [](const std::string& d) { zvtest::WriteFile(d + "/rootfs/" + std::string(101, 'l'), "x"); }},
        {"a folder part over 155 bytes",
            [](const std::string& d) { zvtest::WriteFile(d + "/" + std::string(160, 'a') + "/c", "x"); }},
        {"a link", [](const std::string& d) { fs::create_symlink("/etc/passwd", d + "/rootfs/passwd"); }},
        {"a socket", [](const std::string& d) {
             int s = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address {};
             address.sun_family = AF_UNIX;
             std::string path = d + "/rootfs/sock";
             // bind creates the socket file only when the path and its terminator fit in sun_path.
             if (path.size() < sizeof address.sun_path) {
                 std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
                 bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
             }
             close(s);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string one = work + "/one";
        fs::remove_all(one);
        zvtest::WriteFile(one + "/hvupgrade", "#!/bin/sh\n");
        fs::create_directories(one + "/rootfs");
        c.add(one);
        // The old output is removed first, so a missing refused.bin shows that the tool wrote
        // nothing.
        fs::remove(work + "/refused.bin");
        EXPECT_EQ(RunZvpkg({"make", work + "/secret", one, work + "/refused.bin"}), 1);
        EXPECT_FALSE(fs::exists(work + "/refused.bin"));
    }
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
        // The channel uses the recorder's key, so reports the helper programs send to that key
        // arrive here.
        m_channel = ZVBBIpcCreate(ZVBB_KEY_DVR);
    }
    void TearDown() override
    {
        ZVBBIpcDestroy(m_channel);
        ZVBBIpcRemoveAll();
    }
    // Message ids are collected until one receive waits waitMs with nothing arriving.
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
    // Before the card is mounted the check is not started: it returns 0, prints the not-ready line
    // and sends no report.
    EXPECT_EQ(start_chk_fragment_process(0, ZVBB_KEY_DVR), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("SD card is not ready\n"), std::string::npos);
    EXPECT_TRUE(Reports(300).empty());

    ASSERT_EQ(board_mount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", 0, nullptr), 0);
    // A mounted device gives 1 and an unmounted one gives 0.
    EXPECT_EQ(is_ready("/dev/mmcblk0p1"), 1);
    EXPECT_EQ(is_ready("/dev/mmcblk1p1"), 0);
    EXPECT_EQ(start_chk_fragment_process(0, ZVBB_KEY_DVR), 1);
    // Exactly one report, the fragmentation result, arrives for one check.
    EXPECT_EQ(Reports(1000), std::vector<int>{ZVBB_CHK_FRAG_RESULT});
    board_umount2("/mnt/mmc", 0);

    fs::remove(m_root.host("/etc/mtab"));
    // Without the mount table the state cannot be read, and is_ready returns -1.
    EXPECT_EQ(is_ready("/dev/mmcblk0p1"), -1);
}

TEST_F(CardHelperTest, SdMonitorStartsWithTheKeyAndEndsOnQuit)
{
    ASSERT_EQ(board_mount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", 0, nullptr), 0);
    pid_t pid = start_sdmonitor_process(0, ZVBB_KEY_DVR);
    ASSERT_GT(pid, 0);
    // It looks five times a second once it has taken its first look.
    ASSERT_TRUE(zvtest::WaitUntilAsleep(pid));
    // The partition is unmounted before the card is pulled, as a real removal would leave it.
    board_umount2("/mnt/mmc", 0);
    SimCardRemove();
    std::vector<int> reports = Reports(5000);
    ASSERT_FALSE(reports.empty()) << "the monitor reports on the recorder's channel";
    EXPECT_EQ(reports.front(), ZVBB_SD_REMOVED);
    // SIGQUIT ends the monitor with a normal exit, not a death by signal.
    kill(pid, SIGQUIT);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));

    // Without its program copy, start_sdmonitor_process returns 0 instead of a pid.
    fs::remove(m_root.host("/usr/bin/dev_control"));
    testing::internal::CaptureStdout();
    EXPECT_EQ(start_sdmonitor_process(0, ZVBB_KEY_DVR), 0) << "a missing program starts nothing";
    testing::internal::GetCapturedStdout();
}

TEST_F(CardHelperTest, WriteBackLimitsAreSetThroughTheBoard)
{
    // The four write-back values are written through the board root's /proc/sys/vm files.
    tune_dirtyratio_for_alltime();
    EXPECT_EQ(zvtest::ReadFile(m_root.host("/proc/sys/vm/dirty_background_ratio")), "3");
    EXPECT_EQ(zvtest::ReadFile(m_root.host("/proc/sys/vm/dirty_ratio")), "3");
    EXPECT_EQ(zvtest::ReadFile(m_root.host("/proc/sys/vm/dirty_writeback_centisecs")), "3000");
    EXPECT_EQ(zvtest::ReadFile(m_root.host("/proc/sys/vm/dirty_expire_centisecs")), "500");
}

}  // namespace
