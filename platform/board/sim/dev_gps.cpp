// "/dev/ttyAMA1": the GPS receiver's serial port, a real pseudo-terminal
// whose other side the simulator feeds. Line settings (termios requests)
// act on the real terminal.
#include "dev_models.h"
#include "sim_state.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace {

class GpsPortDevice : public SimDevice {
public:
    int open(const std::string&, int flags) override
    {
        std::string slave = SimGpsPtyPath();
        if (slave.empty()) {
            errno = ENODEV;  // no receiver: the simulator is not feeding the port
            return -1;
        }
        return ::open(slave.c_str(), flags | O_NOCTTY);
    }

    int ioctl(int fd, unsigned long request, void* argument) override
    {
        return ::ioctl(fd, request, argument);
    }
};

}  // namespace

std::shared_ptr<SimDevice> SimMakeGpsPortDevice()
{
    return std::make_shared<GpsPortDevice>();
}
