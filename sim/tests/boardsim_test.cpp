// boardsim as a whole: a board root, a start-up program, a scenario.
#include "board.h"
#include "control.h"
#include "temp_board.h"
#include "zvbbipc.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

extern char** environ;

namespace {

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
    for (int i = 0; i < 100; ++i) {
        if (SimControlSend(root + "/.sim/ctl.sock", line, &reply) >= 0)
            return reply;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "(no answer)";
}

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
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

class Boardsim : public testing::Test {
protected:
    void TearDown() override { ZVBBIpcRemoveAll(); }
    zvtest::TempBoardRoot m_root;
};

TEST_F(Boardsim, RestartsTheStartUpProgramOnResetAndPlaysTheScenario)
{
    std::string program = m_root.host("/usr/bin/startup");
    zvtest::WriteFile(program, "#!/bin/sh\necho started >> ./starts\nexec sleep 30\n");
    chmod(program.c_str(), 0755);
    std::string scenario = m_root.host("/scenario.txt");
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
    EXPECT_EQ(RunBoardsim({"boardsim", "--root", m_root.path(), "--scenario", scenario, "--exit", "/usr/bin/nothing"}, 30), 1);
    std::string log = zvtest::ReadFile(m_root.host("/.sim/board.log"));
    EXPECT_NE(log.find("start-up program /usr/bin/nothing is not installed"), std::string::npos) << log;
    EXPECT_NE(log.find("FAILED: expected power off, found on"), std::string::npos) << log;
    EXPECT_EQ(RunBoardsim({"boardsim", "--bogus"}, 10), 2);
}

TEST_F(Boardsim, TwoBoardsSideBySideDoNotInterfere)
{
    zvtest::TempBoardRoot other;
    pid_t first = StartBoardsim({"boardsim", "--root", m_root.path(), "/usr/bin/none"});
    pid_t second = StartBoardsim({"boardsim", "--root", other.path(), "/usr/bin/none"});
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_EQ(Ask(m_root.path(), "acc off"), "");
    EXPECT_EQ(Ask(other.path(), "card remove"), "");
    std::string one = Ask(m_root.path(), "state");
    std::string two = Ask(other.path(), "state");
    EXPECT_NE(one.find("gpio.201 0\n"), std::string::npos) << one;
    EXPECT_NE(one.find("card.present 1\n"), std::string::npos) << one;
    EXPECT_NE(two.find("gpio.201 1\n"), std::string::npos) << two;
    EXPECT_NE(two.find("card.present 0\n"), std::string::npos) << two;
    for (pid_t pid : {first, second}) {
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    other.select();
    ZVBBIpcRemoveAll();
    m_root.select();
}

TEST_F(Boardsim, BoardctlReportsErrorsAndAMissingSimulator)
{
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
    EXPECT_EQ(boardctl({"state"}), 1);  // nothing runs there
    pid_t simulator = StartBoardsim({"boardsim", "--root", m_root.path(), "/usr/bin/none"});
    ASSERT_NE(Ask(m_root.path(), "state"), "(no answer)");
    EXPECT_EQ(boardctl({"acc", "on"}), 0);
    EXPECT_EQ(boardctl({"acc", "sideways"}), 1);
    EXPECT_EQ(boardctl({"warp", "9"}), 1);
    EXPECT_EQ(boardctl({}), 2);
    kill(simulator, SIGTERM);
    waitpid(simulator, nullptr, 0);
}

TEST_F(Boardsim, KeepsWhatTheBoardSendsToItsHostAndListsIt)
{
    pid_t simulator = StartBoardsim({"boardsim", "--root", m_root.path(), "/usr/bin/none"});
    ASSERT_NE(Ask(m_root.path(), "state"), "(no answer)");
    // The link peer listens at the board's own loopback address, once its
    // service has started.
    std::string transfer = "/mnt/mmc/subrec/20140307_081500.avi";
    transfer.resize(256, '\0');
    transfer += "sub-recording";
    sockaddr_in host {};
    host.sin_family = AF_INET;
    host.sin_port = htons(2222);
    ASSERT_EQ(inet_pton(AF_INET, board_link_peer_address(), &host.sin_addr), 1);
    bool sent = false;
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
    for (int i = 0; i < 100 && listed.empty(); ++i) {
        listed = Ask(m_root.path(), "link");
        if (listed.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(listed, "20140307_081500.avi 13 complete\n");
    EXPECT_EQ(zvtest::ReadFile(m_root.host("/.sim/link/received/20140307_081500.avi")), "sub-recording");
    kill(simulator, SIGTERM);
    waitpid(simulator, nullptr, 0);
}

}  // namespace
