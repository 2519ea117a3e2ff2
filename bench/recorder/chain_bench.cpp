// The evidence chain's cost next to the recorder's: the recorder program
// records for a while on the simulated board (two cameras, the UI
// configuration); then the files it wrote are hashed and entries signed
// and appended as the chain worker does, on this thread's CPU clock.
// Printed per recorded hour:
//   - bytes recorded, and files (one entry each: one per `infsec`);
//   - CPU of hashing (SHA-256 of every byte) and of signing and appending
//     the entries;
//   - the recorder's whole CPU while recording (from its first file named;
//     the run includes its own chain worker);
//   - the chain's share of it (goal: at most 1 %);
//   - and, once per start, the catch-up's reading of the chain's end and
//     listing of the card.
// The files are read from the page cache here; on the board they come from
// the card, which costs waiting, not CPU. Nothing fails on the figures.
#include "dvr_config.h"
#include "evidence_chain.h"
#include "hvbbsetup.h"
#include "temp_board.h"
#include "board.h"
#include "zvbbipc.h"

#include <sodium.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRecordSeconds = 20;
const char* const kCfg = "/usr/dvr_fhdvga2ch_lcd_qth8200m.cfg";

double ThreadCpu()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}

// CPU seconds a running child has used so far (its threads included).
double ChildCpu(pid_t pid)
{
    std::string stat = zvtest::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            user = std::stoull(field);
        if (i == 15)
            system = std::stoull(field);
    }
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

// zvdvr as a child, recording for kRecordSeconds: its CPU seconds.
double RecorderCpu(const zvtest::TempBoardRoot& root)
{
    pid_t pid = fork();
    if (pid == 0) {
        if (!std::freopen(root.host("/bench.log").c_str(), "w", stdout) || dup2(fileno(stdout), STDERR_FILENO) < 0)
            _exit(99);
        execl(ZVDVR_BINARY, "zvdvr", "-cfg", kCfg, static_cast<char*>(nullptr));
        _exit(98);
    }
    // Recording is counted from the first file named; the start-up before
    // it is left out.
    std::string log = root.host("/bench.log");
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (zvtest::ReadFile(log).find("GetINFFileName(") == std::string::npos && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    double startCpu = ChildCpu(pid);
    std::this_thread::sleep_for(std::chrono::seconds(kRecordSeconds));
    kill(pid, SIGTERM);
    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6 - startCpu;
}

}  // namespace

