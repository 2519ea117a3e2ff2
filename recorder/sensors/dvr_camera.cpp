// Commands to the camera sensors' control files.
#include "dvr_camera.h"

#include "board.h"
#include "dvr_config.h"
#include "zv_trace.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Opens the channel's control file named in g_DvrCfg.cameraModule, writes the text and closes it.
// Returns 1 only when every byte was written, and 0 after a failed open or a short write.
int Command(const char* operation, int channel, const char* text)
{
    // A channel outside 0 to DVR_CFG_CHANNELS - 1 never indexes the table.
    const char* path = channel >= 0 && channel < DVR_CFG_CHANNELS ? g_DvrCfg.cameraModule[channel] : "";
    int fd = board_open(path, O_RDWR | O_NONBLOCK);
    if (fd < 0) {
        std::printf("%s can not open: (%s)\n", operation, path);
        return 0;
    }
    size_t length = std::strlen(text);
    bool written = board_write(fd, text, length) == static_cast<ssize_t>(length);
    board_close(fd);
    if (!written) {
        std::printf("%s write failed (%s)\n", operation, path);
        return 0;
    }
    return 1;
}

}  // namespace

int CameraInit(int channel)
{
    return Command("CameraInit", channel, "1");
}

int CameraDeInit(int channel)
{
    return Command("CameraDeInit", channel, "0");
}

int CameraInitSetFps(int channel, int fps)
{
    char text[32];
    // An fps of 30 gives "1  30 1 ", with the number padded to three places.
    std::snprintf(text, sizeof text, "1 %3d 1 ", fps);
    ZV_TRACE(ZV_TRACE_INFO, "Camera Sensor Frame Rate Control (%d)", fps);
    return Command("CameraInitSetFps", channel, text);
}

int CameraSetFrameType(int channel, int type)
{
    // Type 0 sends 4 and type 1 sends 5; type 2 and any unknown type keep 6.
    const char* text = "6";
    switch (type) {
    case 0:
        text = "4";
        ZV_TRACE(ZV_TRACE_INFO, "Camera Sensor Frame Type (%d), ONLY ODD FILED\n", type);
        break;
    case 1:
        text = "5";
        ZV_TRACE(ZV_TRACE_INFO, "Camera Sensor Frame Type (%d), ONLY EVEN FILED\n", type);
        break;
    case 2:
        ZV_TRACE(ZV_TRACE_INFO, "Camera Sensor Frame Type (%d), ODD EVEN INTERLACED\n", type);
        break;
    default:
        ZV_TRACE(ZV_TRACE_INFO, "Camera Sensor Frame Type (%d), UNKNOWN -> default interlaced.\n", type);
        break;
    }
    return Command("CameraSetFrameType", channel, text);
}

int CameraParkingIn(int channel)
{
    // Parking in sends 9, and parking out sends 10, to the same control file.
    return Command("CameraParkingIn", channel, "9");
}

int CameraParkingOut(int channel)
{
    return Command("CameraParkingOut", channel, "10");
}
