// The chain worker (fileman_chain.h): one thread that hashes completed
// recordings and appends signed entries to the card's evidence chain.
#include "fileman_chain.h"

#include "board.h"
#include "board_root.h"
#include "evidence_chain.h"
#include "zv_trace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

enum class Work { Add, Repaired, Remove, CatchUp };

struct Job {
    Work work;
    std::string root;   // board path of the card root
    std::string name;   // relative to the root; for CatchUp the stamp of
                        // the start (recordings from it on are this run's)
};

std::mutex g_lock;
std::condition_variable g_wake;
std::deque<Job> g_jobs;
// Never destroyed: a process that ends without FileManChainStop must not
// run a joinable thread's destructor. g_running: a writer (the worker, or
// the stop that took over from it) owns the queue; the stop clears it,
// under the lock, once the queue is empty. g_worker: the thread the next
// FileManChainStop joins.
std::thread* g_worker = nullptr;
bool g_running = false;
// The stop takes the queue over: the worker leaves before its next job,
// and g_abandon makes it give up a hash under way (the job goes back to
// the queue's front). At the lowest priority on a loaded board the worker
// could otherwise hold the power-down for seconds.
bool g_handover = false;
std::atomic<bool> g_abandon {false};
void (*g_beforeHash)(const std::atomic<bool>& abandon) = nullptr;
bool g_busy = false;
long g_written = 0;
long g_dropped = 0;

