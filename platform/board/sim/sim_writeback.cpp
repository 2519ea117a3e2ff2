#include "sim_writeback.h"

#include "board_root.h"
#include "sim_card.h"
#include "sim_state.h"
#include "sim_state_block.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {

constexpr long long kNeverSeen = -(1LL << 62);

// Every regular file of the card with its key and length.
void ForEachCardFile(const std::function<void(const std::string&, const struct stat&)>& visit)
{
    std::error_code error;
    fs::recursive_directory_iterator it(SimCardFolder(), fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        struct stat info;
        // A file with a second name is not the card's alone (a FAT card has
        // no hard links): a cut must never reach a file outside the root.
        if (lstat(it->path().c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1)
            visit(it->path().string(), info);
    }
}

}  // namespace

void SimRecordSynced(int fd)
{
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return;
    long long now = SimMonotonicMs();
    SimLock hold;
    SimStateBlock& b = SimBlock();
    SimStateBlock::Synced* slot = &b.synced[0];
    for (auto& entry : b.synced) {
        if (entry.device == info.st_dev && entry.inode == info.st_ino) {
            slot = &entry;
            break;
        }
        if (entry.ms < slot->ms)
            slot = &entry;  // the oldest gives way
    }
    *slot = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
        static_cast<std::uint64_t>(info.st_size), now};
}

void SimRecordSyncAll()
{
    SimBlock().syncAllMs = SimMonotonicMs();
}

long long SimCardWriteBack::expireMs()
{
    std::ifstream in(BoardPath("/proc/sys/vm/dirty_expire_centisecs"));
    long long centiseconds = 3000;
    if (!(in >> centiseconds) || centiseconds < 0)
        centiseconds = 3000;
    return centiseconds * 10;
}

void SimCardWriteBack::observe(long long nowMs)
{
    long long keepFrom = nowMs - expireMs();
    std::map<Key, History> seen;
    ForEachCardFile([&](const std::string&, const struct stat& info) {
        Key key {info.st_dev, info.st_ino};
        auto found = m_files.find(key);
        History history;
        if (found != m_files.end()) {
            history = std::move(found->second);
        } else if (m_lastLookMs < 0) {
            // There before the first look: written in the past.
            history.firstSeenMs = kNeverSeen;
            history.lengths.push_back({kNeverSeen, static_cast<std::uint64_t>(info.st_size)});
        } else {
            // Made since the last look, when it was not there.
            history.firstSeenMs = m_lastLookMs;
            history.lengths.push_back({m_lastLookMs, 0});
        }
        if (history.lengths.back().second != static_cast<std::uint64_t>(info.st_size))
            history.lengths.push_back({nowMs, static_cast<std::uint64_t>(info.st_size)});
        // Only the newest length from before the expiry time still matters.
        auto old = std::find_if(history.lengths.begin(), history.lengths.end(),
            [keepFrom](const std::pair<long long, std::uint64_t>& length) { return length.first > keepFrom; });
        if (old - history.lengths.begin() > 1)
            history.lengths.erase(history.lengths.begin(), old - 1);
        seen[key] = std::move(history);
    });
    m_files = std::move(seen);
    m_lastLookMs = nowMs;
}

std::vector<SimCardWriteBack::Loss> SimCardWriteBack::cut(long long nowMs)
{
    long long writtenBack = nowMs - expireMs();
    long long syncAll = SimBlock().syncAllMs;
    std::vector<SimStateBlock::Synced> synced;
    {
        SimLock hold;
        synced.assign(std::begin(SimBlock().synced), std::end(SimBlock().synced));
    }
    std::vector<Loss> losses;
    ForEachCardFile([&](const std::string& path, const struct stat& info) {
        Key key {info.st_dev, info.st_ino};
        auto found = m_files.find(key);
        long long firstSeen = found == m_files.end() ? (m_lastLookMs < 0 ? kNeverSeen : m_lastLookMs) : found->second.firstSeenMs;
        std::uint64_t kept = 0;
        if (found != m_files.end()) {
            for (const auto& [ms, length] : found->second.lengths) {
                if (ms <= writtenBack || ms <= syncAll)
                    kept = length;
            }
        } else if (m_lastLookMs < 0) {
            kept = static_cast<std::uint64_t>(info.st_size);  // never looked at: nothing known to lose
        }
        for (const auto& entry : synced) {
            // A flush of this inode since the file was made (an inode
            // number may have served a removed file before).
            if (entry.device == key.first && entry.inode == key.second && entry.ms >= firstSeen)
                kept = std::max(kept, entry.size);
        }
        std::uint64_t length = static_cast<std::uint64_t>(info.st_size);
        if (kept < length && ::truncate(path.c_str(), static_cast<off_t>(kept)) == 0)
            losses.push_back({path, kept, length - kept});
    });
    reset();
    return losses;
}

void SimCardWriteBack::reset()
{
    m_files.clear();
    m_lastLookMs = -1;
    SimLock hold;
    for (auto& entry : SimBlock().synced)
        entry = {};
    SimBlock().syncAllMs = 0;
}
