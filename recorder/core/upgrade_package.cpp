// Upgrade package format: signature check (libsodium Ed25519) and a ustar
// reader that writes only folders and regular files under one board folder.
#include "upgrade_package.h"

#include "board.h"
#include "board_root.h"
#include "evidence_chain.h"

#include <cctype>
#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ustar block size: each header is one block, each entry's data is padded to whole blocks, and the
// archive ends with two zero blocks.
constexpr std::size_t kBlock = 512;

// Reads a board file whole; false on an open or read error, or once the text passes
// kUpgradeMaxSize, and out may then hold a partial read.
bool ReadAll(const std::string& path, std::string* out)
{
    int fd = board_open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    out->clear();
    char chunk[65536];
    bool ok = true;
    for (;;) {
        ssize_t got = board_read(fd, chunk, sizeof chunk);
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        out->append(chunk, static_cast<std::size_t>(got));
        // Checked after appending, so out can pass the limit by up to one 64 KiB chunk before the
        // read is refused.
        if (out->size() > kUpgradeMaxSize) {
            ok = false;
            break;
        }
    }
    board_close(fd);
    return ok;
}

// An octal field of a tar header (NUL or space ended).
bool Octal(const char* field, std::size_t size, std::uint64_t* value)
{
    std::uint64_t v = 0;
    std::size_t i = 0;
    while (i < size && field[i] == ' ')
        ++i;
    bool digits = false;
    for (; i < size && field[i] >= '0' && field[i] <= '7'; ++i) {
        v = v * 8 + static_cast<std::uint64_t>(field[i] - '0');
        digits = true;
        // Stops before the value can overflow 64 bits; anything over eight times kUpgradeMaxSize
        // makes the field bad, capping both sizes and modes.
        if (v > kUpgradeMaxSize * 8ull)
            return false;
    }
    // After the digits only a NUL, a space or the field's end may follow; e.g. "0001750" then NUL
    // gives 1000, while "12x" fails.
    if (i < size && field[i] != 0 && field[i] != ' ')
        return false;
    *value = v;
    // A field of only spaces or NULs has no digits and is refused, so an empty size, mode or
    // checksum fails the header.
    return digits;
}

std::string Field(const char* field, std::size_t size)
{
    // Fields need not end in NUL; strnlen stops at size, so a name filling all 100 bytes is kept
    // whole.
    return std::string(field, strnlen(field, size));
}

// A name inside the archive that stays inside the target folder: relative,
// no "..", no empty parts but a trailing slash; leading "./" dropped.
bool SafeName(std::string name, std::string* clean)
{
    // "././a/b/" becomes "a/b" here before its parts are checked; "a//b" and "a/../b" are refused
    // below.
    while (name.rfind("./", 0) == 0)
        name.erase(0, 2);
    while (!name.empty() && name.back() == '/')
        name.pop_back();
    if (name.empty() || name[0] == '/')
        return false;
    std::stringstream parts(name);
    std::string part;
    while (std::getline(parts, part, '/')) {
        if (part.empty() || part == "." || part == "..")
            return false;
    }
    *clean = name;
    return true;
}

bool Fail(std::string* error, const std::string& why)
{
    if (error)
        *error = why;
    return false;
}

// Splits a name for a ustar header: up to 100 bytes in the name field, and
// a longer one at a '/' into a prefix of up to 155 bytes and the rest. False
// when no split fits: such a name is refused, never cut.
bool SplitName(const std::string& name, std::string* prefix, std::string* rest)
{
    if (name.size() <= 100) {
        prefix->clear();
        *rest = name;
        return true;
    }
    // The first '/' that fits wins, so the prefix is the shortest that works; e.g. a 40-byte
    // folder, '/', and a 90-byte file (131 bytes) split at 40 into prefix 40 and rest 90.
    for (std::size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
        // A slash past index 155 would make the prefix longer than its 155-byte field, and later
        // slashes only lengthen it.
        if (slash > 155)
            break;
        // slash > 0 keeps the prefix non-empty; the last test refuses a split that would leave the
        // name field empty.
        if (slash > 0 && name.size() - slash - 1 <= 100 && name.size() - slash - 1 > 0) {
            *prefix = name.substr(0, slash);
            *rest = name.substr(slash + 1);
            return true;
        }
    }
    return false;
}

