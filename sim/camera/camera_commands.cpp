// The simulator's camera module (sim_camera.h).
#include "sim_camera.h"

#include "board_root.h"
#include "camera_state.h"
#include "sim_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

// These are the notice keys for the front and rear camera; SimCameraPlug picks one by the camera
// index.
constexpr int kFrontNoticeKey = 183;
constexpr int kRearNoticeKey = 206;

// The rear video decoder's status ("/proc/tw9900_cif1") follows the rear
// camera's presence in the board state.
void WriteRearStatus(bool present)
{
    SimSetRearCamera(present);
}

// A leading command name is removed when present. For example, {"motion", "on"} and {"on"} both
// give {"on"}.
std::vector<std::string> Words(const std::vector<std::string>& args, const char* name)
{
    if (!args.empty() && args[0] == name)
        return std::vector<std::string>(args.begin() + 1, args.end());
    return args;
}

// The only service of the module. Each start puts the world back to power-on; stop has nothing to
// release.
class CameraService : public SimService {
public:
    bool start() override
    {
        // Power-on: both cameras in place, nobody in front, daylight.
        SimCameraSetPlugged(SIM_CAMERA_FRONT, true);
        SimCameraSetPlugged(SIM_CAMERA_REAR, true);
        SimCameraSetMotion(false);
        SimCameraSetNight(false);
        WriteRearStatus(true);
        return true;
    }
    void stop() override {}
};

}  // namespace

void SimCameraPlug(int camera, bool plugged, const SimKeyInjector& injectKey)
{
    // The old state is read before it is changed, so a notice is sent only when a plugged camera
    // goes out. Unplugging one that is already out, or plugging one in, sends no key.
    bool was = SimCameraPlugged(camera);
    SimCameraSetPlugged(camera, plugged);
    // The rear status is written on every call, repeats included.
    if (camera == SIM_CAMERA_REAR)
        WriteRearStatus(plugged);
    if (was && !plugged) {
        int key = camera == SIM_CAMERA_FRONT ? kFrontNoticeKey : kRearNoticeKey;
        // A press (1) followed by a release (0) of the same key.
        injectKey(key, 1);
        injectKey(key, 0);
    }
}

SimCommandResult SimCameraUseSource(int camera, const std::string& file)
{
    // The frames are the world's, not the board's: the simulator opens the
    // host file itself and keeps it open; the camera reads it through that
    // descriptor. Nothing of the host is linked into the board.
    static std::mutex mutex;
    // held keeps one descriptor per camera, indexed directly by camera (0 or 1), open until a
    // later call replaces it. The static mutex keeps two concurrent commands from crossing here.
    static int held[2] = {-1, -1};
    std::lock_guard<std::mutex> hold(mutex);
    int fd = -1;
    if (file != "scene") {
        // O_NONBLOCK keeps the open from waiting for a writer when the file is a FIFO; the fstat
        // check that follows then refuses it.
        fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return {false, "cannot open " + file + ": " + std::strerror(errno)};
        struct stat info {};
        // The check is made on the opened descriptor, so it applies to the same object the camera
        // will read. A folder, a FIFO, a device or an empty file is refused.
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0) {
            ::close(fd);
            return {false, file + " is not a file of frames (a regular file, not empty)"};
        }
    }
    // A board file left at the camera's source (by earlier simulators, or
    // put there by hand) would be taken first: removed, never followed.
    std::string board = BoardPathNoFollow(SimCameraSourcePath(camera));
    // ENOENT just means nothing was left at the source path.
    if (::unlink(board.c_str()) != 0 && errno != ENOENT) {
        // errno is saved before close can overwrite it.
        std::string why = std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        return {false, "cannot replace the camera's source " + std::string(SimCameraSourcePath(camera)) + ": " + why};
    }
    // For "scene", the source is set to pid 0 and fd -1. Each failure above returns before this
    // point, so the previous source and held descriptor stay as they were.
    SimCameraSetHostSource(camera, fd >= 0 ? ::getpid() : 0, fd);
    // The old descriptor is closed only after the new source is set.
    if (held[camera] >= 0)
        ::close(held[camera]);
    held[camera] = fd;
    if (fd < 0)
        return {true, "scene in front of the camera; takes effect when the recorder opens it again"};
    return {true, file + " in front of the camera; takes effect when the recorder opens it again"};
}

void SimCameraRegister(SimRegistry& registry, SimKeyInjector injectKey)
{
    // Without an injector, SimInjectKey sends the keys; tests pass one that records them.
    if (!injectKey)
        injectKey = SimInjectKey;
    registry.addCommand("motion", "motion on|off  someone walks in front of the parked car",
        [](const std::vector<std::string>& args) {
            std::vector<std::string> w = Words(args, "motion");
            if (w.size() != 1 || (w[0] != "on" && w[0] != "off"))
                return SimCommandResult{false, "usage: motion on|off"};
            // Each command checks its words first. In check-only mode, a valid command returns ok
            // with empty text and changes nothing.
            if (SimCheckOnly())
                return SimCommandResult{true, ""};
            SimCameraSetMotion(w[0] == "on");
            return SimCommandResult{true, "motion " + w[0]};
        });
    registry.addCommand("cam", "cam unplug|plug front|rear  pull or reconnect a camera",
        [injectKey](const std::vector<std::string>& args) {
            std::vector<std::string> w = Words(args, "cam");
            if (w.size() != 2 || (w[0] != "unplug" && w[0] != "plug") || (w[1] != "front" && w[1] != "rear"))
                return SimCommandResult{false, "usage: cam unplug|plug front|rear"};
            if (SimCheckOnly())
                return SimCommandResult{true, ""};
            SimCameraPlug(w[1] == "front" ? SIM_CAMERA_FRONT : SIM_CAMERA_REAR, w[0] == "plug", injectKey);
            return SimCommandResult{true, w[1] + " camera " + (w[0] == "plug" ? "plugged" : "unplugged")};
        });
    registry.addCommand("camsource",
        "camsource front|rear FILE.i420|scene  raw I420 frames (of the recorder's size) in place of the scene",
        [](const std::vector<std::string>& args) {
            std::vector<std::string> w = Words(args, "camsource");
            // Only the camera word is checked here; the file, or "scene", is checked by
            // SimCameraUseSource.
            if (w.size() != 2 || (w[0] != "front" && w[0] != "rear"))
                return SimCommandResult{false, "usage: camsource front|rear FILE.i420|scene"};
            if (SimCheckOnly())
                return SimCommandResult{true, ""};
            return SimCameraUseSource(w[0] == "front" ? SIM_CAMERA_FRONT : SIM_CAMERA_REAR, w[1]);
        });
    registry.addCommand("scene", "scene day|night  light of the camera scenes",
        [](const std::vector<std::string>& args) {
            std::vector<std::string> w = Words(args, "scene");
            if (w.size() != 1 || (w[0] != "day" && w[0] != "night"))
                return SimCommandResult{false, "usage: scene day|night"};
            if (SimCheckOnly())
                return SimCommandResult{true, ""};
            SimCameraSetNight(w[0] == "night");
            return SimCommandResult{true, "scene " + w[0]};
        });
    // All four commands are marked as checkable.
    for (const char* name : {"motion", "cam", "camsource", "scene"})
        registry.markCheckable(name);
    registry.addService(std::make_unique<CameraService>());
}
