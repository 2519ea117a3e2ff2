// The simulator's camera module (sim_camera.h).
#include "sim_camera.h"

#include "board_root.h"
#include "camera_state.h"
#include "sim_state.h"

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

constexpr int kFrontNoticeKey = 183;
constexpr int kRearNoticeKey = 206;

// The rear video decoder's status ("/proc/tw9900_cif1") follows the rear
// camera's presence in the board state.
void WriteRearStatus(bool present)
{
    SimSetRearCamera(present);
}

std::vector<std::string> Words(const std::vector<std::string>& args, const char* name)
{
    if (!args.empty() && args[0] == name)
        return std::vector<std::string>(args.begin() + 1, args.end());
    return args;
}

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
    bool was = SimCameraPlugged(camera);
    SimCameraSetPlugged(camera, plugged);
    if (camera == SIM_CAMERA_REAR)
        WriteRearStatus(plugged);
    if (was && !plugged) {
        int key = camera == SIM_CAMERA_FRONT ? kFrontNoticeKey : kRearNoticeKey;
        injectKey(key, 1);
        injectKey(key, 0);
    }
}

SimCommandResult SimCameraUseSource(int camera, const std::string& file)
{
    namespace fs = std::filesystem;
    fs::path link = BoardPath(SimCameraSourcePath(camera));
    std::error_code error;
    if (file == "scene") {
        fs::remove(link, error);
        return {true, "scene in front of the camera; takes effect when the recorder opens it again"};
    }
    fs::path target = fs::absolute(file, error);
    if (error || !fs::is_regular_file(target, error))
        return {false, "no such file: " + file};
    fs::remove(link, error);
    fs::create_directories(link.parent_path(), error);
    fs::create_symlink(target, link, error);
    if (error)
        return {false, "cannot link " + link.string() + ": " + error.message()};
    return {true, target.string() + " in front of the camera; takes effect when the recorder opens it again"};
}

void SimCameraRegister(SimRegistry& registry, SimKeyInjector injectKey)
{
    if (!injectKey)
        injectKey = SimInjectKey;
    registry.addCommand("motion", "motion on|off  someone walks in front of the parked car",
        [](const std::vector<std::string>& args) {
            std::vector<std::string> w = Words(args, "motion");
            if (w.size() != 1 || (w[0] != "on" && w[0] != "off"))
                return SimCommandResult{false, "usage: motion on|off"};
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
    for (const char* name : {"motion", "cam", "camsource", "scene"})
        registry.markCheckable(name);
    registry.addService(std::make_unique<CameraService>());
}
