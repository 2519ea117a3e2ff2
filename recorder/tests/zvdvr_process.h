// The zvdvr program run as a child process in a temporary board root, its
// standard output and error kept in a file of the root.
#pragma once

#include "temp_board.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

namespace zvtest {

using namespace std::chrono_literals;

class ZvdvrProcess {
public:
    ZvdvrProcess(const zvtest::TempBoardRoot& root, std::vector<std::string> args) : m_log(root.host("/zvdvr.log"))
    {
        // The tests read the device services' call trace (detail level).
        std::string level = root.host("/etc/zvtrace.level");
        if (access(level.c_str(), F_OK) != 0)
            zvtest::WriteFile(level, "3\n");
        m_pid = fork();
        if (m_pid == 0) {
            FILE* out = std::freopen(m_log.c_str(), "w", stdout);
            if (!out || dup2(fileno(stdout), STDERR_FILENO) < 0)
                _exit(99);
            std::vector<char*> argv{const_cast<char*>("zvdvr")};
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(ZVDVR_BINARY, argv.data());
            _exit(98);
        }
    }
    ~ZvdvrProcess()
    {
        if (m_pid > 0 && !m_done) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    // Waits for the end; the wait status, or -1 after the time limit.
    int wait(std::chrono::seconds limit = 30s)
    {
        auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_done = true;
                return status;
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }
    bool waitForOutput(const std::string& text, std::chrono::seconds limit = 30s)
    {
        auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            if (output().find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    std::string output() const { return zvtest::ReadFile(m_log); }
    pid_t pid() const { return m_pid; }

private:
    std::string m_log;
    pid_t m_pid = -1;
    bool m_done = false;
};

}  // namespace zvtest
