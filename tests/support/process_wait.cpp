#include "process_wait.h"

#include <sys/syscall.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace zvtest {

bool WaitUntilAsleep(pid_t pid, int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const std::string path = "/proc/" + std::to_string(pid) + "/syscall";
    while (std::chrono::steady_clock::now() < deadline) {
        // "/proc/PID/syscall" starts with the number of the system call the
        // process is blocked in ("running" while it runs).
        std::ifstream in(path);
        if (!in)
            return false;
        std::string first;
        in >> first;
        if (first == std::to_string(SYS_nanosleep) || first == std::to_string(SYS_clock_nanosleep))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

}  // namespace zvtest