bool Header(std::string* archive, const std::string& name, std::size_t size, int mode, char type)
{
    std::string prefix, rest;
    // A NUL inside the name would end it early when read back, so such names are refused.
    if (name.find('\0') != std::string::npos || !SplitName(name, &prefix, &rest))
        return false;
    // Zeroed so that every unused byte, including the NUL after a short name or prefix, is 0.
    char h[kBlock] = {};
    std::memcpy(h, rest.data(), rest.size());
    std::memcpy(h + 345, prefix.data(), prefix.size());
    // Numeric fields sit at the ustar offsets (mode 100, uid 108, gid 116, size 124, time 136) as
    // octal with a closing NUL; owner, group and time are written as 0.
    std::snprintf(h + 100, 8, "%07o", mode & 07777);
    std::snprintf(h + 108, 8, "%07o", 0);
    std::snprintf(h + 116, 8, "%07o", 0);
    std::snprintf(h + 124, 12, "%011llo", static_cast<unsigned long long>(size));
    std::snprintf(h + 136, 12, "%011o", 0);
    // The checksum is summed with its own field as eight spaces, as readers recompute it, then
    // written as six octal digits and a NUL, leaving the eighth byte a space.
    std::memset(h + 148, ' ', 8);
    h[156] = type;
    // Six bytes: "ustar" with its NUL at the magic offset, then version "00".
    std::memcpy(h + 257, "ustar", 6);
    std::memcpy(h + 263, "00", 2);
    unsigned sum = 0;
    for (unsigned char c : h)
        sum += c;
    std::snprintf(h + 148, 8, "%06o", sum);
    archive->append(h, kBlock);
    return true;
}

}  // namespace

// Keys are written as the evidence chain writes its own (hex, line breaks
// and blanks allowed).
bool UpgradeReadHexKey(const std::string& text, unsigned char* key, std::size_t size)
{
    return evidence::ReadHexKey(text, key, size);
}

UpgradeCheck UpgradePackageVerifyData(const std::string& package, const unsigned char* publicKey, std::string* body)
{
    // When libsodium cannot start, no check can be made and the answer is NoKey.
    if (sodium_init() < 0)
        return UpgradeCheck::NoKey;
    // The trailer is the last 72 bytes, 8 of magic then the 64-byte signature; e.g. a 10072-byte
    // package has a 10000-byte body. Shorter packages or other magic are Unsigned.
    if (package.size() < kUpgradeTrailerSize
        || package.compare(package.size() - kUpgradeTrailerSize, 8, kUpgradeMagic) != 0)
        return UpgradeCheck::Unsigned;
    std::size_t bodySize = package.size() - kUpgradeTrailerSize;
    const auto* signature = reinterpret_cast<const unsigned char*>(package.data() + bodySize + 8);
    // The signature covers the body only; body is filled only after this passes, so a refused
    // package leaves it as it was.
    if (crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char*>(package.data()), bodySize,
            publicKey)
        != 0)
        return UpgradeCheck::BadSignature;
    if (body)
        body->assign(package, 0, bodySize);
    return UpgradeCheck::Ok;
}

UpgradeCheck UpgradePackageVerify(const std::string& path, std::string* body, std::string* digest)
{
    // Cleared first so that it is empty when the read fails.
    if (digest)
        digest->clear();
    std::string package;
    if (!ReadAll(path, &package))
        return UpgradeCheck::Unreadable;
    // Hashes the whole file as read, trailer included, before the key is read, so the digest is
    // filled even for NoKey or a bad signature; it stays empty if libsodium cannot start.
    if (digest && sodium_init() >= 0) {
        unsigned char hash[crypto_hash_sha256_BYTES];
        crypto_hash_sha256(hash, reinterpret_cast<const unsigned char*>(package.data()), package.size());
        static const char* digits = "0123456789abcdef";
        for (unsigned char byte : hash) {
            *digest += digits[byte >> 4];
            *digest += digits[byte & 15];
        }
    }
    std::string keyText;
    unsigned char key[crypto_sign_PUBLICKEYBYTES];
    // The key file goes through the same size cap as packages; any unreadable or malformed key
    // gives NoKey.
    if (!ReadAll(kUpgradeKeyPath, &keyText) || !UpgradeReadHexKey(keyText, key, sizeof key))
        return UpgradeCheck::NoKey;
    // The buffer that was hashed is the one verified and handed back as body, so no second read is
    // involved.
    return UpgradePackageVerifyData(package, key, body);
}

