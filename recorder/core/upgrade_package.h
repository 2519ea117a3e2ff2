// The software upgrade package: its format, its signature check and its
// unpacking. No part of a package ever reaches a shell.
//
// A package is one file:
//
//   body        a POSIX ustar archive: folders and regular files only, names
//               relative and without "..". It holds "hvupgrade", the
//               installer run as "/upgrade/hvupgrade" once the body is
//               unpacked into "/upgrade", and whatever that installer needs.
//   "ZVUPGSIG"  8 bytes
//   signature   64 bytes: Ed25519 detached signature of the body
//
// The public key is a setting of the board image: the file
// "/etc/zvdvr/upgrade.pub", 64 hexadecimal digits. A package without the
// trailer, cut short, altered, or signed with another key is refused before
// anything of it is written. scripts/make-upgrade-package makes one.
//
// Thread contract: plain functions over their arguments; the unpacking
// writes under the board root only.
#pragma once

#include <cstddef>
#include <string>

constexpr const char* kUpgradeKeyPath = "/etc/zvdvr/upgrade.pub";
constexpr const char* kUpgradeDir = "/upgrade";
constexpr const char kUpgradeMagic[9] = "ZVUPGSIG";
constexpr std::size_t kUpgradeSignatureSize = 64;
constexpr std::size_t kUpgradeTrailerSize = 8 + kUpgradeSignatureSize;
constexpr std::size_t kUpgradeMaxSize = 256u << 20;  // bigger files are refused

enum class UpgradeCheck { Ok, NoKey, Unreadable, Unsigned, BadSignature };

// True when a file name ends in ".bin", in any case: the names that the
// upgrade search on the card looks at.
bool UpgradeIsPackageName(const std::string& name);

// Reads the package at board path `path` and checks its signature with the
// board's key; on Ok, `body` holds the archive (read once, so what is checked
// is what is unpacked). `digest`, when given, receives the SHA-256 of the
// bytes read, in hexadecimal ("" when the package could not be read).
UpgradeCheck UpgradePackageVerify(const std::string& path, std::string* body, std::string* digest = nullptr);
// Same check on a package already in memory, with a key of 32 bytes.
UpgradeCheck UpgradePackageVerifyData(const std::string& package, const unsigned char* publicKey, std::string* body);

// Unpacks a ustar archive into board folder `dir` (created). False, with the
// reason in `error`, for anything but folders and regular files, names that
// are absolute or climb out with "..", bad checksums or a cut archive.
bool UpgradeArchiveUnpack(const std::string& archive, const std::string& dir, std::string* error);

// Building packages (scripts, tests): one archive entry, the end of the
// archive, and the signed package. A name longer than 100 bytes goes into
// the header's prefix field, split at a '/'; one that fits no split (a last
// part over 100 bytes, a folder part over 155) is refused (false, nothing
// added), never cut.
bool UpgradeArchiveAddFile(std::string* archive, const std::string& name, const std::string& content, int mode);
bool UpgradeArchiveAddFolder(std::string* archive, const std::string& name);
void UpgradeArchiveEnd(std::string* archive);
std::string UpgradePackageSign(const std::string& body, const unsigned char* secretKey);
// Reads a key file of hexadecimal digits into `size` bytes.
bool UpgradeReadHexKey(const std::string& text, unsigned char* key, std::size_t size);
