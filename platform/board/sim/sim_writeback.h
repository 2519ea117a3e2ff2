// What a power cut does to the simulated card. On a board the card sits
// behind the kernel's page cache: data written but neither flushed (fsync,
// fdatasync, sync) nor old enough to have been written back is lost when
// the power goes. The card is mounted with "dirsync", so creating, renaming
// and removing files reach the card at once; only file lengths are at risk.
//
// The model keeps, per file of the card, the lengths it had over the last
// moments (looked at by the simulator a few times a second) and the length
// it had when last flushed. At a cut each file keeps the larger of its
// flushed length and the length it had `dirty_expire_centisecs` ago (the
// board's "/proc/sys/vm" setting, 30 s when never written); the rest is
// cut off. Data rewritten inside that length is kept as written (the model
// keeps lengths, not pages), and memory pressure (dirty_ratio) is not
// modelled: the model errs towards losing more, never less.
//
// Thread contract: SimRecordSynced/SimRecordSyncAll from any thread of any
// board process (under the board state's lock); a SimCardWriteBack belongs
// to one thread of the simulator.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Records that `fd` (a file on the card) was flushed at its current length.
void SimRecordSynced(int fd);
// Records a sync of everything.
void SimRecordSyncAll();

class SimCardWriteBack {
public:
    // Notes the length of every file on the card at `nowMs` (CLOCK_MONOTONIC
    // milliseconds, as SimMonotonicMs()).
    void observe(long long nowMs);

    struct Loss {
        std::string path;  // host path
        std::uint64_t kept = 0;
        std::uint64_t lost = 0;
    };
    // The power goes at `nowMs`: cuts every file of the card back to what
    // reached the card, and returns what was lost. The model starts afresh.
    std::vector<Loss> cut(long long nowMs);
    // A clean shutdown: everything was written; the model starts afresh.
    void reset();

    // Milliseconds after which written data is on the card without a flush.
    static long long expireMs();

private:
    struct History {
        long long firstSeenMs = 0;
        std::vector<std::pair<long long, std::uint64_t>> lengths;  // (ms, length), oldest first
    };
    using Key = std::pair<std::uint64_t, std::uint64_t>;  // device, inode: renames keep it

    std::map<Key, History> m_files;
    long long m_lastLookMs = -1;
};
