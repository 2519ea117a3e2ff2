// Which board paths the simulated board's own device models answer for.
#include "sim_builtin.h"
#include "dev_models.h"
#include "display_shared.h"
#include "fb_device.h"

void SimRegisterBuiltinDevices(const SimAddDevice& add)
{
    add("/dev/ZV_GPIO_Module", SimMakeGpioDevice());
    add("/dev/i2c-0", SimMakeMcuDevice());
    add("/dev/rtc0", SimMakeRtcDevice());
    add("/dev/spidev0.0", SimMakeAccelDevice());
    add("/dev/spidev1.0", SimMakeLcdPanelDevice());
    add("/dev/ttyAMA1", SimMakeGpsPortDevice());
    auto input = SimMakeInputDevice();
    add("/dev/input/event0", input);
    add("/dev/input/event1", input);
    auto proc = SimMakeProcDevice();
    for (const char* path : {"/proc/tw9900_cif1", "/proc/fb", "/proc/mounts", "/etc/mtab", "/proc/video1", "/proc/video7"})
        add(path, proc);
    add("/proc/sys/vm/*", proc);
    // Only the configured USB camera's devices open; the cameras' frames
    // come through board_camera.h, not these descriptors.
    add("/dev/video*", SimMakeUvcDevice());
    // The display: frame buffers and the scaler.
    for (int i = 0; i < kSimFbCount; ++i)
        add("/dev/fb" + std::to_string(i), std::make_shared<SimFbDevice>(i));
    add("/dev/zv_pp", std::make_shared<SimPpDevice>());
}
