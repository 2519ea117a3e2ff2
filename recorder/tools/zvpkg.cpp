// Makes upgrade packages (format in recorder/core/upgrade_package.h).
//
//   zvpkg keygen SECRET_FILE PUBLIC_FILE   new Ed25519 key pair, hexadecimal
//   zvpkg make SECRET_FILE DIR OUT         archive of DIR's contents, signed
//
// DIR must hold "hvupgrade", the installer the board runs after unpacking.
// Folders and regular files only: links, FIFOs, devices and names too long
// for the archive are refused, and any refusal leaves no package (status 1).
#include "upgrade_package.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: zvpkg keygen SECRET_FILE PUBLIC_FILE\n       zvpkg make SECRET_FILE DIR OUT\n");
    return 2;
}

std::string Hex(const unsigned char* data, std::size_t size)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out + "\n";
}

bool Write(const std::string& path, const std::string& data, fs::perms perms)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
    out.close();
    std::error_code ec;
    fs::permissions(path, perms, ec);
    return static_cast<bool>(out);
}

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int KeyGen(const std::string& secretPath, const std::string& publicPath)
{
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    if (!Write(secretPath, Hex(sk, sizeof sk), fs::perms::owner_read | fs::perms::owner_write)
        || !Write(publicPath, Hex(pk, sizeof pk), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read))
        return 1;
    return 0;
}

// A regular file's bytes, read without following a link and without
// waiting on a FIFO that took its place; false for anything else.
bool ReadRegular(const fs::path& path, std::string* content)
{
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    bool good = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    content->clear();
    char buffer[65536];
    while (good) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got == 0)
            break;
        good = got > 0;
        if (good)
            content->append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    return good;
}

const char* Kind(fs::file_type type)
{
    switch (type) {
    case fs::file_type::symlink: return "a link";
    case fs::file_type::fifo: return "a FIFO";
    case fs::file_type::block: return "a block device";
    case fs::file_type::character: return "a character device";
    case fs::file_type::socket: return "a socket";
    default: return "not a regular file or folder";
    }
}

// Packs folders and regular files only; everything else, and a name the
// archive cannot hold whole, is refused with a line each. Any refusal
// fails the whole package: nothing is written then.
int Make(const std::string& secretPath, const std::string& dir, const std::string& outPath)
{
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    if (!UpgradeReadHexKey(Read(secretPath), sk, sizeof sk)) {
        std::fprintf(stderr, "zvpkg: %s is not a secret key\n", secretPath.c_str());
        return 1;
    }
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(fs::path(dir) / "hvupgrade", error))) {
        std::fprintf(stderr, "zvpkg: %s has no hvupgrade\n", dir.c_str());
        return 1;
    }
    std::vector<fs::path> entries;
    for (fs::recursive_directory_iterator it(dir, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error))
        entries.push_back(it->path());
    if (error) {
        std::fprintf(stderr, "zvpkg: cannot read %s: %s\n", dir.c_str(), error.message().c_str());
        return 1;
    }
    std::sort(entries.begin(), entries.end());  // the same tree gives the same package
    std::string archive;
    int refused = 0;
    for (const fs::path& path : entries) {
        std::string name = path.lexically_relative(dir).generic_string();
        fs::file_status status = fs::symlink_status(path, error);
        bool packed = false;
        if (fs::is_directory(status)) {
            packed = UpgradeArchiveAddFolder(&archive, name);
        } else if (fs::is_regular_file(status)) {
            std::string content;
            if (!ReadRegular(path, &content)) {
                std::fprintf(stderr, "zvpkg: cannot read %s\n", name.c_str());
                ++refused;
                continue;
            }
            int mode = (status.permissions() & fs::perms::owner_exec) != fs::perms::none ? 0755 : 0644;
            packed = UpgradeArchiveAddFile(&archive, name, content, mode);
        } else {
            std::fprintf(stderr, "zvpkg: %s is %s; not packed\n", name.c_str(), Kind(status.type()));
            ++refused;
            continue;
        }
        if (!packed) {
            std::fprintf(stderr, "zvpkg: the name %s is too long for the archive; not packed\n", name.c_str());
            ++refused;
        }
    }
    if (refused) {
        sodium_memzero(sk, sizeof sk);
        std::fprintf(stderr, "zvpkg: %d entries refused; no package written\n", refused);
        return 1;
    }
    UpgradeArchiveEnd(&archive);
    std::string package = UpgradePackageSign(archive, sk);
    sodium_memzero(sk, sizeof sk);
    return Write(outPath, package, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read
                                       | fs::perms::others_read)
        ? 0
        : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (sodium_init() < 0)
        return 1;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "keygen")
        return KeyGen(args[1], args[2]);
    if (args.size() == 4 && args[0] == "make")
        return Make(args[1], args[2], args[3]);
    return Usage();
}