bool UpgradeArchiveUnpack(const std::string& archive, const std::string& dir, std::string* error)
{
    const fs::path root = BoardPath(dir);
    std::error_code ec;
    // The folder is made before any header is looked at, so it exists even when the archive is
    // refused.
    fs::create_directories(root, ec);
    if (ec)
        return Fail(error, "cannot make " + dir);
    std::size_t at = 0;
    for (;;) {
        // Each header block must be wholly present; an archive missing its zero end block ends in
        // "archive cut short".
        if (at + kBlock > archive.size())
            return Fail(error, "archive cut short");
        const char* h = archive.data() + at;
        // Stops at the first all-zero block; the second end block and anything after it are not
        // read.
        if (std::all_of(h, h + kBlock, [](char c) { return c == 0; }))
            return true;  // end of archive
        std::uint64_t sum = 0, size = 0, mode = 0;
        unsigned computed = 0;
        for (std::size_t i = 0; i < kBlock; ++i)
            computed += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(h[i]);
        if (!Octal(h + 148, 8, &sum) || sum != computed)
            return Fail(error, "bad header checksum");
        if (!Octal(h + 124, 12, &size) || !Octal(h + 100, 8, &mode))
            return Fail(error, "bad header field");
        std::string name = Field(h, 100);
        // The prefix is joined only when the header carries the ustar magic; in other headers
        // those bytes are not part of the name.
        if (std::memcmp(h + 257, "ustar", 5) == 0 && h[345])
            name = Field(h + 345, 155) + "/" + name;
        std::string clean;
        // Checked before the data is skipped or the type looked at, so an unsafe name is refused
        // whatever the entry's type.
        if (!SafeName(name, &clean))
            return Fail(error, "unsafe name " + name);
        at += kBlock;
        // Data takes whole blocks; e.g. size 1000 takes (1000 + 511) / 512 * 512 = 1024 bytes,
        // size 0 takes none.
        std::size_t padded = (size + kBlock - 1) / kBlock * kBlock;
        // Checked before this entry writes anything; entries already unpacked stay written.
        if (at + padded > archive.size())
            return Fail(error, "archive cut short in " + clean);
        const fs::path target = root / clean;
        char type = h[156];
        if (type == '5') {
            fs::create_directories(target, ec);
            if (ec)
                return Fail(error, "cannot make " + clean);
        } else if (type == '0' || type == 0) {
            fs::create_directories(target.parent_path(), ec);
            // A folder of that name, or a link left there, is not written through.
            if (ec || fs::is_symlink(target) || fs::is_directory(target))
                return Fail(error, "cannot write " + clean);
            // An existing file of that name is truncated and replaced.
            std::ofstream out(target, std::ios::binary | std::ios::trunc);
            out.write(archive.data() + at, static_cast<std::streamsize>(size));
            out.close();
            // close flushes, so a failed write or flush shows here in the stream state.
            if (!out)
                return Fail(error, "cannot write " + clean);
            // Masking with 0755 drops setuid, setgid, sticky and group or other write bits; e.g.
            // 04777 becomes 0755.
            fs::permissions(target, static_cast<fs::perms>(mode & 0755), ec);
        } else {
            return Fail(error, "entry of type '" + std::string(1, type) + "' refused: " + clean);
        }
        at += padded;
    }
}

bool UpgradeArchiveAddFile(std::string* archive, const std::string& name, const std::string& content, int mode)
{
    if (!Header(archive, name, content.size(), mode, '0'))
        return false;
    archive->append(content);
    // Pads the data to the next block; e.g. 1000 bytes get 24 zeros, 1024 bytes get none.
    archive->append((kBlock - content.size() % kBlock) % kBlock, '\0');
    return true;
}

// Tries "name/" first and falls back to the bare name; false, with nothing added, only when
// neither fits a header.
bool UpgradeArchiveAddFolder(std::string* archive, const std::string& name)
{
    // The type says it is a folder: a long name may go without its slash.
    return Header(archive, name + "/", 0, 0755, '5') || Header(archive, name, 0, 0755, '5');
}

void UpgradeArchiveEnd(std::string* archive)
{
    // Two zero blocks end the archive; the unpacker stops at the first.
    archive->append(2 * kBlock, '\0');
}

std::string UpgradePackageSign(const std::string& body, const unsigned char* secretKey)
{
    // An empty result marks failure; a signed package is never shorter than the 72-byte trailer.
    if (sodium_init() < 0)
        return std::string();
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(body.data()), body.size(),
        secretKey);
    // Body, then the 8 magic bytes without their NUL, then the 64-byte signature: the layout
    // UpgradePackageVerifyData reads back.
    std::string package = body;
    package.append(kUpgradeMagic, 8);
    package.append(reinterpret_cast<const char*>(signature), sizeof signature);
    return package;
}

bool UpgradeIsPackageName(const std::string& name)
{
    if (name.size() < 4)
        return false;
    // Only the last four bytes are lowered; e.g. "x.BIN" gives ".bin" and matches.
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".bin";
}
