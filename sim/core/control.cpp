#include "control.h"

#include "board_root.h"
#include "sim_log.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <thread>

namespace {

// The socket's address. A path too long for an address (a deep board root)
// is reached through a descriptor of its folder ("/proc/self/fd/N/ctl.sock"),
// so every root that can be a board can be reached; the folder stays open
// while the address is in use.
class SocketAddress {
public:
    explicit SocketAddress(const std::string& path)
    {
        std::memset(&m_address, 0, sizeof m_address);
        m_address.sun_family = AF_UNIX;
        std::string use = path;
        if (path.size() >= sizeof m_address.sun_path) {
            size_t slash = path.rfind('/');
            if (slash == std::string::npos || slash == 0)
                return;
            m_folder = ::open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (m_folder < 0)
                return;
            use = "/proc/self/fd/" + std::to_string(m_folder) + path.substr(slash);
            if (use.size() >= sizeof m_address.sun_path)
                return;
        }
        std::memcpy(m_address.sun_path, use.c_str(), use.size() + 1);
        m_good = true;
    }
    ~SocketAddress()
    {
        if (m_folder >= 0)
            ::close(m_folder);
    }
    SocketAddress(const SocketAddress&) = delete;
    SocketAddress& operator=(const SocketAddress&) = delete;
    bool good() const { return m_good; }
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&m_address); }
    socklen_t size() const { return sizeof m_address; }

private:
    sockaddr_un m_address {};
    int m_folder = -1;
    bool m_good = false;
};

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
    SocketAddress address(path);
    if (!address.good()) {
        SimLog("control: cannot place the socket %s", path.c_str());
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
    if (bind(m_listener, address.get(), address.size()) != 0 || listen(m_listener, 8) != 0) {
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
                // Too many at once: told so, it tries again within its time.
                ssize_t ignored = ::send(client, "busy\n", 5, MSG_NOSIGNAL | MSG_DONTWAIT);
                (void)ignored;
                ::close(client);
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
    // A caller that gave up waiting (its time-out ran out while other
    // commands ran) has closed its end: its command is not run late.
    auto stillWanted = [client] {
        pollfd look {client, POLLRDHUP, 0};
        return poll(&look, 1, 0) == 0 || !(look.revents & (POLLRDHUP | POLLHUP | POLLERR));
    };
    WriteAll(client, SimControlAnswer(m_registry, line, stillWanted), NowMs() + kSimControlReadMs);
}

std::string SimControlAnswer(SimRegistryImpl& registry, std::string line, const std::function<bool()>& stillWanted)
{
    size_t end = line.find('\n');
    SimCommandResult result;
    if ((end == std::string::npos ? line.size() : end) > kSimControlLineMax) {
        result = SimError("command line longer than " + std::to_string(kSimControlLineMax) + " bytes");
        SimLog("boardctl: refused a command line of more than %zu bytes", kSimControlLineMax);
    } else if (end != std::string::npos && end + 1 < line.size()) {
        // One line per connection: anything after it would be a second
        // command slipped in with the first.
        result = SimError("more than one line sent; nothing done");
        SimLog("boardctl: refused %zu bytes after the command line", line.size() - end - 1);
    } else {
        line = line.substr(0, end);
        bool dropped = false;
        result = registry.run(SimSplitWords(line), [&] {
            dropped = stillWanted && !stillWanted();
            return !dropped;
        });
        if (dropped)
            SimLog("boardctl %s: not run: the caller gave up waiting", line.c_str());
        else if (!result.ok)
            SimLog("boardctl %s: error: %s", line.c_str(), result.text.c_str());
        else if (line != "state" && line != "help")
            SimLog("boardctl %s", line.c_str());
    }
    std::string text = result.text;
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    return std::string(result.ok ? "ok\n" : "error\n") + text;
}

namespace {

// One attempt: 1, 0, -1, -2 as SimControlSend, -3 when the simulator was busy.
int SendOnce(const std::string& socketPath, const std::string& line, std::string* reply, long long deadline)
{
    SocketAddress address(socketPath);
    if (!address.good())
        return -1;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (connect(fd, address.get(), address.size()) != 0) {
        ::close(fd);
        return -1;
    }
    bool sent = WriteAll(fd, line + "\n", deadline);
    if (!sent && NowMs() >= deadline) {
        ::close(fd);
        return -2;
    }
    // A busy simulator answers at once and closes, perhaps before the line
    // went out: its answer is read all the same.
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
    if (text.compare(0, end, "busy") == 0)
        return -3;
    if (!sent)
        return -1;
    *reply = text.substr(end + 1);
    return text.compare(0, end, "ok") == 0 ? 1 : 0;
}

}  // namespace

int SimControlSend(const std::string& socketPath, const std::string& line, std::string* reply, int timeoutMs)
{
    long long deadline = NowMs() + timeoutMs;
    bool busy = false;
    for (;;) {
        int result = SendOnce(socketPath, line, reply, deadline);
        // Time that ran out on a later try was still spent waiting for room.
        if (result == -2 && busy)
            return -3;
        if (result != -3)
            return result;
        busy = true;
        long long left = deadline - NowMs();
        if (left <= 0)
            return -3;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(left, 100)));
    }
}
