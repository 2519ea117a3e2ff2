// The sim backend's file API: device paths go to the model registered for
// them, every other path to a regular file under the board root.
//
// Thread contract: the registry and the descriptor table are process-wide,
// each guarded by its own mutex; model calls run outside both locks.
#include "board.h"
#include "board_root.h"
#include "sim_builtin.h"
#include "sim_card.h"
#include "sim_device.h"
#include "sim_state.h"
#include "sim_state_block.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// ---- SimDevice defaults ----

ssize_t SimDevice::read(int fd, void* buffer, size_t size)
{
    return ::read(fd, buffer, size);
}

ssize_t SimDevice::write(int fd, const void* buffer, size_t size)
{
    return ::write(fd, buffer, size);
}

int SimDevice::ioctl(int fd, unsigned long request, void* argument)
{
    (void)fd;
    (void)request;
    (void)argument;
    errno = ENOTTY;
    return -1;
}

void* SimDevice::mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset)
{
    return ::mmap(address, length, protection, flags, fd, offset);
}

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<SimDevice>> exact;
    std::map<std::string, std::shared_ptr<SimDevice>> prefixes;  // without the '*'
};

Registry& TheRegistry()
{
    static Registry* registry = new Registry;  // lives past static destructors
    return *registry;
}

void AddDevice(Registry& registry, const std::string& path, std::shared_ptr<SimDevice> model)
{
    std::lock_guard<std::mutex> hold(registry.mutex);
    // A trailing '*' marks a prefix; an empty path goes to exact. Assigning to the map replaces
    // any model already held under the same key.
    if (!path.empty() && path.back() == '*')
        registry.prefixes[path.substr(0, path.size() - 1)] = std::move(model);
    else
        registry.exact[path] = std::move(model);
}

void EnsureBuiltins()
{
    // The board's own devices first, so that later registrations (the
    // display models, tests) replace them rather than the other way round.
    static std::once_flag once;
    // The builtins are added once per process, before the first lookup or registration.
    // SimRegisterDevice calls this before adding its own model, so a caller's model always
    // replaces a builtin and is never replaced by one.
    std::call_once(once, [] {
        SimRegisterBuiltinDevices([](const std::string& path, std::shared_ptr<SimDevice> model) {
            AddDevice(TheRegistry(), path, std::move(model));
        });
    });
}

std::shared_ptr<SimDevice> FindDevice(const std::string& path)
{
    EnsureBuiltins();
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.mutex);
    auto exact = registry.exact.find(path);
    if (exact != registry.exact.end())
        return exact->second;
    // The longest matching prefix wins: for "/proc/sys/vm/swappiness", the key "/proc/sys/vm/" (13
    // characters) beats a key "/proc/" (6). Using >= lets an empty key (registered as "*") match
    // when nothing longer does. The result is null when no key matches.
    std::shared_ptr<SimDevice> best;
    size_t bestLength = 0;
    for (const auto& [prefix, model] : registry.prefixes) {
        if (path.compare(0, prefix.size(), prefix) == 0 && prefix.size() >= bestLength) {
            best = model;
            bestLength = prefix.size();
        }
    }
    return best;
}

// A null or missing slot means a plain host descriptor. The table grows to the highest descriptor
// seen and never shrinks.
struct DescriptorTable {
    std::mutex mutex;
    std::vector<std::shared_ptr<SimDevice>> models;  // indexed by descriptor
};

DescriptorTable& TheTable()
{
    static DescriptorTable* table = new DescriptorTable;
    return *table;
}

std::shared_ptr<SimDevice> ModelOf(int fd)
{
    if (fd < 0)
        return nullptr;
    DescriptorTable& table = TheTable();
    std::lock_guard<std::mutex> hold(table.mutex);
    if (static_cast<size_t>(fd) >= table.models.size())
        return nullptr;
    return table.models[fd];
}

void SetModel(int fd, std::shared_ptr<SimDevice> model)
{
    DescriptorTable& table = TheTable();
    std::lock_guard<std::mutex> hold(table.mutex);
    // For example, descriptor 7 on a three-slot table grows it to eight slots, and slots 3 to 6
    // stay null.
    if (static_cast<size_t>(fd) >= table.models.size())
        table.models.resize(fd + 1);
    table.models[fd] = std::move(model);
}

}  // namespace

