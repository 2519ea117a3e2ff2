// Status and control files of the kernel: "/proc/tw9900_cif1" (rear video
// decoder status), "/proc/fb" (frame-buffer list), "/etc/mtab" (mount
// table) are read from the board state at open; "/proc/video1",
// "/proc/video7" (camera control) keep every command written, in order,
// in the same path under the board root; "/proc/sys/vm/*" hold the value
// last written there.
#include "dev_models.h"
#include "dev_common.h"
#include "board_root.h"
#include "sim_card.h"
#include "sim_state.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace {

bool Writing(int flags)
{
    return (flags & O_ACCMODE) != O_RDONLY;
}

int OpenUnderRoot(const std::string& path, int flags)
{
    std::string host = BoardPath(path);
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(host).parent_path(), ignored);
    return ::open(host.c_str(), flags, 0644);
}

class ProcDevice : public SimDevice {
public:
    int open(const std::string& path, int flags) override
    {
        if (path == "/proc/tw9900_cif1")
            return SimTextDescriptor(SimRearCamera() ? "68\n" : "E8\n", flags);
        if (path == "/proc/fb")
            return SimTextDescriptor("0 zvfb lcd\n1 zvfb tv\n2 zvfb osd\n", flags);
        if (path == "/etc/mtab" || path == "/proc/mounts")
            return SimTextDescriptor(SimMtabText(), flags);
        if (path == "/proc/video1" || path == "/proc/video7") {
            // Each write is one command; keep them all for inspection.
            int extra = Writing(flags) ? O_APPEND | O_CREAT : 0;
            return OpenUnderRoot(path, (flags & ~O_TRUNC) | extra);
        }
        if (path.rfind("/proc/sys/vm/", 0) == 0 && path.size() > 13) {
            int extra = Writing(flags) ? O_CREAT | O_TRUNC : 0;
            return OpenUnderRoot(path, flags | extra);
        }
        errno = ENOENT;
        return -1;
    }
};

}  // namespace

std::shared_ptr<SimDevice> SimMakeProcDevice()
{
    return std::make_shared<ProcDevice>();
}
