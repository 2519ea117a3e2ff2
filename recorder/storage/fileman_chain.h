// The recorder's side of the evidence chain (evidence_chain.h): every
// recording the camera completes (or repairs after a power cut) gets a
// signed entry with its SHA-256, every file the recycler removes a removal
// entry. Hashing and signing run on one worker thread, never on the
// engine's threads; entries are written in the order the hooks were called.
//
// The camera's key: "/mnt/userdata/evidence.key" (the Ed25519 secret key,
// hex, mode 0600), made on first use, never copied anywhere and never
// traced. Its public half goes to "/mnt/userdata/evidence.pub" and, for
// convenience, to "evidence/camera.pub" on the card.
//
// Thread contract: the hooks may be called from any thread and only queue
// work; FileManChainStop and FileManChainIdle from the main thread or a
// test.
#pragma once

constexpr const char* kEvidenceKeyPath = "/mnt/userdata/evidence.key";
constexpr const char* kEvidencePublicPath = "/mnt/userdata/evidence.pub";

// A recording at board path `path` was completed: hash it and append an
// "add" entry to the chain of the card at board folder `root`.
void FileManChainCompleted(const char* root, const char* path);
// The recycler removed the recording at `path`: append a "del" entry.
void FileManChainRemoved(const char* root, const char* path);
// Writes what is queued, then ends the worker (the next hook starts it).
void FileManChainStop();
// Waits until the queue is empty and the worker idle (tests, benchmarks);
// false after `timeoutMs`.
bool FileManChainIdle(int timeoutMs);
// Entries written and jobs dropped (the file or the card was gone) since
// the start of the process.
long FileManChainWritten();
long FileManChainDropped();
