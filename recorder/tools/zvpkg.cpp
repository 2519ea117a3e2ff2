// Makes upgrade packages (format in recorder/core/upgrade_package.h).
//
//   zvpkg keygen SECRET_FILE PUBLIC_FILE   new Ed25519 key pair, hexadecimal
//   zvpkg make SECRET_FILE DIR OUT         archive of DIR's contents, signed
//
// DIR must hold "hvupgrade", the installer the board runs after unpacking.
#include "upgrade_package.h"

#include <sodium.h>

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

int Make(const std::string& secretPath, const std::string& dir, const std::string& outPath)
{
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    if (!UpgradeReadHexKey(Read(secretPath), sk, sizeof sk)) {
        std::fprintf(stderr, "zvpkg: %s is not a secret key\n", secretPath.c_str());
        return 1;
    }
    if (!fs::is_regular_file(fs::path(dir) / "hvupgrade")) {
        std::fprintf(stderr, "zvpkg: %s has no hvupgrade\n", dir.c_str());
        return 1;
    }
    std::vector<fs::path> entries;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        entries.push_back(entry.path());
    std::sort(entries.begin(), entries.end());  // the same tree gives the same package
    std::string archive;
    for (const fs::path& path : entries) {
        std::string name = fs::relative(path, dir).generic_string();
        if (fs::is_symlink(path)) {
            std::fprintf(stderr, "zvpkg: links are not packed: %s\n", name.c_str());
            return 1;
        }
        if (fs::is_directory(path)) {
            UpgradeArchiveAddFolder(&archive, name);
        } else {
            int mode = (fs::status(path).permissions() & fs::perms::owner_exec) != fs::perms::none ? 0755 : 0644;
            UpgradeArchiveAddFile(&archive, name, Read(path.string()), mode);
        }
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
