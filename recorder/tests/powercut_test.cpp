// Power cuts: the recorder is killed (SIGKILL) at several moments inside a
// continuous file; at the next start the cut file is repaired and completed
// in the background, and every file on the card plays and seeks.
#include "board.h"
#include "evidence_chain.h"
#include "hvbbsetup.h"
#include "board_sounds.h"
#include "temp_board.h"
#include "zvbbipc.h"
#include "zvdvr_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using zvtest::ZvdvrProcess;

// Runs a program with its arguments (no shell) and returns its standard
// output; `status` receives its exit status.
std::string Run(std::vector<std::string> args, int* status)
{
    int out[2];
    if (pipe(out) != 0)
        return "";
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        int null = ::open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        close(out[0]);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int s = 0;
    waitpid(pid, &s, 0);
    *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return text;
}

// Seconds of the front camera's track as ffprobe counts its frames (-1
// when the file does not open).
double FrontSeconds(const std::string& host)
{
    int status = 0;
    std::string out = Run({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                              "stream=nb_read_frames", "-of", "csv=p=0", host},
        &status);
    if (status != 0 || out.empty())
        return -1;
    return std::atof(out.c_str()) / 15.0;
}

// Decodes from one second in: the index lets a player seek.
bool Seeks(const std::string& host)
{
    int status = 0;
    Run({"ffmpeg", "-v", "error", "-xerror", "-ss", "1", "-i", host, "-frames:v", "3", "-f", "null", "-"}, &status);
    return status == 0;
}

class PowerCutTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SetupInit(), 0);
        // 640 x 480 front camera; the rear one small.
        g_pBbSetupInst->frontResolution = 0;
        g_pBbSetupInst->frontBitRate = 0;
        std::string cfg = zvtest::ReadFile(std::string(ZVDVR_RES_DIR) + "/dvr_fhdvga2ch_lcd_qth8200m.cfg");
        cfg += "\ninfsec=3000\naudioenable=0\nvideo0fps=15\nvideo1fps=15\nvideo1width=320\nvideo1height=240\n"
               "video0bitrate=1000000\nvideo1bitrate=500000\nmotionenable=0\n";
        zvtest::WriteFile(m_root.host("/usr/cut.cfg"), cfg);
        ASSERT_EQ(board_mount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", 0, nullptr), 0);
        ASSERT_TRUE(zvtest::InstallBoardSounds(m_root));
    }
    void TearDown() override
    {
        zvtest::RemoveBoardSounds();
        m_root.select();
        SetupExit();
        SetupRemoveShared();
        ZVBBIpcRemoveAll();
    }
    static std::vector<std::string> Lines(const std::string& out, const std::string& prefix)
    {
        std::vector<std::string> found;
        for (std::size_t at = out.find(prefix); at != std::string::npos; at = out.find(prefix, at + 1)) {
            std::size_t end = out.find_first_of(")\n ", at + prefix.size());
            found.push_back(out.substr(at + prefix.size(), end - at - prefix.size()));
        }
        return found;
    }
    std::vector<std::string> CardFiles()
    {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_root.host("/.sim/card/NORMAL")))
            if (entry.is_regular_file())
                files.push_back(entry.path().string());
        std::sort(files.begin(), files.end());
        return files;
    }

    zvtest::TempBoardRoot m_root;
};

