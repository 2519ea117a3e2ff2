// The evidence chain: a signed hash chain of the recordings on the card, so
// that a copy of the card can prove that no recording was altered, removed
// or slipped in after the camera finished it. The recorder appends (one
// entry per completed or recycled file); `zvexport --verify` checks.
//
// The chain is the text file "evidence/chain.txt" under the card's root, one
// entry a line, fields separated by one space:
//
//   ZVC1 <seq> <op> <size> <file-sha256> <prev> <name> <signature>
//
//   seq        0, 1, 2 ... (decimal)
//   op         "add": the camera completed the file; "del": its recycler
//              removed it (size 0 and a hash of 64 zeros)
//   size       the file's length in bytes (decimal)
//   file-sha256  64 lower-case hexadecimal digits
//   prev       the entry hash of the entry before (64 zeros for entry 0)
//   name       the file's path relative to the card's root
//   signature  128 hexadecimal digits: Ed25519 detached signature of the
//              signed text, with the camera's key
//
// The signed text is the line up to the space before the signature; the
// entry hash is the SHA-256 of the signed text. recorder/storage/README.md
// describes the rules around it.
//
// Thread contract: plain functions over their arguments; ChainAppend must be
// called by one thread at a time per chain file (the recorder's chain
// worker).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace evidence {

constexpr const char* kChainFolder = "evidence";        // under the card root
constexpr const char* kChainName = "evidence/chain.txt";
constexpr const char* kCardKeyName = "evidence/camera.pub";
constexpr std::size_t kPublicKeySize = 32;
constexpr std::size_t kSecretKeySize = 64;
// How much of the chain's end is read to find its last entry.
constexpr std::size_t kTailSize = 64 * 1024;

struct ChainEntry {
    long long seq = 0;
    std::string op;            // "add" or "del"
    std::uint64_t size = 0;
    std::string fileHash;      // 64 hex digits
    std::string prev;          // 64 hex digits
    std::string name;
    std::string signature;     // 128 hex digits

    std::string signedText() const;
    std::string entryHash() const;  // hex SHA-256 of signedText()
};

// Hex SHA-256 of a host file, streamed; false when it cannot be read, or
// when `abandon` is given and turns true (looked at between blocks).
bool HashFile(const std::string& hostPath, std::string* hexHash, std::uint64_t* size,
    const std::atomic<bool>* abandon = nullptr);
std::string HashText(const std::string& text);
std::string ZeroHash();

// One line (without its line end) into an entry: false when a field is
// missing or malformed. The signature is not checked here.
bool ParseEntry(const std::string& line, ChainEntry* entry);
bool EntrySignatureValid(const ChainEntry& entry, const unsigned char publicKey[kPublicKeySize]);
// A name the chain may hold: relative, no "..", no spaces or control bytes.
bool ChainNameValid(const std::string& name);

// Reads a key file of hex digits (spaces and line ends allowed).
bool ReadHexKey(const std::string& text, unsigned char* key, std::size_t size);
std::string ToHex(const unsigned char* bytes, std::size_t size);

// What opening the chain for an append found at its end.
struct ChainTail {
    bool ok = false;            // the file can be appended to
    long long nextSeq = 0;
    std::string lastHash;       // entry hash of the last good entry (zeros when none)
    std::uint64_t goodSize = 0; // bytes up to the end of the last good entry
    std::string torn;           // text cut away after it (a half-written entry), if any
};

// Reads the end of the chain at `hostPath` (missing: an empty chain) and
// cuts away whatever follows the last complete entry signed with
// `publicKey` (a half-written entry left by a power cut, or the zeros a
// FAT file system can leave), reporting it in `torn`. When the end holds no
// valid entry at all, the file is moved aside to "<path>.damaged-<n>" and a
// new chain begins.
ChainTail ChainOpen(const std::string& hostPath, const unsigned char publicKey[kPublicKeySize]);

// Appends one entry after `tail` and syncs it: the file first, then its
// folder when the file was created. Updates `tail` on success.
bool ChainAppend(const std::string& hostPath, ChainTail* tail, const std::string& op, const std::string& name,
    std::uint64_t size, const std::string& fileHash, const unsigned char secretKey[kSecretKeySize]);

// The name field of a half-written "add" or "del" entry when it arrived
// whole (it is followed by a space), else "".
std::string TornName(const std::string& torn, std::string* op);

// The entries among the last `lastBytes` of the chain (0: all of it), in
// order. With `publicKey` only the entries signed with it; without, every
// entry that reads as one (the caller only asks which names the chain
// mentions). A missing chain has none.
std::vector<ChainEntry> ChainEntries(const std::string& hostPath, const unsigned char* publicKey,
    std::uint64_t lastBytes);

// ---- recording names ----

// The time stamp a recording's base name begins with, "YYYYMMDD_HHMMSS"
// (the local time it was opened), or "" when it has none. Stamps of one
// clock compare as text.
std::string NameStamp(const std::string& name);
// `stamp` moved by `seconds`; "" when `stamp` is not one.
std::string StampPlus(const std::string& stamp, long long seconds);
// A ".tmp" name: a recording the camera has not finished.
bool IsTemporaryName(const std::string& name);
// Every recording under the chain's folders of the card at host folder
// `card`, as names relative to it (".tmp" ones included).
std::set<std::string> CardRecordings(const std::string& card);

// ---- verification ----

struct VerifyResult {
    std::vector<std::string> problems;  // "altered: NAME", "removed: NAME", ...
    std::vector<std::string> notes;     // not tampering: files still being written
    int entries = 0;
    int filesOk = 0;
    int recycled = 0;
    bool clean() const { return problems.empty(); }
};

// The card folders whose recordings the chain covers.
const std::vector<std::string>& ChainFolders();

// Checks a card (or a copy of one) at host folder `card` against its
// chain with the camera's public key.
VerifyResult VerifyCard(const std::string& card, const unsigned char publicKey[kPublicKeySize]);

}  // namespace evidence
