// The link peer: takes the recorder's sub-recording transfers and keeps them.
//
// Thread contract: one listener thread owns the sockets and the folder's
// "incoming/"; the "link" command (control or scenario thread) only reads
// "received/" and "partial/", whose files appear by rename, whole.
#include "link_peer.h"

#include "board.h"
#include "board_root.h"
#include "registry.h"
#include "sim_log.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

const int kLinkPort = 2222;       // the recorder's transfer port
const size_t kHeaderSize = 256;   // the sender's path, NUL-padded
const int kPollMs = 100;          // how soon the listener notices a stop

// The sender's path names the file on its card. The host keeps only its
// base name, in characters that are safe both as a file name and in a line
// of the listing; no name may start with '.' (no "..", no hidden files).
std::string SafeName(const char* header)
{
    std::string path(header, strnlen(header, kHeaderSize));
    std::string name = path.substr(path.find_last_of('/') + 1);
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-')
            c = '_';
    }
    if (!name.empty() && name[0] == '.')
        name[0] = '_';
    return name;
}

// The size of the sent file while it is still on the board's card (the
// recorder deletes it only after the transfer), or -1 when the header does
// not plainly name a card file. With it, a sender that died mid-file and
// closed in order is told from one that finished.
long long CardFileSize(const char* header)
{
    std::string path(header, strnlen(header, kHeaderSize));
    if (path.rfind("/mnt/mmc/", 0) != 0 || fs::path(path).lexically_normal().string() != path)
        return -1;
    struct stat info {};
    if (board_stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    return info.st_size;
}

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

class LinkPeer : public SimService {
public:
    explicit LinkPeer(const LinkPeerOptions& options) : m_options(options) {}
    ~LinkPeer() override { stop(); }

    bool start() override
    {
        std::error_code error;
        // Left by an earlier run (a link there is removed, not followed).
        fs::remove_all(BoardPathNoFollow("/.sim/link/incoming"), error);
        for (const char* folder : {"/incoming", "/received", "/partial"})
            fs::create_directories(SimLinkFolder() + folder, error);
        std::string address = board_link_peer_address();
        m_socket = Listen(address);
        if (m_socket < 0) {
            // The board runs on; only its transfers fail, as with a link down.
            SimLog("link: cannot listen on %s:%d (%s); transfers from the board will fail", address.c_str(),
                kLinkPort, std::strerror(errno));
            return true;
        }
        SimLog("link: the host listens on %s:%d", address.c_str(), kLinkPort);
        m_running = true;
        m_thread = std::thread([this] { run(); });
        return true;
    }

    void stop() override
    {
        if (m_running.exchange(false))
            m_thread.join();
        if (m_socket >= 0)
            close(m_socket);
        m_socket = -1;
    }

private:
    static int Listen(const std::string& address)
    {
        // Close-on-exec: the board's programs must not inherit the port.
        int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (s < 0)
            return -1;
        int yes = 1;
        setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in host {};
        host.sin_family = AF_INET;
        host.sin_port = htons(kLinkPort);
        if (inet_pton(AF_INET, address.c_str(), &host.sin_addr) != 1
            || bind(s, reinterpret_cast<sockaddr*>(&host), sizeof host) != 0 || listen(s, 4) != 0) {
            int saved = errno;
            close(s);
            errno = saved;
            return -1;
        }
        return s;
    }

    // Waits for `fd` to be readable: 1 ready, 0 idle for too long or
    // stopping, -1 error.
    int waitReadable(int fd, int idleMs)
    {
        for (int waited = 0; m_running && waited < idleMs; waited += kPollMs) {
            pollfd p {fd, POLLIN, 0};
            int ready = poll(&p, 1, kPollMs);
            if (ready > 0)
                return 1;
            if (ready < 0 && errno != EINTR)
                return -1;
        }
        return 0;
    }

    void run()
    {
        while (m_running) {
            if (waitReadable(m_socket, kPollMs) != 1)
                continue;
            int connection = accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            receive(connection);
            close(connection);
        }
    }

    // Reads up to `size` bytes; the count read (less at the end, on an
    // error, when idle or stopping), *ended when the sender closed in order.
    ssize_t readSome(int connection, char* buffer, size_t size, bool* ended)
    {
        *ended = false;
        if (waitReadable(connection, m_options.idleTimeoutMs) != 1)
            return -1;
        ssize_t got = recv(connection, buffer, size, 0);
        *ended = got == 0;
        return got;
    }

    void receive(int connection)
    {
        char header[kHeaderSize];
        size_t have = 0;
        bool ended = false;
        while (have < kHeaderSize) {
            ssize_t got = readSome(connection, header + have, kHeaderSize - have, &ended);
            if (got <= 0) {
                SimLog("link: a transfer ended before its header (%zu of %zu bytes)", have, kHeaderSize);
                return;
            }
            have += static_cast<size_t>(got);
        }
        std::string name = SafeName(header);
        if (name.empty()) {
            SimLog("link: a transfer without a file name refused");
            return;
        }
        long long expected = CardFileSize(header);
        // Every place is checked link by link: a folder that leads out of
        // the board root is never written.
        std::string incoming = BoardPathNoFollow("/.sim/link/incoming/" + name);
        int fd = open(incoming.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            SimLog("link: cannot store %s (%s)", name.c_str(), std::strerror(errno));
            return;
        }
        std::vector<char> buffer(64 * 1024);
        unsigned long long total = 0;
        bool stored = true;
        bool over = false;
        for (;;) {
            ssize_t got = readSome(connection, buffer.data(), buffer.size(), &ended);
            if (got <= 0)
                break;
            size_t keep = static_cast<size_t>(std::min<unsigned long long>(static_cast<unsigned long long>(got),
                m_options.maxFileBytes - total));
            stored = WriteAll(fd, buffer.data(), keep);
            total += keep;
            over = keep < static_cast<size_t>(got);
            if (!stored || over)
                break;
        }
        stored = close(fd) == 0 && stored;
        bool complete = ended && stored && !over && (expected < 0 || static_cast<long long>(total) == expected);
        std::error_code error;
        std::string kept = BoardPathNoFollow(std::string("/.sim/link") + (complete ? "/received/" : "/partial/") + name);
        fs::rename(incoming, kept, error);
        if (error) {
            SimLog("link: cannot keep %s (%s)", name.c_str(), error.message().c_str());
            fs::remove(incoming, error);
            return;
        }
        if (complete)
            fs::remove(BoardPathNoFollow("/.sim/link/partial/" + name), error);
        if (complete)
            SimLog("link: received %s (%llu bytes)", name.c_str(), total);
        else
            SimLog("link: %s broken off after %llu bytes (%s); kept as partial", name.c_str(), total,
                over ? "over the size limit" : !stored ? "cannot store it" : ended ? "short of the card's file"
                : "the sender went silent or away");
    }

    LinkPeerOptions m_options;
    int m_socket = -1;
    std::atomic<bool> m_running {false};
    std::thread m_thread;
};

// "NAME SIZE complete|partial" per line, by name.
SimCommandResult ListReceived(const std::vector<std::string>& args)
{
    if (!args.empty())
        return SimError("usage: link");
    static const struct {
        const char* folder;
        const char* state;
    } kinds[] = {{"/received", "complete"}, {"/partial", "partial"}};
    std::vector<std::string> lines;
    for (const auto& kind : kinds) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(BoardPath(std::string("/.sim/link") + kind.folder), error)) {
            std::error_code sizeError;
            if (!entry.is_regular_file(sizeError))
                continue;
            lines.push_back(entry.path().filename().string() + " " + std::to_string(entry.file_size(sizeError)) + " "
                + kind.state);
        }
    }
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return SimOk(text);
}

}  // namespace

std::string SimLinkFolder()
{
    return BoardPath("/.sim/link");
}

void RegisterLinkPeer(SimRegistry& registry, const LinkPeerOptions& options)
{
    registry.addCommand("link", "link                  files the board sent to its host: NAME SIZE complete|partial", ListReceived);
    registry.markCheckable("link");  // it only reads
    registry.addService(std::make_unique<LinkPeer>(options));
}
