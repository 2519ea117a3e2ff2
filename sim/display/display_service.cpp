// The display module of the simulator: screenshots, "/proc/fb", and the
// viewer window when there is a window system.
#include "sim_display.h"

#include "board_root.h"
#include "display_shared.h"
#include "png_file.h"
#include "sim_state.h"
#include "viewer.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>

SimLcdInputs SimReadLcdInputs()
{
    SimLcdInputs inputs;
    inputs.powered = SimPowerOn();
    inputs.panelOn = SimLcdPanelOn();
    inputs.backlightOn = SimGpioLevel(108) != 0;
    return inputs;
}

SimCommandResult SimScreenshot(const std::string& output, const std::string& file)
{
    int index = output == "lcd" ? 0 : (output == "tv" ? 1 : -1);
    if (index < 0 || file.empty())
        return {false, "usage: screenshot lcd|tv FILE.png"};
    // One compositor for every screenshot, so that a picture held while the
    // player moves its windows is shown as held.
    static std::mutex mutex;
    static SimCompositor compositor;
    std::lock_guard<std::mutex> guard(mutex);
    SimFrame frame;
    if (!compositor.compose(index, SimReadLcdInputs(), &frame))
        return {false, index == 1 ? "the TV output is off" : "the display cannot be read"};
    std::string error;
    if (!SimWritePng(file, frame, &error))
        return {false, error};
    return {true, output + " " + std::to_string(frame.width) + "x" + std::to_string(frame.height) + " written to " + file};
}

namespace {

class DisplayService : public SimService {
public:
    explicit DisplayService(const SimDisplayOptions& options) : m_options(options) {}

    bool start() override
    {
        // Power-on: the display starts from its reset state. Nothing of the
        // board runs yet, so no other process has these files mapped; a lock
        // left in them by an earlier run could otherwise look held.
        SimDisplayForget();
        std::remove(BoardPath("/var/run/sim/display.state").c_str());
        std::remove(BoardPath("/var/run/sim/vplanes.i420").c_str());
        const char* display = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if (m_options.headless || ((!display || !*display) && (!wayland || !*wayland)))
            return true;
        m_viewer = std::make_unique<SimViewer>(m_options.scale);
        // A window system that refuses us leaves the board running headless.
        if (!m_viewer->start())
            m_viewer.reset();
        return true;
    }

    void stop() override
    {
        if (m_viewer)
            m_viewer->stop();
        m_viewer.reset();
    }

private:
    SimDisplayOptions m_options;
    std::unique_ptr<SimViewer> m_viewer;
};

// boardctl hands over the words after the command name; a leading name is
// tolerated.
std::vector<std::string> Words(const std::vector<std::string>& args, const char* name)
{
    if (!args.empty() && args[0] == name)
        return std::vector<std::string>(args.begin() + 1, args.end());
    return args;
}

}  // namespace

void SimDisplayRegister(SimRegistry& registry, const SimDisplayOptions& options)
{
    registry.addCommand("screenshot", "screenshot lcd|tv FILE.png  write what the LCD or TV output shows",
        [](const std::vector<std::string>& args) {
            std::vector<std::string> words = Words(args, "screenshot");
            if (words.size() != 2)
                return SimCommandResult{false, "usage: screenshot lcd|tv FILE.png"};
            if (SimCheckOnly())
                return SimCommandResult{words[0] == "lcd" || words[0] == "tv", "usage: screenshot lcd|tv FILE.png"};
            return SimScreenshot(words[0], words[1]);
        });
    registry.markCheckable("screenshot");
    registry.addService(std::make_unique<DisplayService>(options));
}
