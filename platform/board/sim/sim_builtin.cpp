// Which board paths the simulated board's own device models answer for.
#include "sim_builtin.h"
#include "dev_models.h"

void SimRegisterBuiltinDevices(const SimAddDevice& add)
{
    add("/dev/ZV_GPIO_Module", SimMakeGpioDevice());
    add("/dev/i2c-0", SimMakeMcuDevice());
    add("/dev/rtc0", SimMakeRtcDevice());
    add("/dev/spidev0.0", SimMakeAccelDevice());
    add("/dev/spidev1.0", SimMakeLcdPanelDevice());
    add("/dev/ttyAMA1", SimMakeGpsPortDevice());
    // One input model is shared by both event nodes, so a single object answers opens on either
    // path.
    auto input = SimMakeInputDevice();
    add("/dev/input/event0", input);
    add("/dev/input/event1", input);
    // One proc model serves the listed files and, through the trailing '*', every path that begins
    // with "/proc/sys/vm/".
    auto proc = SimMakeProcDevice();
    for (const char* path : {"/proc/tw9900_cif1", "/proc/fb", "/proc/mounts", "/etc/mtab", "/proc/video1", "/proc/video7"})
        add(path, proc);
    add("/proc/sys/vm/*", proc);
}