void SimRegisterDevice(const std::string& path, std::shared_ptr<SimDevice> model)
{
    EnsureBuiltins();
    AddDevice(TheRegistry(), path, std::move(model));
}

int board_open(const char* path, int flags, mode_t mode)
{
    if (!path) {
        errno = EFAULT;
        return -1;
    }
    std::string boardPath = path;
    // The registry lock is released inside FindDevice, so the model's open runs outside it. Only a
    // successful descriptor is recorded.
    if (std::shared_ptr<SimDevice> model = FindDevice(boardPath)) {
        int fd = model->open(boardPath, flags);
        if (fd >= 0)
            SetModel(fd, model);
        return fd;
    }
    int fd = ::open(BoardPath(boardPath).c_str(), flags, mode);
    // The host can hand out again a number whose model entry was never cleared, because it was
    // closed with ::close and not board_close. Clearing the entry sends later calls on it to the
    // host.
    if (fd >= 0 && ModelOf(fd))
        SetModel(fd, nullptr);  // a model descriptor closed behind our back
    return fd;
}

int board_close(int fd)
{
    // The slot is cleared before ::close releases the number. If it were cleared afterwards, an
    // open in another thread that reuses the same number could have its new entry wiped out.
    if (std::shared_ptr<SimDevice> model = ModelOf(fd)) {
        model->close(fd);
        SetModel(fd, nullptr);
    }
    return ::close(fd);
}

ssize_t board_read(int fd, void* buffer, size_t size)
{
    // The shared_ptr held here keeps the model alive for the whole call, even if another thread
    // closes the descriptor meanwhile.
    if (std::shared_ptr<SimDevice> model = ModelOf(fd))
        return model->read(fd, buffer, size);
    return ::read(fd, buffer, size);
}

ssize_t board_write(int fd, const void* buffer, size_t size)
{
    if (std::shared_ptr<SimDevice> model = ModelOf(fd))
        return model->write(fd, buffer, size);
    return ::write(fd, buffer, size);
}

int board_ioctl(int fd, unsigned long request, void* argument)
{
    if (std::shared_ptr<SimDevice> model = ModelOf(fd))
        return model->ioctl(fd, request, argument);
    // Regular files of the board root: the host's answer (ENOTTY mostly).
    return ::ioctl(fd, request, argument);
}

int board_ioctl_value(int fd, unsigned long request, unsigned long value)
{
    // The integer travels in the pointer-sized argument, so a model's ioctl must read it as a
    // number, not dereference it.
    return board_ioctl(fd, request, reinterpret_cast<void*>(value));
}

int board_poll(struct pollfd* fds, nfds_t count, int timeoutMs)
{
    return ::poll(fds, count, timeoutMs);
}

int board_select(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, struct timeval* timeout)
{
    return ::select(nfds, readfds, writefds, exceptfds, timeout);
}

void* board_mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset)
{
    if (std::shared_ptr<SimDevice> model = ModelOf(fd))
        return model->mmap(address, length, protection, flags, fd, offset);
    return ::mmap(address, length, protection, flags, fd, offset);
}

int board_munmap(void* address, size_t length)
{
    return ::munmap(address, length);
}

int board_stat(const char* path, struct stat* info)
{
    if (!path) {
        errno = EFAULT;
        return -1;
    }
    SimBlock();  // a new board gets its device nodes before the first look
    // The registry is not consulted here: a device path stats whatever node exists under the board
    // root.
    return ::stat(BoardPath(path).c_str(), info);
}

int board_statfs(const char* path, struct statfs* info)
{
    if (!path) {
        errno = EFAULT;
        return -1;
    }
    // Mounted is also true for a pulled card (state 2), and SimCardStatfs then fails with EIO.
    // With no card mounted, "/mnt/mmc" reports the host file system under the board root.
    if (SimIsCardPath(path) && SimCardState().mounted)
        return SimCardStatfs(info);
    return ::statfs(BoardPath(path).c_str(), info);
}
