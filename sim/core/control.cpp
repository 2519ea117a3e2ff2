#include "control.h"

#include "board_root.h"
#include "sim_log.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <cstring>

namespace {

bool FillAddress(const std::string& path, sockaddr_un* address)
{
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    if (path.size() >= sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

long long NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Sends all of `text` before `deadline` (steady ms); a peer that stops
// reading is dropped then.
bool WriteAll(int fd, const std::string& text, long long deadline)
{
    size_t done = 0;
    while (done < text.size()) {
        pollfd wait {fd, POLLOUT, 0};
        long long left = deadline - NowMs();
        if (left <= 0 || poll(&wait, 1, static_cast<int>(left)) <= 0)
            return false;
        ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string SimControlSocketPath()
{
    return BoardRoot() + "/.sim/ctl.sock";
}

bool SimControlServer::start()
{
    std::string path = SimControlSocketPath();
    mkdir((BoardRoot() + "/.sim").c_str(), 0755);
    sockaddr_un address {};
    if (!FillAddress(path, &address)) {
        SimLog("control: socket path too long: %s", path.c_str());
        return false;
    }
    m_listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0)
        return false;
    // A socket file left by a simulator that did not stop cleanly: take
    // it over only when nothing answers on it.
    std::string ignored;
    if (SimControlSend(path, "state", &ignored, 2000) != -1) {
        SimLog("control: another simulator already runs this board (%s)", path.c_str());
        ::close(m_listener);
        m_listener = -1;
        return false;
    }
    unlink(path.c_str());
    if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(m_listener, 8) != 0) {
        SimLog("control: cannot listen on %s: %s", path.c_str(), std::strerror(errno));
        ::close(m_listener);
        m_listener = -1;
        return false;
    }
    m_running = true;
    m_thread = std::thread([this] { serve(); });
    return true;
}

void SimControlServer::stop()
{
    if (!m_running.exchange(false))
        return;
    m_thread.join();
    {
        // Clients give up within a read time-out; a command under way ends.
        std::unique_lock<std::mutex> hold(m_clientsMutex);
        m_clientsDone.wait(hold, [this] { return m_clients == 0; });
    }
    ::close(m_listener);
    m_listener = -1;
    unlink(SimControlSocketPath().c_str());
}

void SimControlServer::serve()
{
    while (m_running) {
        pollfd wait {m_listener, POLLIN, 0};
        if (poll(&wait, 1, 200) <= 0)
            continue;
        int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0)
            continue;
        {
            std::lock_guard<std::mutex> hold(m_clientsMutex);
            if (m_clients >= kSimControlClients) {
                ::close(client);  // too many at once: this one may try again
                continue;
            }
            ++m_clients;
        }
        std::thread([this, client] {
            answer(client);
            ::close(client);
            std::lock_guard<std::mutex> hold(m_clientsMutex);
            --m_clients;
            m_clientsDone.notify_all();
        }).detach();
    }
}

void SimControlServer::answer(int client)
{
    // The whole line must come within the read time-out, however slowly
    // its bytes trickle in.
    long long deadline = NowMs() + kSimControlReadMs;
    std::string line;
    char buffer[512];
    while (line.find('\n') == std::string::npos && line.size() <= kSimControlLineMax) {
        long long left = deadline - NowMs();
        if (!m_running || left <= 0)
            return;
        pollfd wait {client, POLLIN, 0};
        if (poll(&wait, 1, static_cast<int>(std::min<long long>(left, 200))) <= 0)
            continue;
        ssize_t n = ::recv(client, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0)
            break;
        line.append(buffer, static_cast<size_t>(n));
    }
    WriteAll(client, SimControlAnswer(m_registry, line), NowMs() + kSimControlReadMs);
}

std::string SimControlAnswer(SimRegistryImpl& registry, std::string line)
{
    size_t end = line.find('\n');
    SimCommandResult result;
    if ((end == std::string::npos ? line.size() : end) > kSimControlLineMax) {
        result = SimError("command line longer than " + std::to_string(kSimControlLineMax) + " bytes");
        SimLog("boardctl: refused a command line of more than %zu bytes", kSimControlLineMax);
    } else {
        line = line.substr(0, end);
        result = registry.run(SimSplitWords(line));
        if (!result.ok)
            SimLog("boardctl %s: error: %s", line.c_str(), result.text.c_str());
        else if (line != "state" && line != "help")
            SimLog("boardctl %s", line.c_str());
    }
    std::string text = result.text;
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    return std::string(result.ok ? "ok\n" : "error\n") + text;
}

int SimControlSend(const std::string& socketPath, const std::string& line, std::string* reply, int timeoutMs)
{
    sockaddr_un address {};
    if (!FillAddress(socketPath, &address))
        return -1;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    long long deadline = NowMs() + timeoutMs;
    if (!WriteAll(fd, line + "\n", deadline)) {
        ::close(fd);
        return NowMs() >= deadline ? -2 : -1;
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        long long left = deadline - NowMs();
        pollfd wait {fd, POLLIN, 0};
        if (left <= 0 || poll(&wait, 1, static_cast<int>(left)) == 0) {
            ::close(fd);
            return -2;
        }
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    size_t end = text.find('\n');
    if (end == std::string::npos)
        return -1;
    *reply = text.substr(end + 1);
    return text.compare(0, end, "ok") == 0 ? 1 : 0;
}