TEST_F(PowerCutTest, EveryCutFileIsRepairedAtTheNextStartAndEndsNearTheCut)
{
    struct Cut {
        std::string tmp;   // board path of the file cut
        double seconds;    // recorded into it before the kill
        bool repaired = false;
    };
    std::vector<Cut> cuts;
    std::vector<std::string> runs;  // each run's output
    auto Avi = [](const std::string& tmp) { return tmp.substr(0, tmp.size() - 3) + "avi"; };
    // The start after a cut repairs the cut file in the background; a file
    // the repair refuses stays as it is under its name.
    auto AwaitRepair = [&](ZvdvrProcess& zvdvr, Cut& cut) {
        std::string refused = "(" + cut.tmp + ") can not be repaired";
        for (auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;) {
            std::string out = zvdvr.output();
            if (out.find("Repaired " + Avi(cut.tmp)) != std::string::npos) {
                cut.repaired = true;
                return;
            }
            if (out.find(refused) != std::string::npos || out.find("(" + cut.tmp + ") held no recording") != std::string::npos)
                return;
            std::this_thread::sleep_for(20ms);
        }
        ADD_FAILURE() << "no repair of " << cut.tmp << "\n" << zvdvr.output();
    };
    // Moments inside a file of 3 s, away from its ends and from whole seconds.
    for (int momentMs : {450, 1650, 2750}) {
        SCOPED_TRACE(momentMs);
        ZvdvrProcess zvdvr(m_root, {"-cfg", "/usr/cut.cfg"});
        if (!cuts.empty())
            AwaitRepair(zvdvr, cuts.back());
        // Wait for the next file after the first of this run, then cut.
        std::size_t named = std::max<std::size_t>(1, Lines(zvdvr.output(), "GetINFFileName(").size());
        auto opened = std::chrono::steady_clock::now();
        std::string name;
        for (auto until = opened + 40s; std::chrono::steady_clock::now() < until;) {
            std::vector<std::string> names = Lines(zvdvr.output(), "GetINFFileName(");
            if (names.size() > named) {
                opened = std::chrono::steady_clock::now();
                name = names.back();
                break;
            }
            std::this_thread::sleep_for(5ms);
        }
        ASSERT_FALSE(name.empty()) << zvdvr.output();
        std::this_thread::sleep_until(opened + std::chrono::milliseconds(momentMs));
        ASSERT_EQ(kill(zvdvr.pid(), SIGKILL), 0);
        zvdvr.wait();
        runs.push_back(zvdvr.output());
        ASSERT_TRUE(std::filesystem::exists(m_root.host("/.sim/card" + name.substr(8)))) << name;
        cuts.push_back({name, momentMs / 1000.0});
    }
    {
        ZvdvrProcess zvdvr(m_root, {"-cfg", "/usr/cut.cfg"});
        AwaitRepair(zvdvr, cuts.back());
        // The orderly stop needs the recorder's signal handlers: they come
        // last in its start (before them a SIGTERM ends it as a cut does).
        EXPECT_TRUE(zvdvr.waitForOutput("proc BboxAppAgingCommanderStart check time", 60s)) << zvdvr.output();
        kill(zvdvr.pid(), SIGTERM);
        EXPECT_GE(zvdvr.wait(60s), 0);
        runs.push_back(zvdvr.output());
        EXPECT_NE(runs.back().find("received Terminate signal (15)"), std::string::npos) << runs.back();
    }
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.tmp);
        if (!cut.repaired) {
            // Only a file cut in its first second may hold too little to
            // repair (no frame written yet): it stays on the card as it was.
            EXPECT_LT(cut.seconds, 1.0);
            EXPECT_TRUE(std::filesystem::exists(m_root.host("/.sim/card" + cut.tmp.substr(8))));
            continue;
        }
        std::string host = m_root.host("/.sim/card" + Avi(cut.tmp).substr(8));
        double seconds = FrontSeconds(host);
        // At most about a second of what was recorded before the cut is
        // lost, and nothing appears that was not recorded.
        EXPECT_GE(seconds, cut.seconds - 1.1);
        EXPECT_LE(seconds, cut.seconds + 0.5);
        EXPECT_TRUE(Seeks(host) || seconds < 1.2);
    }
    // Every other file on the card is complete: it plays and seeks. The one
    // the last run was writing when it was stopped may be short.
    std::vector<std::string> lastNamed = Lines(runs.back(), "GetINFFileName(");
    std::string stopped = lastNamed.empty() ? "" : m_root.host("/.sim/card" + Avi(lastNamed.back()).substr(8));
    std::vector<std::string> files = CardFiles();
    ASSERT_GE(files.size(), 6u);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        bool cutFile = false;
        for (const Cut& cut : cuts)
            cutFile = cutFile || file == m_root.host("/.sim/card" + cut.tmp.substr(8))
                || file == m_root.host("/.sim/card" + Avi(cut.tmp).substr(8));
        if (cutFile)
            continue;
        EXPECT_EQ(file.substr(file.size() - 4), ".avi");
        if (file == stopped) {
            // Completed by the orderly stop, however little it held.
            EXPECT_GT(FrontSeconds(file), 0.0);
            continue;
        }
        EXPECT_GT(FrontSeconds(file), 1.0);
        EXPECT_TRUE(Seeks(file));
    }
    EXPECT_TRUE(cuts[1].repaired && cuts[2].repaired) << "files cut after their first second are repaired";
    // The evidence chain went through the cuts: every file on the card has
    // its entry, none is reported as altered, removed or inserted, and the
    // card verifies with the camera's key. Entries a cut took (still queued
    // behind the worker, or the repaired file's) were written by the next
    // start's catch-up; the last start ends in order. A file the repair
    // refused is a note, not tampering.
    unsigned char key[evidence::kPublicKeySize];
    ASSERT_TRUE(evidence::ReadHexKey(zvtest::ReadFile(m_root.host("/mnt/userdata/evidence.pub")), key, sizeof key));
    evidence::VerifyResult chain = evidence::VerifyCard(m_root.host("/.sim/card"), key);
    // What the recorder said about the files and the chain, run by run.
    auto Story = [&] {
        std::string story;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            story += "run " + std::to_string(i) + ":\n";
            std::size_t at = 0;
            while (at < runs[i].size()) {
                std::size_t end = runs[i].find('\n', at);
                std::string line = runs[i].substr(at, end == std::string::npos ? std::string::npos : end - at);
                at = end == std::string::npos ? runs[i].size() : end + 1;
                for (const char* word : {"evidence", "Closed", "Repaired", "GetINFFileName(", "signal"})
                    if (line.find(word) != std::string::npos) {
                        story += "  " + line + "\n";
                        break;
                    }
            }
        }
        return story + "chain:\n" + zvtest::ReadFile(m_root.host("/.sim/card/evidence/chain.txt"));
    };
    EXPECT_TRUE(chain.clean()) << testing::PrintToString(chain.problems) << "\n" << Story();
    EXPECT_EQ(chain.notes.size(), cuts[0].repaired ? 0u : 1u) << testing::PrintToString(chain.notes);
    EXPECT_EQ(chain.filesOk, static_cast<int>(files.size()) - (cuts[0].repaired ? 0 : 1));
}

}  // namespace
