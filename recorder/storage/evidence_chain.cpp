// The evidence chain's format, appending and verification (evidence_chain.h).
#include "evidence_chain.h"

#include <dirent.h>
#include <fcntl.h>
#include <regex.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <set>
#include <sstream>

namespace evidence {

namespace {

// This is the first field of every entry line. ParseEntry and TornName reject lines that do not
// start with it.
const char* const kMagic = "ZVC1";
// The recording names of the card (the storage manager's grammar).
const char* const kRecordingPattern = "^[0-9]{8}+_[0-9]{6}+_[A-Z]{1}[0-9]{1}.[A-Z]{2}[A-Z0-9]{1}$";
const char* const kFolderPattern = "^[0-9]{8}+_[0-9]{6}$";

bool IsHex(const std::string& text, std::size_t length)
{
    // Only lowercase digits count, which is what ToHex produces. A mixed-case hash fails the
    // check.
    if (text.size() != length)
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool Digits(const std::string& text)
{
    // At most 18 digits keeps stoll and stoull from overflowing: the largest such value is just
    // under 10^18, well below 2^63.
    return !text.empty() && text.size() <= 18 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One compiled expression per pattern for the process (a card holds
// thousands of names); regexec may share it between threads.
struct Pattern {
    // When compilation fails, good stays false and every name is rejected.
    explicit Pattern(const char* text) { good = regcomp(&expression, text, REG_EXTENDED | REG_ICASE | REG_NOSUB) == 0; }
    regex_t expression;
    bool good;
};

bool IsRecordingName(const std::string& name)
{
    // The static is initialised once, and C++ makes that thread-safe, so the first caller compiles
    // the pattern for all threads.
    static const Pattern compiled(kRecordingPattern);
    return compiled.good && regexec(&compiled.expression, name.c_str(), 0, nullptr, 0) == 0;
}

bool IsFolderName(const std::string& name)
{
    static const Pattern compiled(kFolderPattern);
    return compiled.good && regexec(&compiled.expression, name.c_str(), 0, nullptr, 0) == 0;
}

bool ReadRange(int fd, std::uint64_t offset, std::size_t size, std::string* out)
{
    out->assign(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        // Each pread continues at offset plus done, so a short read resumes where it stopped. End
        // of file before size bytes gives false.
        ssize_t got = pread(fd, &(*out)[done], size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

void SyncFolderOf(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    // "a/b" gives "a", "/x" gives "/", and a name with no slash gives ".". The folder is synced so
    // that a new or renamed entry survives a power cut.
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash ? slash : 1);
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

}  // namespace

bool IsTemporaryName(const std::string& name)
{
    // The match is case-insensitive, and ".tmp" on its own, with nothing before it, does not
    // count.
    return name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".tmp") == 0;
}

std::string ToHex(const unsigned char* bytes, std::size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// Upper- and lowercase digits are accepted, and newlines, carriage returns and spaces are skipped.
// Any other character, or a digit count other than twice size, gives false.
bool ReadHexKey(const std::string& text, unsigned char* key, std::size_t size)
{
    std::string digits;
    for (char c : text) {
        if (HexValue(c) >= 0)
            digits += c;
        else if (c != '\n' && c != '\r' && c != ' ')
            return false;
    }
    if (digits.size() != size * 2)
        return false;
    for (std::size_t i = 0; i < size; ++i)
        key[i] = static_cast<unsigned char>(HexValue(digits[2 * i]) << 4 | HexValue(digits[2 * i + 1]));
    return true;
}

std::string ZeroHash()
{
    // The prev field of the first entry of a chain.
    return std::string(64, '0');
}

std::string HashText(const std::string& text)
{
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return ToHex(digest, sizeof digest);
}

bool HashFile(const std::string& hostPath, std::string* hexHash, std::uint64_t* size,
    const std::atomic<bool>* abandon)
{
    // Returns false, with no output, when libsodium cannot initialise, when the file cannot be
    // opened, when a read fails or when abandon is set.
    if (sodium_init() < 0)
        return false;
    int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    std::vector<unsigned char> buffer(256 * 1024);
    std::uint64_t total = 0;
    bool good = true;
    for (;;) {
        // The flag is checked before each 256 KiB read, so an abandon takes effect within one
        // buffer.
        if (abandon && abandon->load()) {
            good = false;
            break;
        }
        ssize_t got = read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            good = false;
            break;
        }
        if (got == 0)
            break;
        crypto_hash_sha256_update(&state, buffer.data(), static_cast<unsigned long long>(got));
        total += static_cast<std::uint64_t>(got);
    }
    // The recording is not read again on the board: keep the page cache
    // for the files being written.
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
    if (!good)
        return false;
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    *hexHash = ToHex(digest, sizeof digest);
    *size = total;
    return true;
}

bool ChainNameValid(const std::string& name)
{
    // For example, "a/../b", "a//b", "/a" and "a/" are rejected, while "NORMAL/x" passes.
    if (name.empty() || name[0] == '/' || name.size() > 255)
        return false;
    for (unsigned char c : name)
        if (c <= ' ' || c == 0x7F || c == '\\')
            return false;
    std::stringstream parts(name);
    std::string part;
    while (std::getline(parts, part, '/'))
        if (part.empty() || part == "." || part == "..")
            return false;
    // getline yields no empty last part for a trailing slash, so that case needs its own check.
    return name.back() != '/';
}

std::string ChainEntry::signedText() const
{
    // This is every field except the signature, in line order. It is both the text that is signed
    // and the text that entryHash digests.
    return std::string(kMagic) + " " + std::to_string(seq) + " " + op + " " + std::to_string(size) + " " + fileHash
        + " " + prev + " " + name;
}

std::string ChainEntry::entryHash() const
{
    // The next entry's prev must equal this SHA-256 of the signed text, which is how each entry is
    // linked to the one before it.
    return HashText(signedText());
}

bool ParseEntry(const std::string& line, ChainEntry* entry)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    // The split runs on every space, including a trailing one, so a doubled or trailing space
    // makes an empty field and the count or the field checks fail.
    while (start <= line.size()) {
        std::size_t space = line.find(' ', start);
        if (space == std::string::npos)
            space = line.size();
        fields.push_back(line.substr(start, space - start));
        start = space + 1;
    }
    if (fields.size() != 8 || fields[0] != kMagic || !Digits(fields[1]) || !Digits(fields[3]))
        return false;
    if (fields[2] != "add" && fields[2] != "del")
        return false;
    // The signature field must be 128 hex digits, the 64 bytes of a detached crypto_sign
    // signature.
    if (!IsHex(fields[4], 64) || !IsHex(fields[5], 64) || !IsHex(fields[7], 128) || !ChainNameValid(fields[6]))
        return false;
    entry->seq = std::stoll(fields[1]);
    entry->op = fields[2];
    entry->size = std::stoull(fields[3]);
    entry->fileHash = fields[4];
    entry->prev = fields[5];
    entry->name = fields[6];
    entry->signature = fields[7];
    return true;
}

bool EntrySignatureValid(const ChainEntry& entry, const unsigned char publicKey[kPublicKeySize])
{
    if (sodium_init() < 0)
        return false;
    unsigned char signature[crypto_sign_BYTES];
    if (!ReadHexKey(entry.signature, signature, sizeof signature))
        return false;
    std::string text = entry.signedText();
    return crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char*>(text.data()), text.size(),
               publicKey)
        == 0;
}

// Finds the last entry this key signed and trims off everything after it. From there, ChainAppend
// can continue the sequence and the link.
ChainTail ChainOpen(const std::string& hostPath, const unsigned char publicKey[kPublicKeySize])
{
    ChainTail tail;
    tail.lastHash = ZeroHash();
    int fd = open(hostPath.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        // A missing chain is usable, and the next append starts with ZeroHash. Any other open
        // error leaves ok false.
        tail.ok = errno == ENOENT;  // no chain yet: the first append makes it
        return tail;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        close(fd);
        return tail;
    }
    std::uint64_t fileSize = static_cast<std::uint64_t>(info.st_size);
    std::uint64_t from = fileSize > kTailSize ? fileSize - kTailSize : 0;
    std::string text;
    if (!ReadRange(fd, from, static_cast<std::size_t>(fileSize - from), &text)) {
        close(fd);
        return tail;
    }
    // Walk back over the complete lines until one is an entry signed by
    // this camera; everything after it was never completed.
    std::size_t end = text.size();
    bool found = false;
    while (!found) {
        std::size_t lineEnd = end == 0 ? std::string::npos : text.rfind('\n', end - 1);
        if (lineEnd == std::string::npos)
            break;
        std::size_t lineStart = lineEnd == 0 ? std::string::npos : text.rfind('\n', lineEnd - 1);
        lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
        // The first line of a tail read from the middle may be cut.
        bool whole = lineStart > 0 || from == 0;
        ChainEntry entry;
        if (whole && ParseEntry(text.substr(lineStart, lineEnd - lineStart), &entry)
            && EntrySignatureValid(entry, publicKey)) {
            found = true;
            tail.nextSeq = entry.seq + 1;
            tail.lastHash = entry.entryHash();
            // Right after that line's newline. For example, with from 0 and text "A\nB\ngarbage",
            // where B is valid, goodSize is 4 and torn is "garbage".
            tail.goodSize = from + lineEnd + 1;
            break;
        }
        if (lineStart == 0)
            break;
        end = lineStart;
    }
    if (!found && fileSize > 0) {
        // Nothing at the end is ours: keep the file for the record and
        // begin a new chain beside it.
        close(fd);
        // The first free name from ".damaged-1" up to ".damaged-999" is used. If all are taken or
        // the rename fails, ok stays false.
        for (int n = 1; n < 1000; ++n) {
            std::string aside = hostPath + ".damaged-" + std::to_string(n);
            struct stat taken {};
            if (stat(aside.c_str(), &taken) == 0)
                continue;
            if (rename(hostPath.c_str(), aside.c_str()) != 0)
                return tail;
            SyncFolderOf(hostPath);
            tail.ok = true;
            // The whole tail read goes to torn, so TornName can still look at its first line.
            tail.torn = text;
            return tail;
        }
        return tail;
    }
    if (tail.goodSize < fileSize) {
        tail.torn = text.substr(static_cast<std::size_t>(tail.goodSize - from));
        // The cut-off bytes are removed from the card before ok is set, so the next append lands
        // right after the last good entry.
        if (ftruncate(fd, static_cast<off_t>(tail.goodSize)) != 0 || fsync(fd) != 0) {
            close(fd);
            return tail;
        }
    }
    close(fd);
    tail.ok = true;
    return tail;
}

bool ChainAppend(const std::string& hostPath, ChainTail* tail, const std::string& op, const std::string& name,
    std::uint64_t size, const std::string& fileHash, const unsigned char secretKey[kSecretKeySize])
{
    if (!tail->ok || !ChainNameValid(name) || sodium_init() < 0)
        return false;
    ChainEntry entry;
    entry.seq = tail->nextSeq;
    entry.op = op;
    entry.size = size;
    entry.fileHash = fileHash;
    entry.prev = tail->lastHash;
    entry.name = name;
    std::string text = entry.signedText();
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(text.data()), text.size(),
        secretKey);
    std::string line = text + " " + ToHex(signature, sizeof signature) + "\n";
    struct stat info {};
    // The folder is synced only when this append creates the file.
    bool created = stat(hostPath.c_str(), &info) != 0;
    int fd = open(hostPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // One write at the end the tail reported, then a sync: the entry is on
    // the card before the next one is begun.
    std::size_t done = 0;
    bool good = true;
    while (done < line.size()) {
        // Writing at goodSize overwrites any partial line a failed earlier append left there.
        ssize_t wrote = pwrite(fd, line.data() + done, line.size() - done, static_cast<off_t>(tail->goodSize + done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            good = false;
            break;
        }
        done += static_cast<std::size_t>(wrote);
    }
    good = good && fdatasync(fd) == 0;
    close(fd);
    if (!good)
        return false;
    if (created)
        SyncFolderOf(hostPath);
    // The tail advances only after the data is synced. After a failure it still points at the old
    // end, so the next append reuses that spot.
    tail->nextSeq = entry.seq + 1;
    tail->lastHash = entry.entryHash();
    tail->goodSize += line.size();
    return true;
}

std::string TornName(const std::string& torn, std::string* op)
{
    // "ZVC1 seq op size hash prev NAME " - the name is whole once the space
    // after it was written.
    std::size_t newline = torn.find('\n');
    std::string line = torn.substr(0, newline);
    std::vector<std::string> fields;
    std::size_t start = 0;
    // Seven fields, each followed by a space, are required. For example, "ZVC1 5 add 100 H P
    // NORMAL/x " gives "NORMAL/x", but a line cut inside the name gives "".
    for (int i = 0; i < 7; ++i) {
        std::size_t space = line.find(' ', start);
        if (space == std::string::npos)
            return "";
        fields.push_back(line.substr(start, space - start));
        start = space + 1;
    }
    if (fields[0] != kMagic || (fields[2] != "add" && fields[2] != "del") || !ChainNameValid(fields[6]))
        return "";
    if (op)
        *op = fields[2];
    return fields[6];
}

// Every line that parses, and that passes the signature check when publicKey is not null, becomes
// an entry. Other lines are skipped silently. A lastBytes of 0 reads the whole file.
std::vector<ChainEntry> ChainEntries(const std::string& hostPath, const unsigned char* publicKey,
    std::uint64_t lastBytes)
{
    std::vector<ChainEntry> entries;
    int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return entries;
    struct stat info {};
    std::string text;
    std::uint64_t from = 0;
    if (fstat(fd, &info) == 0) {
        std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
        from = lastBytes && size > lastBytes ? size - lastBytes : 0;
        if (!ReadRange(fd, from, static_cast<std::size_t>(size - from), &text))
            text.clear();
    }
    close(fd);
    std::size_t start = 0;
    if (from > 0) {
        // The first line of a tail read from the middle may be cut.
        std::size_t newline = text.find('\n');
        start = newline == std::string::npos ? text.size() : newline + 1;
    }
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            break;  // never finished: not an entry
        ChainEntry entry;
        if (ParseEntry(text.substr(start, end - start), &entry)
            && (!publicKey || EntrySignatureValid(entry, publicKey)))
            entries.push_back(std::move(entry));
        start = end + 1;
    }
    return entries;
}

std::string NameStamp(const std::string& name)
{
    std::size_t slash = name.rfind('/');
    std::string base = name.substr(slash == std::string::npos ? 0 : slash + 1);
    // Only the base name's first 15 characters are checked: eight digits, '_', six digits.
    if (base.size() < 15 || base[8] != '_')
        return "";
    for (std::size_t i = 0; i < 15; ++i)
        if (i != 8 && (base[i] < '0' || base[i] > '9'))
            return "";
    return base.substr(0, 15);
}

std::string StampPlus(const std::string& stamp, long long seconds)
{
    // Only an exact stamp is accepted. A full recording name gives "".
    if (stamp.size() != 15 || NameStamp(stamp) != stamp)
        return "";
    // Calendar arithmetic only: the stamp is read and written in the same
    // (UTC) terms, so no time zone or summer time enters.
    std::tm fields {};
    fields.tm_year = std::stoi(stamp.substr(0, 4)) - 1900;
    fields.tm_mon = std::stoi(stamp.substr(4, 2)) - 1;
    fields.tm_mday = std::stoi(stamp.substr(6, 2));
    fields.tm_hour = std::stoi(stamp.substr(9, 2));
    fields.tm_min = std::stoi(stamp.substr(11, 2));
    fields.tm_sec = std::stoi(stamp.substr(13, 2));
    // timegm works in UTC. For example, a stamp ending "_235959" plus 1 second comes out on the
    // next day at "_000000".
    long long when = static_cast<long long>(timegm(&fields)) + seconds;
    time_t moved = static_cast<time_t>(when);
    std::tm out {};
    // Results that do not fit time_t, or that fall outside years 0 to 9999, give "".
    if (static_cast<long long>(moved) != when || !gmtime_r(&moved, &out) || out.tm_year + 1900 > 9999
        || out.tm_year + 1900 < 0)
        return "";
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d_%02d%02d%02d", out.tm_year + 1900, out.tm_mon + 1, out.tm_mday,
        out.tm_hour, out.tm_min, out.tm_sec);
    return text;
}

const std::vector<std::string>& ChainFolders()
{
    static const std::vector<std::string> folders {"NORMAL", "EVENT", "PARK", "MANUAL", "EVENT_JPG", "CAPTURE",
        "CAMERA", "BACKUP"};
    return folders;
}

std::set<std::string> CardRecordings(const std::string& card)
{
    std::set<std::string> names;
    // The lambda uses lstat, so a symbolic link to a folder is listed as a non-folder and is never
    // descended.
    auto list = [](const std::string& folder) {
        std::vector<std::pair<std::string, bool>> entries;  // name, is folder
        DIR* dir = opendir(folder.c_str());
        if (!dir)
            return entries;
        while (dirent* e = readdir(dir)) {
            std::string name = e->d_name;
            if (name == "." || name == "..")
                continue;
            struct stat info {};
            if (lstat((folder + "/" + name).c_str(), &info) != 0)
                continue;
            entries.push_back({name, S_ISDIR(info.st_mode)});
        }
        closedir(dir);
        return entries;
    };
    // Recordings are looked for only directly in a kind folder, or in a sub-folder named by the
    // folder pattern. Each is keyed as a card-relative path.
    for (const std::string& kind : ChainFolders()) {
        for (const auto& [name, isFolder] : list(card + "/" + kind)) {
            if (!isFolder) {
                if (IsRecordingName(name))
                    names.insert(kind + "/" + name);
                continue;
            }
            if (!IsFolderName(name))
                continue;
            for (const auto& [file, fileIsFolder] : list(card + "/" + kind + "/" + name))
                if (!fileIsFolder && IsRecordingName(file))
                    names.insert(kind + "/" + name + "/" + file);
        }
    }
    return names;
}

VerifyResult VerifyCard(const std::string& card, const unsigned char publicKey[kPublicKeySize])
{
    VerifyResult result;
    std::string text;
    {
        FILE* file = std::fopen((card + "/" + kChainName).c_str(), "rb");
        if (file) {
            char buffer[65536];
            std::size_t got;
            while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
                text.append(buffer, got);
            std::fclose(file);
        }
    }
    struct Known {
        std::uint64_t size = 0;
        std::string hash;
        bool live = false;
    };
    std::map<std::string, Known> files;
    std::string prevHash = ZeroHash();
    long long expectSeq = 0;
    std::size_t start = 0;
    int lineNo = 0;
    // A last line with no newline is still judged here, unlike in ChainEntries.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        bool complete = end != std::string::npos;
        std::string line = text.substr(start, complete ? end - start : std::string::npos);
        start = complete ? end + 1 : text.size();
        int index = lineNo++;
        ChainEntry entry;
        if (!ParseEntry(line, &entry)) {
            result.problems.push_back("entry " + std::to_string(index) + ": unreadable");
            // An unreadable line is not counted in entries, and it breaks the link for the next
            // one.
            prevHash.clear();  // whatever follows cannot be linked to it
            continue;
        }
        ++result.entries;
        bool signedByCamera = EntrySignatureValid(entry, publicKey);
        if (!signedByCamera)
            result.problems.push_back("entry " + std::to_string(index) + ": not signed by this camera");
        else if (entry.seq != expectSeq || (!prevHash.empty() && entry.prev != prevHash))
            result.problems.push_back("entry " + std::to_string(index) + ": does not follow the entry before");
        // After an entry that is not the camera's, the next one cannot be
        // linked: it is judged by its own signature alone.
        prevHash = signedByCamera ? entry.entryHash() : std::string();
        expectSeq = entry.seq + 1;
        // Every entry that parses updates the map, signed or not. The last operation for a name
        // decides whether that name is live.
        Known& known = files[entry.name];
        if (entry.op == "add") {
            known.size = entry.size;
            known.hash = entry.fileHash;
            known.live = true;
        } else {
            known.live = false;
            ++result.recycled;
        }
    }
    std::set<std::string> present = CardRecordings(card);
    for (const auto& [name, known] : files) {
        if (!known.live)
            continue;
        // A live name missing from the card is reported as removed. A present one must match its
        // recorded size and hash.
        if (!present.count(name)) {
            result.problems.push_back("removed: " + name);
            continue;
        }
        std::string hash;
        std::uint64_t size = 0;
        if (!HashFile(card + "/" + name, &hash, &size) || size != known.size || hash != known.hash)
            result.problems.push_back("altered: " + name);
        else
            ++result.filesOk;
    }
    for (const std::string& name : present) {
        auto known = files.find(name);
        if (known != files.end() && known->second.live)
            continue;
        // Files not live in the chain are inserted, except ".tmp" names, which are only noted as
        // unfinished.
        if (IsTemporaryName(name))
            result.notes.push_back("not finished by the camera: " + name);
        else
            result.problems.push_back("inserted: " + name);
    }
    return result;
}

}  // namespace evidence