// The worker's key, loaded (or made) at its first job.
unsigned char g_secret[evidence::kSecretKeySize];
unsigned char g_public[evidence::kPublicKeySize];
bool g_haveKey = false;
std::string g_keyHostPath;  // which board's key is loaded
// Files the catch-up wrote (card host path + name): the entry of a repair
// that completed one meanwhile would only say the same again; likewise the
// removal entry of a recycler that removed one meanwhile.
std::set<std::string> g_caughtUp;
std::set<std::string> g_removalCaughtUp;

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
    if (!removed && g_beforeHash)
        g_beforeHash(g_abandon);
    if (!removed && !evidence::HashFile(cardHost + "/" + name, &hash, &size, &g_abandon)) {
        if (g_abandon.load())
            return false;  // the stop writes it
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

std::string BaseName(const std::string& name)
{
    std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string NotePath(const std::string& cardHost, const std::string& name, const char* folder = kChainRepairingFolder)
{
    return cardHost + "/" + folder + "/" + BaseName(name);
}

// Leaves a note (the recording's name) in `folder`, synced.
void WriteNote(const char* root, const char* path, const char* folder, const char* what)
{
    std::string name = Relative(root, path);
    if (!evidence::ChainNameValid(name))
        return;
    std::string cardHost = BoardPath(root);
    mkdir((cardHost + "/" + evidence::kChainFolder).c_str(), 0775);
    mkdir((cardHost + "/" + folder).c_str(), 0775);
    if (!WriteFileAtomically(NotePath(cardHost, name, folder), name + "\n", 0644))
        ZV_TRACE(ZV_TRACE_ERROR, "evidence: cannot note the %s of (%s)\n", what, name.c_str());
}

// The notes in `folder` on the card: file path -> the recording it names.
std::map<std::string, std::string> Notes(const std::string& cardHost, const char* noteFolder)
{
    std::map<std::string, std::string> notes;
    std::string folder = cardHost + "/" + noteFolder;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return notes;
    while (dirent* e = readdir(dir)) {
        std::string file = folder + "/" + e->d_name;
        std::string text;
        if (e->d_name[0] == '.' || !ReadText(file, &text))
            continue;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        if (evidence::ChainNameValid(text) && BaseName(text) == e->d_name)
            notes[file] = text;
    }
    closedir(dir);
    return notes;
}

// Makes the chain's folder and reads the chain's end for an append, writing
// again an entry a power cut tore when its name arrived whole and the card
// still says what it said (`except`: the name the caller appends next).
// Whole lines cut away are not this camera's (another camera's chain, or
// entries added by hand): never signed again; `foreign` says they were.
bool OpenChain(const std::string& root, const std::string& except, std::string* chainPath,
    evidence::ChainTail* tail, bool* foreign = nullptr)
{
    std::string cardHost = BoardPath(root);
    std::string folder = cardHost + "/" + evidence::kChainFolder;
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 && mkdir(folder.c_str(), 0775) != 0) {
        ZV_TRACE(ZV_TRACE_ERROR, "evidence: cannot make %s/%s\n", root.c_str(), evidence::kChainFolder);
        return false;
    }
    *chainPath = cardHost + "/" + evidence::kChainName;
    // The chain's end is read again for every entry: the card may have
    // been swapped, formatted or cut off by a power loss since the last.
    *tail = evidence::ChainOpen(*chainPath, g_public);
    if (!tail->ok) {
        ZV_TRACE(ZV_TRACE_ERROR, "evidence: the chain on %s cannot be opened\n", root.c_str());
        return false;
    }
    bool whole = tail->torn.find('\n') != std::string::npos;
    if (foreign)
        *foreign = whole;
    if (whole) {
        ZV_TRACE(ZV_TRACE_ERROR, "evidence: entries not signed by this camera cut from the chain on %s\n",
            root.c_str());
    } else if (!tail->torn.empty()) {
        std::string op;
        std::string name = evidence::TornName(tail->torn, &op);
        ZV_TRACE(ZV_TRACE_ERROR, "evidence: half-written entry cut from the chain (%s)\n",
            name.empty() ? "name lost" : name.c_str());
        bool exists = !name.empty() && stat((cardHost + "/" + name).c_str(), &info) == 0;
        if (!name.empty() && name != except && exists == (op == "add"))
            Append(*chainPath, tail, op == "del", cardHost, name);
    }
    PublishOnCard(cardHost);
    return true;
}

bool Handle(const Job& job)
{
    if (!LoadKey())
        return false;
    std::string cardHost = BoardPath(job.root);
    if (job.work == Work::Repaired && g_caughtUp.erase(cardHost + "/" + job.name)) {
        unlink(NotePath(cardHost, job.name).c_str());
        return true;
    }
    if (job.work == Work::Remove && g_removalCaughtUp.erase(cardHost + "/" + job.name)) {
        unlink(NotePath(cardHost, job.name, kChainRemovingFolder).c_str());
        return true;
    }
    std::string chainPath;
    evidence::ChainTail tail;
    if (!OpenChain(job.root, job.name, &chainPath, &tail))
        return false;
    if (!Append(chainPath, &tail, job.work == Work::Remove, cardHost, job.name))
        return false;
    if (job.work == Work::Repaired)
        unlink(NotePath(cardHost, job.name).c_str());
    if (job.work == Work::Remove)
        unlink(NotePath(cardHost, job.name, kChainRemovingFolder).c_str());
    return true;
}

// The removals a cut took (fileman_chain.h): a recycler's note whose file
// is gone gets the removal entry the chain lacks; a note whose file is
// still there waits for the recycler to remove that file again.
bool CatchUpRemovals(const std::string& chainPath, evidence::ChainTail* tail, const std::string& cardHost,
    const std::map<std::string, std::string>& removals)
{
    std::map<std::string, std::string> lastOp;  // read only when a note needs it
    bool read = false;
    bool good = true;
    for (const auto& note : removals) {
        const std::string& name = note.second;
        struct stat info {};
        if (stat((cardHost + "/" + name).c_str(), &info) == 0)
            continue;
        if (!read) {
            for (const evidence::ChainEntry& entry : evidence::ChainEntries(chainPath, nullptr, 0))
                lastOp[entry.name] = entry.op;
            read = true;
        }
        if (lastOp[name] != "del") {
            if (!Append(chainPath, tail, true, cardHost, name)) {
                good = false;
                continue;
            }
            ZV_TRACE(ZV_TRACE_INFO, "evidence: (%s) was removed without its entry before a power cut, added\n",
                name.c_str());
            lastOp[name] = "del";
            // The recycler of this start may have removed it meanwhile.
            g_removalCaughtUp.insert(cardHost + "/" + name);
        }
        unlink(note.first.c_str());
    }
    return good;
}

// The catch-up after a start (fileman_chain.h): entries for the completed
// recordings a power cut left without one. Returns false when something
// could not be written.
bool CatchUp(const Job& job)
{
    const std::string& thisRun = job.name;
    std::string cardHost = BoardPath(job.root);
    std::string chainPath = cardHost + "/" + evidence::kChainName;
    std::string since;
    if (ReadText(cardHost + "/" + kChainSinceName, &since))
        since = evidence::NameStamp(since.substr(0, since.find('\n')));
    std::map<std::string, std::string> notes = Notes(cardHost, kChainRepairingFolder);
    std::map<std::string, std::string> removals = Notes(cardHost, kChainRemovingFolder);
    struct stat info {};
    if (stat(chainPath.c_str(), &info) != 0 && since.empty() && notes.empty() && removals.empty())
        return true;  // a card the chain never began on: nothing to go by
    if (!LoadKey())
        return false;
    evidence::ChainTail tail;
    bool foreign = false;
    if (!OpenChain(job.root, "", &chainPath, &tail, &foreign))
        return false;
    if (foreign && tail.nextSeq == 0) {
        // Nothing at the chain's end was this camera's (another camera's
        // card): it was put aside, and so is the beginning it noted.
        since = thisRun;
        WriteFileAtomically(cardHost + "/" + kChainSinceName, since + "\n", 0644);
    }
    // The newest recording the chain holds, from its end.
    std::set<std::string> named;
    std::string newest;
    for (const evidence::ChainEntry& entry : evidence::ChainEntries(chainPath, g_public, evidence::kTailSize)) {
        named.insert(entry.name);
        std::string stamp = evidence::NameStamp(entry.name);
        if (entry.op == "add" && stamp > newest)
            newest = stamp;
    }
    // The window a cut can have left unchained (see the header); its end
    // keeps a file dated far ahead (a card put back with a file added, the
    // clock moved forward to it at the start) out.
    std::string from = newest.empty() ? since : std::max(since, evidence::StampPlus(newest, -kChainCatchUpWindowSeconds));
    std::string to = std::min(thisRun, evidence::StampPlus(newest.empty() ? since : newest, kChainCatchUpWindowSeconds));
    std::set<std::string> noted;
    for (const auto& note : notes)
        noted.insert(note.second);
    std::vector<std::string> missing;
    for (const std::string& name : evidence::CardRecordings(cardHost)) {
        if (evidence::IsTemporaryName(name) || named.count(name))
            continue;
        std::string stamp = evidence::NameStamp(name);
        bool recent = !from.empty() && !stamp.empty() && stamp >= from && stamp < to;
        if (recent || noted.count(name))
            missing.push_back(name);
    }
    if (!missing.empty()) {
        // Rare (after a cut): make sure against the whole chain that the
        // chain names none of them, whoever signed the entry; a file it
        // names, even removed, is never signed again.
        std::set<std::string> all;
        for (const evidence::ChainEntry& entry : evidence::ChainEntries(chainPath, nullptr, 0))
            all.insert(entry.name);
        missing.erase(std::remove_if(missing.begin(), missing.end(), [&](const std::string& name) { return all.count(name) > 0; }),
            missing.end());
        named.insert(all.begin(), all.end());
    }
    bool good = true;
    for (const std::string& name : missing) {
        if (Append(chainPath, &tail, false, cardHost, name)) {
            ZV_TRACE(ZV_TRACE_INFO, "evidence: (%s) had no entry after a power cut, added\n", name.c_str());
            named.insert(name);
            // The repair of this start may have completed it meanwhile
            // (its note written after the notes were read).
            g_caughtUp.insert(cardHost + "/" + name);
        } else {
            good = false;
        }
    }
    // A note whose file has its entry is done with; one whose file is not
    // there (still ".tmp", or gone) stays for the repair that writes it again.
    for (const auto& note : notes)
        if (named.count(note.second))
            unlink(note.first.c_str());
    return CatchUpRemovals(chainPath, &tail, cardHost, removals) && good;
}

// Runs the queue's first job, with `hold` locked around it; false when
// the queue is empty. A job the stop made the worker abandon goes back to
// the front, for the stop to write.
bool RunNext(std::unique_lock<std::mutex>& hold)
{
    if (g_jobs.empty())
        return false;
    Job job = std::move(g_jobs.front());
    g_jobs.pop_front();
    g_busy = true;
    hold.unlock();
    bool written = job.work == Work::CatchUp ? CatchUp(job) : Handle(job);
    bool abandoned = !written && g_abandon.load();
    hold.lock();
    g_busy = false;
    if (abandoned)
        g_jobs.push_front(std::move(job));
    else
        ++(written ? g_written : g_dropped);
    g_wake.notify_all();
    return true;
}

void WorkerBody()
{
    // Hashing waits for the recording: the lowest priority of the process.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19);
    std::unique_lock<std::mutex> hold(g_lock);
    for (;;) {
        g_wake.wait(hold, [] { return !g_jobs.empty() || g_handover; });
        if (g_handover)
            break;  // the stop writes the rest
        RunNext(hold);
    }
    g_wake.notify_all();
}

// The local time now as a recording name's stamp.
std::string NowStamp()
{
    time_t now = board_time();
    std::tm local {};
    localtime_r(&now, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d_%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
        local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

void Push(Job job)
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_running) {
        // A worker that left its loop writes nothing more, and the stop
        // that made it leave has joined it and written the queue: a new
        // one begins. While a stop writes, the stop takes the job.
        g_running = true;
        g_worker = new std::thread(WorkerBody);
    }
    g_jobs.push_back(std::move(job));
    g_wake.notify_all();
}

void Queue(const char* root, const char* path, Work work)
{
    std::string name = Relative(root, path);
    if (!evidence::ChainNameValid(name))
        return;
    Push({work, root, name});
}

}  // namespace

