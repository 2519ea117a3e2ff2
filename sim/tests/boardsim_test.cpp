// boardsim as a whole: a board root, a start-up program, a scenario.
#include "board.h"
#include "control.h"
#include "state_lines.h"
#include "temp_board.h"
#include "zvbbipc.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

// Passed to posix_spawn below so each spawned program inherits the test's environment.
extern char** environ;

namespace {

// Starts boardsim without waiting for it and returns its pid, or -1 if posix_spawn fails; the
// caller must stop and reap it. The arguments are copied because argv needs mutable char pointers,
// and argv ends with the null pointer that spawn expects.
pid_t StartBoardsim(const std::vector<std::string>& args)
{
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& arg : copy)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawn(&pid, BOARDSIM_PATH, nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// The reply of the simulator on `root`, once it answers (within 5 s).
std::string Ask(const std::string& root, const std::string& line)
{
    std::string reply;
    // The control socket only answers once the simulator is up, so this retries 100 times at 50
    // ms, about 5 s; a negative result from SimControlSend means nobody answered yet.
    for (int i = 0; i < 100; ++i) {
        if (SimControlSend(root + "/.sim/ctl.sock", line, &reply) >= 0)
            return reply;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Tests compare against this text to tell a simulator that never came up.
    return "(no answer)";
}

// Runs boardsim to its end and returns its exit status, -1 if it could not be spawned, -2 if it
// outlived timeoutSeconds and was killed, or -3 if a signal ended it.
int RunBoardsim(const std::vector<std::string>& args, int timeoutSeconds)
{
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& arg : copy)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, BOARDSIM_PATH, nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    // WNOHANG lets the loop check the deadline every 50 ms instead of blocking in waitpid.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            // SIGKILL followed by a blocking waitpid reaps the child, so no zombie is left behind.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

// Each test gets its own temporary board root in m_root.
class Boardsim : public testing::Test {
protected:
    // ZVBBIpcRemoveAll acts for the root selected at the time, which is why tests that select
    // another root select m_root again before they end.
    void TearDown() override { ZVBBIpcRemoveAll(); }
    zvtest::TempBoardRoot m_root;
};

TEST_F(Boardsim, RestartsTheStartUpProgramOnResetAndPlaysTheScenario)
{
    // host() gives the host file for a board path; boardsim itself is given the board path
    // "/usr/bin/startup".
    std::string program = m_root.host("/usr/bin/startup");
    // The script appends to ./starts in its working directory, which the read below finds at the
    // board root; exec keeps a single process per start.
    zvtest::WriteFile(program, "#!/bin/sh\necho started >> ./starts\nexec sleep 30\n");
    chmod(program.c_str(), 0755);
    std::string scenario = m_root.host("/scenario.txt");
    // Times are seconds into the run. The power reset at 0.5 starts the program a second time, so
    // ./starts ends with two lines and the log names boot 2; with --exit the run ends once the
    // scenario is done.
    zvtest::WriteFile(scenario,
        "at 0.3: expect power on\n"
        "at 0.4: expect card.mounted 1\n"
        "at 0.5: power reset\n"
        "at 0.6: wait boot 2 5\n"
        "at 1.0: card remove\n"
        "at 1.1: expect card.present 0\n"
        "at 1.2: acc off\n"
        "at 1.3: expect gpio.201 0\n");
    EXPECT_EQ(RunBoardsim({"boardsim", "--root", m_root.path(), "--scenario", scenario, "--exit", "/usr/bin/startup"}, 30), 0);
    EXPECT_EQ(zvtest::ReadFile(m_root.host("/starts")), "started\nstarted\n");
    std::string log = zvtest::ReadFile(m_root.host("/.sim/board.log"));
    EXPECT_NE(log.find("power: ON (boot 2"), std::string::npos) << log;
    EXPECT_NE(log.find("scenario: passed"), std::string::npos) << log;
}

TEST_F(Boardsim, AFailedExpectationFailsTheRunAndAMissingProgramIsReported)
{
    std::string scenario = m_root.host("/scenario.txt");
    zvtest::WriteFile(scenario, "at 0.2: expect power off\n");
    // A failed expectation gives exit status 1; a start-up program that is not installed is only
    // logged, and the scenario still runs and finds power on.
    EXPECT_EQ(RunBoardsim({"boardsim", "--root", m_root.path(), "--scenario", scenario, "--exit", "/usr/bin/nothing"}, 30), 1);
    std::string log = zvtest::ReadFile(m_root.host("/.sim/board.log"));
    EXPECT_NE(log.find("start-up program /usr/bin/nothing is not installed"), std::string::npos) << log;
    EXPECT_NE(log.find("FAILED: expected power off, found on"), std::string::npos) << log;
    // An unknown option gives exit status 2.
    EXPECT_EQ(RunBoardsim({"boardsim", "--bogus"}, 10), 2);
}

TEST_F(Boardsim, TwoBoardsSideBySideDoNotInterfere)
{
    // A second temporary root, so two simulators run at once on different boards.
    zvtest::TempBoardRoot other;
    pid_t first = StartBoardsim({"boardsim", "--root", m_root.path(), "/usr/bin/none"});
    pid_t second = StartBoardsim({"boardsim", "--root", other.path(), "/usr/bin/none"});
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    // An empty reply means the command succeeded. Each change must show only in its own board's
    // state: acc off drives gpio.201 low on the first board, and card remove clears card.present
    // on the second.
    EXPECT_EQ(Ask(m_root.path(), "acc off"), "");
    EXPECT_EQ(Ask(other.path(), "card remove"), "");
    std::string one = Ask(m_root.path(), "state");
    std::string two = Ask(other.path(), "state");
    EXPECT_NE(one.find("gpio.201 0\n"), std::string::npos) << one;
    EXPECT_NE(one.find("card.present 1\n"), std::string::npos) << one;
    EXPECT_NE(two.find("gpio.201 1\n"), std::string::npos) << two;
    EXPECT_NE(two.find("card.present 0\n"), std::string::npos) << two;
    // SIGTERM is the clean stop, so each simulator must exit with status 0.
    for (pid_t pid : {first, second}) {
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // The second root's IPC objects are removed while it is selected; m_root is then selected
    // again for TearDown.
    other.select();
    ZVBBIpcRemoveAll();
    m_root.select();
}

TEST_F(Boardsim, BoardctlReportsErrorsAndAMissingSimulator)
{
    // Prepends the program name and --root to the words and returns boardctl's exit status, or -1
    // if a signal ended it.
    auto boardctl = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"boardctl", "--root", m_root.path()});
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        posix_spawn(&pid, BOARDCTL_PATH, nullptr, nullptr, argv.data(), environ);
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    // Status 1 with no simulator running on the root.
    EXPECT_EQ(boardctl({"state"}), 1);  // nothing runs there
    pid_t simulator = StartBoardsim({"boardsim", "--root", m_root.path(), "/usr/bin/none"});
    // Ask waits until the simulator answers, so the boardctl calls below find it running.
    ASSERT_NE(Ask(m_root.path(), "state"), "(no answer)");
    EXPECT_EQ(boardctl({"acc", "on"}), 0);
    // Status 1 for a command the simulator refuses and for an unknown one; status 2 for a usage
    // error such as no command at all.
    EXPECT_EQ(boardctl({"acc", "sideways"}), 1);
    EXPECT_EQ(boardctl({"warp", "9"}), 1);
    EXPECT_EQ(boardctl({}), 2);
    // --timeout takes only a plain decimal, with no sign, blank, hex form or exponent, inside a
    // range: 0 and 3601 are refused while 5 is taken; each refusal is a usage error, status 2.
    for (const char* timeout : {" +5", "+5", "5 ", "0x5", "05e0", "-5", "0", "3601", ""})
        EXPECT_EQ(boardctl({"--timeout", timeout, "state"}), 2) << "'" << timeout << "'";
    EXPECT_EQ(boardctl({"--timeout", "5", "state"}), 0);
    kill(simulator, SIGTERM);
    waitpid(simulator, nullptr, 0);
}

TEST_F(Boardsim, KeepsWhatTheBoardSendsToItsHostAndListsIt)
{
    // The link test starts only after the simulator has answered.
    pid_t simulator = StartBoardsim({"boardsim", "--root", m_root.path(), "/usr/bin/none"});
    ASSERT_NE(Ask(m_root.path(), "state"), "(no answer)");
    // The link peer listens at the board's own loopback address, once its
    // service has started.
    std::string transfer = "/mnt/mmc/subrec/20140307_081500.avi";
    // The transfer is a 256-byte name field, padded with NUL bytes, followed by the file's
    // contents.
    transfer.resize(256, '\0');
    transfer += "sub-recording";
    sockaddr_in host {};
    host.sin_family = AF_INET;
    host.sin_port = htons(2222);
    // The peer's loopback address comes from board_link_peer_address; the port is set just above.
    ASSERT_EQ(inet_pton(AF_INET, board_link_peer_address(), &host.sin_addr), 1);
    bool sent = false;
    // Up to 100 tries 50 ms apart while the link service starts, each with a new socket that is
    // closed after the try. MSG_NOSIGNAL keeps a peer that closes early from raising SIGPIPE in
    // the test.
    for (int i = 0; i < 100 && !sent; ++i) {
        int s = socket(AF_INET, SOCK_STREAM, 0);
        if (connect(s, reinterpret_cast<sockaddr*>(&host), sizeof host) == 0)
            sent = send(s, transfer.data(), transfer.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(transfer.size());
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        close(s);
    }
    EXPECT_TRUE(sent);
    std::string listed;
    // The listing stays empty until the transfer has been handled, so it is polled.
    for (int i = 0; i < 100 && listed.empty(); ++i) {
        listed = Ask(m_root.path(), "link");
        if (listed.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The size listed is 13, the length of "sub-recording"; the contents are stored under the
    // name's last part in .sim/link/received.
    EXPECT_EQ(listed, "20140307_081500.avi 13 complete\n");
    EXPECT_EQ(zvtest::ReadFile(m_root.host("/.sim/link/received/20140307_081500.avi")), "sub-recording");
    kill(simulator, SIGTERM);
    waitpid(simulator, nullptr, 0);
}

}  // namespace

namespace {

// A start-up program that records its pid and leaves a child of its own.
std::string WriteSleeper(const zvtest::TempBoardRoot& root)
{
    // The script starts a background sleep, writes its pid and then its own, and execs sleep so
    // the recorded pid stays the program's. The board path is returned because boardsim takes the
    // program as the board sees it.
    std::string program = root.host("/usr/bin/sleeper");
    zvtest::WriteFile(program, "#!/bin/sh\nsleep 60 &\necho $! > ./grandchild.pid\necho $$ > ./startup.pid\nexec sleep 60\n");
    chmod(program.c_str(), 0755);
    return "/usr/bin/sleeper";
}

// Waits up to about 5 s for the file to end with a newline, so a half-written pid is never parsed;
// -1 if it never does.
pid_t ReadPid(const std::string& path)
{
    for (int i = 0; i < 100; ++i) {
        std::string text = zvtest::ReadFile(path);
        if (!text.empty() && text.back() == '\n')
            return static_cast<pid_t>(std::stol(text));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

// The board's state once its programs are `programs` (in any order), or
// as it is after 20 s: the caller compares it.
std::string SettledState(const std::string& root, const std::string& programs)
{
    // Splits a comma list and sorts it, so the order in which the board lists its programs does
    // not matter.
    auto sorted = [](const std::string& list) {
        std::vector<std::string> names;
        std::stringstream in(list);
        for (std::string name; std::getline(in, name, ',');)
            names.push_back(name);
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto wanted = sorted(programs);
    std::string state;
    // 400 tries at 50 ms make the 20 s limit; the last state read is returned either way so the
    // caller's comparison shows it.
    for (int i = 0; i < 400; ++i) {
        state = Ask(root, "state");
        size_t at = state.find("programs ");
        if (at != std::string::npos) {
            // Skips "programs ", 9 characters, to reach the list that runs to the end of the line.
            at += 9;
            if (sorted(state.substr(at, state.find('\n', at) - at)) == wanted)
                return state;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return state;
}

// True once `pid` is gone (or a zombie) within about 5 s.
bool Ends(pid_t pid)
{
    // A missing /proc entry reads as empty text. Z after the closing parenthesis is the zombie
    // state, which counts as ended because only its parent can reap it.
    for (int i = 0; i < 100; ++i) {
        std::string stat = zvtest::ReadFile("/proc/" + std::to_string(pid) + "/stat");
        if (stat.empty() || stat.find(") Z") != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST_F(Boardsim, ASecondSimulatorOnARunningBoardChangesNothing)
{
    // Asking for acc off both waits for the first simulator and changes the state, so the second
    // run has something it must keep.
    pid_t first = StartBoardsim({"boardsim", "--root", m_root.path(), WriteSleeper(m_root)});
    ASSERT_NE(Ask(m_root.path(), "acc off"), "(no answer)");
    pid_t program = ReadPid(m_root.host("/startup.pid"));
    // The SD monitor and the sleeper with its child, each in its final
    // program: a shell still starting one of them would differ.
    const char* settled = "dev_control,sleep,sleep";
    std::string before = SettledState(m_root.path(), settled);
    std::string mtab = zvtest::ReadFile(m_root.host("/etc/mtab"));
    // A second simulator on the same root exits with status 1 within 20 s.
    EXPECT_EQ(RunBoardsim({"boardsim", "--root", m_root.path(), WriteSleeper(m_root)}, 20), 1);
    std::string after = SettledState(m_root.path(), settled);
    // The clock line must be present and differs between readings, and the watchdog line is
    // dropped too; every other line must match exactly.
    auto withoutClock = [](std::string state) {
        EXPECT_NE(simtest::TakeLine(&state, "clock"), "");
        simtest::TakeLine(&state, "watchdog");
        return state;
    };
    EXPECT_EQ(withoutClock(after), withoutClock(before));
    EXPECT_NE(after.find("power on\n"), std::string::npos);
    EXPECT_NE(after.find("card.mounted 1\n"), std::string::npos);
    EXPECT_NE(after.find("gpio.201 0\n"), std::string::npos);
    EXPECT_EQ(zvtest::ReadFile(m_root.host("/etc/mtab")), mtab);
    // The same pid shows that no second start-up program ran, and kill with signal 0 shows the
    // first one still lives.
    EXPECT_EQ(ReadPid(m_root.host("/startup.pid")), program) << "no second start-up program";
    EXPECT_EQ(kill(program, 0), 0);
    kill(first, SIGHUP);  // a closed terminal stops it cleanly
    int status = 0;
    waitpid(first, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The start-up program must end once its simulator has stopped.
    EXPECT_TRUE(Ends(program));
}

TEST_F(Boardsim, RefusesSystemFoldersAsRootsBeforeTouchingThem)
{
    std::string link = m_root.host("/etc-link");
    // The link points at /etc, so link + "/.." leads to the filesystem root.
    symlink("/etc", link.c_str());
    std::string home = m_root.host("/home-link");
    // Falls back to /root when HOME is not set.
    symlink(getenv("HOME") ? getenv("HOME") : "/root", home.c_str());
    // Each candidate is refused with status 1: the filesystem root in two spellings, a system
    // folder, links to system and home folders, a /proc path and /tmp.
    for (const std::string& root : {std::string("/"), std::string("//"), std::string("/usr/share"), link, link + "/..",
             home, std::string("/proc/self"), std::string("/tmp")}) {
        EXPECT_EQ(RunBoardsim({"boardsim", "--root", root, "/usr/bin/none"}, 20), 1) << root;
    }
    // No .sim folder may appear in the refused places, so the refusal has to come before anything
    // is written.
    EXPECT_FALSE(std::filesystem::exists("/etc/.sim"));
    EXPECT_FALSE(std::filesystem::exists("/.sim"));
    EXPECT_FALSE(std::filesystem::exists("/usr/share/.sim"));
    // A file is no root either.
    zvtest::WriteFile(m_root.host("/plain"), "x");
    EXPECT_EQ(RunBoardsim({"boardsim", "--root", m_root.host("/plain"), "/usr/bin/none"}, 20), 1);
}

TEST_F(Boardsim, ProgramsAndTheirChildrenEndWithAKilledSimulator)
{
    pid_t simulator = StartBoardsim({"boardsim", "--root", m_root.path(), WriteSleeper(m_root)});
    ASSERT_NE(Ask(m_root.path(), "state"), "(no answer)");
    pid_t program = ReadPid(m_root.host("/startup.pid"));
    pid_t grandchild = ReadPid(m_root.host("/grandchild.pid"));
    ASSERT_GT(program, 0);
    ASSERT_GT(grandchild, 0);
    // SIGKILL gives the simulator no chance to stop its programs itself.
    kill(simulator, SIGKILL);
    waitpid(simulator, nullptr, 0);
    EXPECT_TRUE(Ends(program)) << "the start-up program dies with its simulator";
    EXPECT_TRUE(Ends(grandchild)) << "and so does what it started";

    std::remove(m_root.host("/startup.pid").c_str());
    std::string scenario = m_root.host("/scenario.txt");
    zvtest::WriteFile(scenario, "at 0.2: expect power on\n");
    // A new run on the same root must notice the earlier abnormal end and log how many programs it
    // ended, then still play the scenario to status 0.
    EXPECT_EQ(RunBoardsim({"boardsim", "--root", m_root.path(), "--scenario", scenario, "--exit", "/usr/bin/none"}, 30), 0);
    std::string log = zvtest::ReadFile(m_root.host("/.sim/board.log"));
    EXPECT_NE(log.find("ended abnormally; ended 0 of its programs"), std::string::npos) << log;
    // The control socket left by the killed simulator is gone once this run has finished.
    EXPECT_FALSE(std::filesystem::exists(m_root.host("/.sim/ctl.sock")));
}

}  // namespace

namespace {

// boardctl run from `folder`; its exit status.
int BoardctlIn(const std::string& folder, std::vector<std::string> args)
{
    // Returns boardctl's exit status, or -1 if it could not be spawned or a signal ended it.
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // boardctl starts in `folder`, so relative names it is given resolve against the caller's
    // directory.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, BOARDCTL_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(Boardsim, ScreenshotsGoWhereTheCallerMeantAndNeverWaitOnAFifo)
{
    pid_t simulator = StartBoardsim({"boardsim", "--headless", "--root", m_root.path(), "/usr/bin/none"});
    ASSERT_NE(Ask(m_root.path(), "state"), "(no answer)");
    std::string caller = m_root.host("/caller");
    std::filesystem::create_directories(caller);
    // The relative name lands in the caller's folder.
    EXPECT_EQ(BoardctlIn(caller, {"boardctl", "--root", m_root.path(), "screenshot", "lcd", "shot.png"}), 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(caller + "/shot.png"));
    // Blanks in a name, and a relative frames file: the caller's own.
    EXPECT_EQ(BoardctlIn(caller, {"boardctl", "--root", m_root.path(), "screenshot", "lcd", "my shot 1.png"}), 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(caller + "/my shot 1.png"));
    zvtest::WriteFile(caller + "/frames.i420", std::string(1000, 'f'));
    EXPECT_EQ(BoardctlIn(caller, {"boardctl", "--root", m_root.path(), "camsource", "front", "frames.i420"}), 0);
    // A line break in a word would carry a second command: nothing is sent.
    EXPECT_EQ(BoardctlIn(caller, {"boardctl", "--root", m_root.path(), "acc", "on\nacc off"}), 1);
    EXPECT_EQ(BoardctlIn(caller, {"boardctl", "--root", m_root.path(), "acc", "off\nanything"}), 1);
    // gpio.201 is still 1, so neither line holding a break was sent.
    EXPECT_NE(Ask(m_root.path(), "state").find("gpio.201 1\n"), std::string::npos);

    // A FIFO with a reader that never reads: the screenshot is refused and
    // the simulator goes on answering.
    std::string fifo = caller + "/fifo.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // An open reader lets a writer open the FIFO, but nothing ever drains it.
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // With --timeout 10 the screenshot must come back refused, status 1, and the state query after
    // it shows the simulator still answering.
    EXPECT_EQ(BoardctlIn(caller, {"boardctl", "--root", m_root.path(), "--timeout", "10", "screenshot", "lcd", fifo}), 1);
    EXPECT_NE(Ask(m_root.path(), "state").find("power on\n"), std::string::npos);
    close(reader);
    kill(simulator, SIGTERM);
    waitpid(simulator, nullptr, 0);
}

}  // namespace

namespace {

// A deep board root: its control socket's path is longer than a socket
// address holds, and the board is still reached.
TEST_F(Boardsim, ABoardRootDeeperThanASocketAddressIsReached)
{
    // Two 60-character folders push the socket path past 108 bytes, the size of sun_path on Linux.
    std::string deep = m_root.host("/" + std::string(60, 'd') + "/" + std::string(60, 'e') + "/board");
    ASSERT_GT((deep + "/.sim/ctl.sock").size(), 108u);
    pid_t simulator = StartBoardsim({"boardsim", "--headless", "--root", deep, "/usr/bin/none"});
    ASSERT_GT(simulator, 0);
    // Ask both waits for the simulator and checks that the deep root is reached.
    EXPECT_NE(Ask(deep, "state").find("power on\n"), std::string::npos);
    EXPECT_EQ(BoardctlIn(m_root.path(), {"boardctl", "--root", deep, "acc", "off"}), 0);
    EXPECT_NE(Ask(deep, "state").find("gpio.201 0\n"), std::string::npos);
    kill(simulator, SIGTERM);
    int status = 0;
    waitpid(simulator, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Pointing ZV_BOARD_ROOT at the deep root makes ZVBBIpcRemoveAll remove its objects;
    // m_root.select then puts the fixture's root back for TearDown.
    setenv("ZV_BOARD_ROOT", deep.c_str(), 1);
    ZVBBIpcRemoveAll();
    m_root.select();
}

// A clean stop gives the programs time for an orderly end (the recorder's
// shutdown prompt and its files take a few seconds), not SIGKILL at once.
TEST_F(Boardsim, ACleanStopWaitsForAnOrderlyShutdown)
{
    std::string program = m_root.host("/usr/bin/slowstop");
    // On TERM the trap waits 3 s before it writes ./stopped, so the file appears only if the
    // simulator waits for its programs and does not kill them at once.
    zvtest::WriteFile(program,
        "#!/bin/sh\n"
        "trap 'sleep 3; echo stopped in order > ./stopped; exit 0' TERM\n"
        "echo $$ > ./startup.pid\n"
        "while :; do sleep 0.1; done\n");
    chmod(program.c_str(), 0755);
    pid_t simulator = StartBoardsim({"boardsim", "--headless", "--root", m_root.path(), "/usr/bin/slowstop"});
    // The pid is written after the trap is set, so once it can be read, SIGTERM reaches the
    // handler.
    ASSERT_GT(ReadPid(m_root.host("/startup.pid")), 0);
    kill(simulator, SIGTERM);
    int status = 0;
    waitpid(simulator, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(zvtest::ReadFile(m_root.host("/stopped")), "stopped in order\n");
}

}  // namespace
