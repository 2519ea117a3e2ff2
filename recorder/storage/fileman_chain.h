// The recorder's side of the evidence chain (evidence_chain.h): every
// recording the camera completes (or repairs after a power cut) gets a
// signed entry with its SHA-256, every file the recycler removes a removal
// entry. Hashing and signing run on one worker thread, never on the
// engine's threads; entries are written in the order the hooks were called,
// each synced before the next is begun.
//
// What a power cut can take: the entries still queued (the worker runs at
// the lowest priority), an entry written but not yet synced, and the entry
// of a file the start-up repair had just completed. So at every storage
// start the worker first catches up: a completed recording on the card
// that the chain does not name at all gets its entry when
//   - it is dated within kChainCatchUpWindowSeconds of the chain's newest
//     recording (before it: a longer recording completed after it; after
//     it: the completions the worker had not reached), or, on a card whose
//     chain had not begun, within that window after the moment the camera
//     first started on it ("evidence/since"); and before this start; or
//   - the repair left its note "evidence/repairing/<file>" before
//     completing it (a repair may complete a file of any age).
// And a recording the recycler removed gets its removal entry when the
// recycler's note "evidence/removing/<file>" (left, synced, before the
// delete) names it, the file is gone and the chain has no removal entry
// for it. A note whose file is still there (the cut came before the
// delete) stays until the recycler removes that file again.
// Anything else without an entry (older files, files of another camera or
// a PC) is never signed: it verifies as inserted.
//
// The camera's key: "/mnt/userdata/evidence.key" (the Ed25519 secret key,
// hex, mode 0600), made on first use, never copied anywhere and never
// traced. Its public half goes to "/mnt/userdata/evidence.pub" and, for
// convenience, to "evidence/camera.pub" on the card.
//
// Thread contract: the hooks may be called from any thread and only queue
// work (FileManChainCatchUp, FileManChainRepairing and
// FileManChainRemoving also write their small notes). FileManChainStop
// takes the queue over from the worker (which leaves at once, giving up a
// hash under way) and writes it on the calling thread, at its priority: at
// the lowest priority on a loaded board the worker would hold the
// power-down for seconds. A hook called meanwhile is written by the stop,
// never by a second writer. FileManChainStop and FileManChainIdle from the
// main thread or a test.
#pragma once

#include <atomic>

constexpr const char* kEvidenceKeyPath = "/mnt/userdata/evidence.key";
constexpr const char* kEvidencePublicPath = "/mnt/userdata/evidence.pub";
// Under the card's root: when the chain began on this card, and the notes
// of repairs under way.
constexpr const char* kChainSinceName = "evidence/since";
constexpr const char* kChainRepairingFolder = "evidence/repairing";
constexpr const char* kChainRemovingFolder = "evidence/removing";
// How far from the chain's newest recording one whose entry a cut took
// may be dated: longer than any recording stays open, and than the worker
// lags behind the completions.
constexpr long long kChainCatchUpWindowSeconds = 30 * 60;

// A recording at board path `path` was completed: hash it and append an
// "add" entry to the chain of the card at board folder `root`.
void FileManChainCompleted(const char* root, const char* path);
// The recycler is about to remove the recording at `path`: leaves its
// note, synced, before the delete (the caller's thread: the recycler,
// outside the lists' lock).
void FileManChainRemoving(const char* root, const char* path);
// The recycler found the recording at `path` gone before its delete: its
// note goes (the camera did not remove it, so it gets no "del" entry).
void FileManChainNotRemoved(const char* root, const char* path);
// The recycler removed the recording at `path`: append a "del" entry; the
// note goes once it is written.
void FileManChainRemoved(const char* root, const char* path);
// The storage started on the card at `root`: queues the catch-up (above)
// ahead of this start's entries. On a card without a chain it first notes,
// synced, when the camera began on it (a small write, on the caller's
// thread).
void FileManChainCatchUp(const char* root);
// The repair is about to complete the recording whose final name is
// `path`: leaves its note, synced, before the rename (the caller's
// thread: the repair task).
void FileManChainRepairing(const char* root, const char* path);
// The repair completed `path`: like FileManChainCompleted; the note goes
// once the entry is written.
void FileManChainRepaired(const char* root, const char* path);
// Ends the worker and writes what is queued on the calling thread (the
// next hook starts a worker again).
void FileManChainStop();
// Tests: called on the writing thread before each file is hashed, with
// the flag that tells the worker to give the hash up.
void FileManChainSetBeforeHash(void (*hook)(const std::atomic<bool>& abandon));
// Waits until the queue is empty and the worker idle (tests, benchmarks);
// false after `timeoutMs`.
bool FileManChainIdle(int timeoutMs);
// Entries written and jobs dropped (the file or the card was gone) since
// the start of the process.
long FileManChainWritten();
long FileManChainDropped();