int main()
{
    zvtest::TempBoardRoot root;
    zvtest::WriteFile(root.host(kCfg), zvtest::ReadFile(std::string(ZVDVR_RES_DIR) + (kCfg + 4)));
    if (SetupInit() != 0 || board_mount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", 0, nullptr) != 0 || sodium_init() < 0) {
        std::printf("no board root\n");
        return 1;
    }
    double recorderCpu = RecorderCpu(root);
    // The simulated card's folder (what "/mnt/mmc" is mounted from).
    std::string card = root.host("/.sim/card");
    std::vector<std::string> files;
    std::uint64_t bytes = 0;
    for (const char* kind : {"NORMAL", "EVENT", "PARK"}) {
        std::error_code error;
        for (const auto& e : std::filesystem::recursive_directory_iterator(card + "/" + kind, error)) {
            if (e.is_regular_file() && e.path().extension() == ".avi") {
                files.push_back(e.path().string());
                bytes += e.file_size();
            }
        }
    }
    if (files.empty() || bytes == 0) {
        std::printf("the recorder wrote nothing:\n%s\n", zvtest::ReadFile(root.host("/bench.log")).c_str());
        return 1;
    }
    // Hash every file a few times (at least 256 MiB), as the worker does.
    double hashCpu = 0;
    std::uint64_t hashed = 0;
    while (hashed < (256ull << 20)) {
        for (const std::string& f : files) {
            std::string hash;
            std::uint64_t size = 0;
            double before = ThreadCpu();
            evidence::HashFile(f, &hash, &size);
            hashCpu += ThreadCpu() - before;
            hashed += size;
        }
    }
    // Sign and append entries (open the chain's end, sign, write, sync).
    unsigned char publicKey[evidence::kPublicKeySize], secretKey[evidence::kSecretKeySize];
    crypto_sign_keypair(publicKey, secretKey);
    std::string chain = card + "/bench-chain.txt";
    const int kEntries = 200;
    double signCpu = 0;
    for (int i = 0; i < kEntries; ++i) {
        double before = ThreadCpu();
        evidence::ChainTail tail = evidence::ChainOpen(chain, publicKey);
        evidence::ChainAppend(chain, &tail, "add", "NORMAL/20261213_081500/20261213_081500_I2.avi", 123456789,
            evidence::ZeroHash(), secretKey);
        signCpu += ThreadCpu() - before;
    }

    // What every start of the storage adds: the catch-up reads the chain's
    // end (checking each entry's signature) and lists the card's
    // recordings. (The whole chain is read only after a cut left files
    // without an entry.)
    // A full card: 10,000 recordings (empty files) in 500 folders.
    std::string full = root.host("/bench-full-card");
    for (int folder = 0; folder < 500; ++folder) {
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "20261213_%06d", folder);
        std::string path = full + "/NORMAL/" + stamp;
        std::filesystem::create_directories(path);
        for (int file = 0; file < 20; ++file) {
            char name[64];
            std::snprintf(name, sizeof name, "/20261213_%06d_I2.avi", folder * 20 + file);
            zvtest::WriteFile(path + name, "");
        }
    }
    const int kStarts = 5;
    double catchUpCpu = 0;
    std::size_t tailEntries = 0, recordings = 0;
    for (int i = 0; i < kStarts; ++i) {
        double before = ThreadCpu();
        tailEntries = evidence::ChainEntries(chain, publicKey, evidence::kTailSize).size();
        recordings = evidence::CardRecordings(full).size();
        catchUpCpu += ThreadCpu() - before;
    }
    std::filesystem::remove_all(full);

    const double hour = 3600.0;
    double bytesPerHour = double(bytes) / kRecordSeconds * hour;
    parse_cfg(kCfg);
    double filesPerHour = hour / (g_DvrCfg.infSec > 0 ? g_DvrCfg.infSec / 1000.0 : 60.0);
    double hashPerHour = hashCpu / double(hashed) * bytesPerHour;
    double signPerHour = signCpu / kEntries * filesPerHour;
    double recorderPerHour = recorderCpu / kRecordSeconds * hour;
    std::printf("span: zvdvr recording %d s on the simulated board (two cameras); then %llu MiB hashed and %d "
                "entries signed and appended on this thread\n",
        kRecordSeconds, static_cast<unsigned long long>(hashed >> 20), kEntries);
    std::printf("recorded per hour: %.0f MiB in %.0f files\n", bytesPerHour / (1 << 20), filesPerHour);
    std::printf("hashing: %.1f MiB/s of CPU, %.2f s CPU per recorded hour\n", double(hashed) / (1 << 20) / hashCpu,
        hashPerHour);
    std::printf("signing and appending: %.3f ms per entry, %.3f s CPU per recorded hour\n",
        signCpu / kEntries * 1000.0, signPerHour);
    std::printf("recorder: %.0f s CPU per recorded hour\n", recorderPerHour);
    std::printf("chain share of the recorder's CPU: %.3f %% (goal <= 1 %%)\n",
        (hashPerHour + signPerHour) / recorderPerHour * 100.0);
    std::printf("catch-up at a start: %.2f ms CPU (the chain's end: %zu entries; a card of %zu recordings, "
                "listed from the page cache; mean of %d)\n",
        catchUpCpu / kStarts * 1000.0, tailEntries, recordings, kStarts);
    SetupExit();
    SetupRemoveShared();
    ZVBBIpcRemoveAll();
    return 0;
}
