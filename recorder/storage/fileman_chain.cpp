// The chain worker (fileman_chain.h): one thread that hashes completed
// recordings and appends signed entries to the card's evidence chain.
#include "fileman_chain.h"

#include "board_root.h"
#include "evidence_chain.h"
#include "zv_trace.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <sodium.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace {

struct Job {
    bool removed;
    std::string root;   // board path of the card root
    std::string name;   // relative to the root
};

std::mutex g_lock;
std::condition_variable g_wake;
std::deque<Job> g_jobs;
// Never destroyed: a process that ends without FileManChainStop must not
// run a joinable thread's destructor.
std::thread* g_worker = nullptr;
bool g_running = false;
bool g_stopping = false;
bool g_busy = false;
long g_written = 0;
long g_dropped = 0;

// The worker's key, loaded (or made) at its first job.
unsigned char g_secret[evidence::kSecretKeySize];
unsigned char g_public[evidence::kPublicKeySize];
bool g_haveKey = false;
std::string g_keyHostPath;  // which board's key is loaded

bool ReadText(const std::string& hostPath, std::string* text)
{
    int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[512];
    ssize_t got;
    text->clear();
    while ((got = read(fd, buffer, sizeof buffer)) > 0)
        text->append(buffer, static_cast<std::size_t>(got));
    close(fd);
    return got == 0;
}