void FileManChainCompleted(const char* root, const char* path)
{
    Queue(root, path, Work::Add);
}

void FileManChainRemoved(const char* root, const char* path)
{
    Queue(root, path, Work::Remove);
}

void FileManChainRepaired(const char* root, const char* path)
{
    Queue(root, path, Work::Repaired);
}

void FileManChainCatchUp(const char* root)
{
    if (!root)
        return;
    std::string now = NowStamp();
    std::string cardHost = BoardPath(root);
    struct stat info {};
    std::string since = cardHost + "/" + kChainSinceName;
    if (stat((cardHost + "/" + evidence::kChainName).c_str(), &info) != 0 && stat(since.c_str(), &info) != 0) {
        // Before any entry can be queued: what this camera records on the
        // card from now on is its own, even if a cut takes the entries.
        mkdir((cardHost + "/" + evidence::kChainFolder).c_str(), 0775);
        if (!WriteFileAtomically(since, now + "\n", 0644))
            ZV_TRACE(ZV_TRACE_ERROR, "evidence: cannot note the chain's beginning on %s\n", root);
    }
    Push({Work::CatchUp, root, now});
}

void FileManChainRepairing(const char* root, const char* path)
{
    WriteNote(root, path, kChainRepairingFolder, "repair");
}

void FileManChainRemoving(const char* root, const char* path)
{
    WriteNote(root, path, kChainRemovingFolder, "removal");
}

void FileManChainNotRemoved(const char* root, const char* path)
{
    std::string name = Relative(root, path);
    if (evidence::ChainNameValid(name))
        unlink(NotePath(BoardPath(root), name, kChainRemovingFolder).c_str());
}

void FileManChainStop()
{
    std::unique_lock<std::mutex> hold(g_lock);
    std::thread* worker = g_worker;
    g_worker = nullptr;
    if (!worker)
        return;
    // The worker leaves at once (giving up a hash under way); this thread
    // then writes the queue at its own priority, hooks called until it is
    // empty included: one writer at a time.
    g_handover = true;
    g_abandon = true;
    g_wake.notify_all();
    hold.unlock();
    worker->join();
    delete worker;
    hold.lock();
    g_abandon = false;
    g_handover = false;
    while (RunNext(hold)) {
    }
    g_running = false;
    g_wake.notify_all();
}

void FileManChainSetBeforeHash(void (*hook)(const std::atomic<bool>& abandon))
{
    g_beforeHash = hook;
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
