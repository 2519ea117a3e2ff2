// The settings store. Both records live in one POSIX shared-memory object
// per board, so every process of the board maps the same bytes. The first
// process to attach creates the object, fills it from storage (or the
// defaults) and then marks it ready; later processes wait for that mark.
// The settings record is stored as "/mnt/userdata/setup.dat": a 16-byte
// header (magic "ZVST", version, payload length, CRC-32 of the payload)
// followed by the 512-byte record, replaced atomically on save.
//
// Thread contract: SetupInit/SetupExit belong to the program's main thread;
// the records themselves are read and written by any thread of any process
// without a lock, by whole 32-bit fields.
#include "hvbbsetup.h"

#include "board_objects.h"
#include "board_root.h"
#include "setup_defaults.h"

#include <fcntl.h>
#include <mntent.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

BbSetupRecord* g_pBbSetupInst = nullptr;
BbAppRecord* g_pBbAppInst = nullptr;

namespace {

constexpr std::uint32_t kReady = 0x52454459;  // "READY"
constexpr char kMagic[4] = {'Z', 'V', 'S', 'T'};
constexpr std::uint32_t kFormatVersion = 1;
constexpr std::size_t kHeaderSize = 16;

struct SharedRecords {
    std::atomic<std::uint32_t> state;
    unsigned char reserved[60];
    BbSetupRecord setup;
    BbAppRecord app;
};

SharedRecords* g_shared = nullptr;

// The folder is the board's; the file itself is never followed as a link,
// so whatever stands in its place is replaced by the next save.
std::string StorePath() { return BoardPath("/mnt/userdata") + "/setup.dat"; }

bool IsDirectory(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::uint32_t Crc(const void* data, std::size_t size)
{
    return static_cast<std::uint32_t>(crc32(0L, static_cast<const Bytef*>(data), static_cast<uInt>(size)));
}

void PutU32(unsigned char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::uint32_t GetU32(const unsigned char* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Reads the stored record into `out`; false when the file is missing,
// short, or fails any check. `out` is untouched on failure.
bool ReadStored(BbSetupRecord* out)
{
    // Not blocking on open, and only a regular file: a FIFO or a device in
    // its place must not hang the board's start-up.
    int fd = open(StorePath().c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "SetupLoad: %s is not a regular file; using the defaults\n", StorePath().c_str());
        close(fd);
        return false;
    }
    unsigned char file[kHeaderSize + sizeof(BbSetupRecord) + 1];
    std::size_t total = 0;
    ssize_t got;
    while (total < sizeof file && (got = read(fd, file + total, sizeof file - total)) > 0)
        total += static_cast<std::size_t>(got);
    close(fd);
    if (total != kHeaderSize + sizeof(BbSetupRecord))
        return false;
    const unsigned char* payload = file + kHeaderSize;
    if (std::memcmp(file, kMagic, 4) != 0 || GetU32(file + 4) != kFormatVersion
        || GetU32(file + 8) != sizeof(BbSetupRecord) || GetU32(file + 12) != Crc(payload, sizeof(BbSetupRecord)))
        return false;
    // The version text is printed as a C string: a record whose text has no
    // end inside its field is damaged, however good its checksum.
    const BbSetupRecord* stored = reinterpret_cast<const BbSetupRecord*>(payload);
    if (std::memchr(stored->versionText, '\0', sizeof stored->versionText) == nullptr)
        return false;
    std::memcpy(static_cast<void*>(out), payload, sizeof(BbSetupRecord));
    return true;
}

bool WriteAll(int fd, const unsigned char* data, std::size_t size)
{
    while (size > 0) {
        ssize_t done = write(fd, data, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        data += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

SharedRecords* Attach(bool* created)
{
    std::string name = BoardObjectName("setup", 0);
    *created = false;
    int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        *created = true;
        BoardObjectCreated("shm", name);
        if (ftruncate(fd, sizeof(SharedRecords)) != 0) {
            close(fd);
            return nullptr;
        }
    } else if (errno == EEXIST) {
        fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0600);
    }
    if (fd < 0)
        return nullptr;
    // A creator in another process may not have sized the object yet.
    struct stat st;
    for (int tries = 0; tries < 200 && fstat(fd, &st) == 0 && st.st_size < static_cast<off_t>(sizeof(SharedRecords)); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    void* mapped = MAP_FAILED;
    if (fstat(fd, &st) == 0 && st.st_size >= static_cast<off_t>(sizeof(SharedRecords)))
        mapped = mmap(nullptr, sizeof(SharedRecords), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    return mapped == MAP_FAILED ? nullptr : static_cast<SharedRecords*>(mapped);
}

}  // namespace

int SetupInit()
{
    if (g_shared)
        return 0;
    if (!IsDirectory(BoardPath("/mnt/userdata"))) {
        std::fprintf(stderr, "SetupInit: no user-data storage at /mnt/userdata\n");
        return -1;
    }
    bool created = false;
    SharedRecords* shared = Attach(&created);
    if (!shared) {
        std::fprintf(stderr, "SetupInit: cannot map the shared records: %s\n", std::strerror(errno));
        return -2;
    }
    if (created) {
        if (!ReadStored(&shared->setup))
            SetupFillDefaults(&shared->setup);
        SetupFillStatusDefaults(&shared->app);
        shared->state.store(kReady, std::memory_order_release);
    } else {
        for (int tries = 0; tries < 200 && shared->state.load(std::memory_order_acquire) != kReady; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (shared->state.load(std::memory_order_acquire) != kReady) {
            std::fprintf(stderr, "SetupInit: the shared records were never made ready\n");
            munmap(shared, sizeof(SharedRecords));
            return -3;
        }
    }
    g_shared = shared;
    g_pBbSetupInst = &shared->setup;
    g_pBbAppInst = &shared->app;
    return 0;
}

int SetupLoad()
{
    if (!g_pBbSetupInst)
        return -1;
    BbSetupRecord stored;
    if (ReadStored(&stored)) {
        std::memcpy(static_cast<void*>(g_pBbSetupInst), &stored, sizeof stored);
        return 0;
    }
    SetupFillDefaults(g_pBbSetupInst);
    return 1;
}

int SetupSave()
{
    if (!g_pBbSetupInst)
        return -1;
    unsigned char file[kHeaderSize + sizeof(BbSetupRecord)];
    std::memcpy(file + kHeaderSize, static_cast<const void*>(g_pBbSetupInst), sizeof(BbSetupRecord));
    std::memcpy(file, kMagic, 4);
    PutU32(file + 4, kFormatVersion);
    PutU32(file + 8, sizeof(BbSetupRecord));
    PutU32(file + 12, Crc(file + kHeaderSize, sizeof(BbSetupRecord)));

    // Write a new file, flush it, then rename it over the old one: after a
    // power cut either the old or the new settings are there, whole.
    std::string path = StorePath();
    std::string fresh = path + ".new";
    // Anything but a file in the store's place (a folder, a FIFO) would make
    // every save fail: it is moved aside, kept for a look, and the save goes on.
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        std::string aside = path + ".broken";
        if (rename(path.c_str(), aside.c_str()) != 0) {
            std::fprintf(stderr, "SetupSave: %s is not a file and cannot be moved aside: %s\n", path.c_str(),
                std::strerror(errno));
            return -1;
        }
        std::fprintf(stderr, "SetupSave: %s was not a file; moved aside to %s\n", path.c_str(), aside.c_str());
    }
    // A fresh file each time: whatever a broken save left under the new
    // name (a FIFO would block the open) is dropped first.
    unlink(fresh.c_str());
    int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "SetupSave: cannot write %s: %s\n", fresh.c_str(), std::strerror(errno));
        return -1;
    }
    bool ok = WriteAll(fd, file, sizeof file) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (!ok || rename(fresh.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "SetupSave: cannot store the settings: %s\n", std::strerror(errno));
        unlink(fresh.c_str());
        return -1;
    }
    int dir = open(BoardPath("/mnt/userdata").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return 0;
}

void SetupExit()
{
    if (g_shared)
        munmap(g_shared, sizeof(SharedRecords));
    g_shared = nullptr;
    g_pBbSetupInst = nullptr;
    g_pBbAppInst = nullptr;
}

int IsMount(const char* path)
{
    if (!path || !*path)
        return 0;
    std::string wanted = path;
    while (wanted.size() > 1 && wanted.back() == '/')
        wanted.pop_back();
    FILE* table = setmntent(BoardPath("/etc/mtab").c_str(), "r");
    if (!table)
        return 0;
    int found = 0;
    mntent entry;
    char buffer[1024];
    while (!found && getmntent_r(table, &entry, buffer, sizeof buffer))
        found = wanted == entry.mnt_dir;
    endmntent(table);
    return found;
}

void SetupRemoveShared()
{
    shm_unlink(BoardObjectName("setup", 0).c_str());
}