// Writes a small file whole or not at all: a new file, synced, renamed.
bool WriteFileAtomically(const std::string& hostPath, const std::string& text, mode_t mode)
{
    std::string temporary = hostPath + ".new";
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    bool good = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(fd) == 0;
    close(fd);
    if (!good || rename(temporary.c_str(), hostPath.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    std::string folder = hostPath.substr(0, hostPath.rfind('/'));
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

// The camera's key pair: read from the user-data partition, or made there
// on first use. The secret never leaves this process's memory and that
// file.
bool LoadKey()
{
    std::string keyPath = BoardPath(kEvidenceKeyPath);
    if (g_haveKey && keyPath == g_keyHostPath)
        return true;
    g_haveKey = false;
    if (sodium_init() < 0)
        return false;
    std::string text;
    if (ReadText(keyPath, &text)) {
        if (!evidence::ReadHexKey(text, g_secret, sizeof g_secret)) {
            // A damaged key is kept for inspection, never overwritten.
            ZV_TRACE(ZV_TRACE_ERROR, "evidence key %s is unreadable, chain stopped\n", kEvidenceKeyPath);
            return false;
        }
        crypto_sign_ed25519_sk_to_pk(g_public, g_secret);
    } else {
        crypto_sign_keypair(g_public, g_secret);
        std::string hex = evidence::ToHex(g_secret, sizeof g_secret) + "\n";
        bool saved = WriteFileAtomically(keyPath, hex, 0600);
        sodium_memzero(&hex[0], hex.size());
        if (!saved) {
            ZV_TRACE(ZV_TRACE_ERROR, "cannot store the evidence key in %s\n", kEvidenceKeyPath);
            return false;
        }
        ZV_TRACE(ZV_TRACE_INFO, "evidence key made\n");
    }
    std::string publicHex = evidence::ToHex(g_public, sizeof g_public) + "\n";
    std::string stored;
    if (!ReadText(BoardPath(kEvidencePublicPath), &stored) || stored != publicHex)
        WriteFileAtomically(BoardPath(kEvidencePublicPath), publicHex, 0644);
    g_haveKey = true;
    g_keyHostPath = keyPath;
    return true;
}

// The public key on the card, for convenience (verification takes the key
// from elsewhere).
void PublishOnCard(const std::string& cardHost)
{
    std::string publicHex = evidence::ToHex(g_public, sizeof g_public) + "\n";
    std::string path = cardHost + "/" + evidence::kCardKeyName;
    std::string stored;
    if (!ReadText(path, &stored) || stored != publicHex)
        WriteFileAtomically(path, publicHex, 0644);
}

bool Append(const std::string& chainPath, evidence::ChainTail* tail, bool removed, const std::string& cardHost,
    const std::string& name)
{
    std::string hash = evidence::ZeroHash();
    std::uint64_t size = 0;
    if (!removed && !evidence::HashFile(cardHost + "/" + name, &hash, &size)) {
        ZV_TRACE(ZV_TRACE_ERROR, "evidence: (%s) cannot be read, no entry\n", name.c_str());
        return false;
    }
    if (!evidence::ChainAppend(chainPath, tail, removed ? "del" : "add", name, size, hash, g_secret)) {
        ZV_TRACE(ZV_TRACE_ERROR, "evidence: cannot append (%s) to the chain\n", name.c_str());
        return false;
    }
    ZV_TRACE(ZV_TRACE_DETAIL, "evidence: %s %s\n", removed ? "del" : "add", name.c_str());
    return true;
}

bool Handle(const Job& job)
{
    if (!LoadKey())
        return false;
    std::string cardHost = BoardPath(job.root);
    std::string folder = cardHost + "/" + evidence::kChainFolder;
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 && mkdir(folder.c_str(), 0775) != 0) {
        ZV_TRACE(ZV_TRACE_ERROR, "evidence: cannot make %s/%s\n", job.root.c_str(), evidence::kChainFolder);
        return false;
    }
    std::string chainPath = cardHost + "/" + evidence::kChainName;
    // The chain's end is read again for every entry: the card may have
    // been swapped, formatted or cut off by a power loss since the last.
    evidence::ChainTail tail = evidence::ChainOpen(chainPath, g_public);
    if (!tail.ok) {
        ZV_TRACE(ZV_TRACE_ERROR, "evidence: the chain on %s cannot be opened\n", job.root.c_str());
        return false;
    }
    if (!tail.torn.empty()) {
        // A power cut inside an append: the entry is written again when its
        // name arrived whole and the card still says what it said.
        std::string op;
        std::string name = evidence::TornName(tail.torn, &op);
        ZV_TRACE(ZV_TRACE_ERROR, "evidence: half-written entry cut from the chain (%s)\n",
            name.empty() ? "name lost" : name.c_str());
        bool exists = !name.empty() && stat((cardHost + "/" + name).c_str(), &info) == 0;
        if (!name.empty() && name != job.name && exists == (op == "add"))
            Append(chainPath, &tail, op == "del", cardHost, name);
    }
    PublishOnCard(cardHost);
    return Append(chainPath, &tail, job.removed, cardHost, job.name);
}

void WorkerBody()
{
    // Hashing waits for the recording: the lowest priority of the process.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19);
    std::unique_lock<std::mutex> hold(g_lock);
    for (;;) {
        g_wake.wait(hold, [] { return !g_jobs.empty() || g_stopping; });
        if (g_jobs.empty())
            break;
        Job job = std::move(g_jobs.front());
        g_jobs.pop_front();
        g_busy = true;
        hold.unlock();
        bool written = Handle(job);
        hold.lock();
        g_busy = false;
        ++(written ? g_written : g_dropped);
        g_wake.notify_all();
    }
}

// The name of `path` relative to the card root, or "" when it is not on it.
std::string Relative(const char* root, const char* path)
{
    if (!root || !path)
        return "";
    std::size_t length = std::strlen(root);
    while (length > 1 && root[length - 1] == '/')
        --length;
    if (std::strncmp(path, root, length) != 0 || path[length] != '/')
        return "";
    return path + length + 1;
}

void Queue(const char* root, const char* path, bool removed)
{
    std::string name = Relative(root, path);
    if (!evidence::ChainNameValid(name))
        return;
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_running) {
        g_stopping = false;
        g_running = true;
        g_worker = new std::thread(WorkerBody);
    }
    g_jobs.push_back({removed, root, name});
    g_wake.notify_all();
}

}  // namespace

void FileManChainCompleted(const char* root, const char* path)
{
    Queue(root, path, false);
}

void FileManChainRemoved(const char* root, const char* path)
{
    Queue(root, path, true);
}

void FileManChainStop()
{
    std::thread* worker = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        if (!g_running)
            return;
        g_stopping = true;
        g_running = false;
        worker = g_worker;
        g_worker = nullptr;
        g_wake.notify_all();
    }
    worker->join();
    delete worker;
}

bool FileManChainIdle(int timeoutMs)
{
    std::unique_lock<std::mutex> hold(g_lock);
    return g_wake.wait_for(hold, std::chrono::milliseconds(timeoutMs), [] { return g_jobs.empty() && !g_busy; });
}

long FileManChainWritten()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_written;
}

long FileManChainDropped()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_dropped;
}
