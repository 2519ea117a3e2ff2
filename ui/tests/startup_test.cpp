// bbui's order of start-up and of the quit handler, as the board's devices
// see it: one table of the steps and of every device call they make,
// recorded through the simulated board's own device models.
#include "bbui_start.h"
#include "board_root.h"
#include "dev_models.h"
#include "hvbbsetup.h"
#include "mixer_state.h"
#include "recording_device.h"
#include "sim_sound.h"
#include "sim_state.h"
#include "temp_board.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Kept global because the step observer is a plain function pointer and cannot carry the fixture.
uitest::DeviceLog* g_log = nullptr;

void Step(const char* name, bool starting)
{
    g_log->add(std::string(starting ? "start " : "stop ") + name);
}

class StartupTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_log = &m_log;
        for (const char* path : {"/dev/ZV_GPIO_Module", "/dev/i2c-0", "/dev/spidev1.0"}) {
            std::string p = path;
            // Each device path gets its simulated model wrapped in a recorder that writes every
            // call into m_log; the two input nodes below share a single recorder.
            auto model = p == "/dev/i2c-0" ? SimMakeMcuDevice() : p == "/dev/spidev1.0" ? SimMakeLcdPanelDevice() : SimMakeGpioDevice();
            SimRegisterDevice(p, std::make_shared<uitest::RecordingDevice>(model, &m_log));
        }
        auto input = std::make_shared<uitest::RecordingDevice>(SimMakeInputDevice(), &m_log);
        SimRegisterDevice("/dev/input/event0", input);
        SimRegisterDevice("/dev/input/event1", input);
        // The log daemon the program starts.
        std::filesystem::create_directories(m_root.host("/usr/bin"));
        // The program starts hvlog from the board root, so a built copy is put there first.
        std::filesystem::copy_file(ZV_HVLOG, m_root.host("/usr/bin/hvlog"));
        ASSERT_TRUE(SimSoundWriteConfig());
        for (const auto& [name, value] : SimSoundEnvironment())
            setenv(name.c_str(), value.c_str(), 1);
        // With this observer, each start and stop step appears in the log next to the device calls
        // it makes.
        BbuiSetStepObserver(Step);
    }
    void TearDown() override
    {
        // The observer is cleared first so that nothing writes to m_log after the fixture ends;
        // ALSA's cached global configuration is freed so the next test reads its own.
        BbuiSetStepObserver(nullptr);
        snd_config_update_free_global();
        unsetenv("ALSA_CONFIG_PATH");
        SetupRemoveShared();
        g_log = nullptr;
    }

    zvtest::TempBoardRoot m_root;
    uitest::DeviceLog m_log;
};

TEST_F(StartupTest, DevicesComeUpInOrderAndTheQuitHandlerTakesThemDownBackwards)
{
    SetupInit();
    SetupLoad();
    g_pBbAppInst->audioMode = 3;
    g_pBbSetupInst->voiceRecording = 0;
    g_pBbSetupInst->speakerVolume = 3;
    g_pBbSetupInst->lcdOffTime = 60;
    SimSetRearCamera(true);
    // Recording is limited to this thread, so the expected list holds the start and quit steps and
    // none of the watch thread's cycles; the Watch lines come from Prepare, which runs during
    // start-up.
    m_log.onlyThisThread();

    BbuiStartDevices();
    BbuiQuit();
    // The second call must add nothing to the log.
    BbuiQuit();  // the handler runs once, however often the program ends

    // Quit takes the steps down in reverse order of start-up and ends with the settings store;
    // Watch frees its three lines in reverse order of their requests.
    const Lines expected = {
        "start Audio",
        "start Gpio",
        "open /dev/ZV_GPIO_Module",
        "start Mcu",
        "open /dev/i2c-0",
        "start Lcd",
        "start Keypad",
        "open /dev/input/event0",
        "start Touch",
        "open /dev/input/event1",
        "start Gps",
        "ioctl /dev/ZV_GPIO_Module 0x40244780 106 GPS_PWR",
        "ioctl /dev/ZV_GPIO_Module 0x40084783 106 1",
        "ioctl /dev/ZV_GPIO_Module 0x00004781 106",
        "start Log",
        "start Watch",
        "ioctl /dev/ZV_GPIO_Module 0x40244780 198 DC_DETECT",
        "ioctl /dev/ZV_GPIO_Module 0x00004782 198",
        "ioctl /dev/ZV_GPIO_Module 0xc0084785 198",
        "ioctl /dev/ZV_GPIO_Module 0x40244780 157 PWR_EN",
        "ioctl /dev/ZV_GPIO_Module 0x40084783 157 1",
        "ioctl /dev/ZV_GPIO_Module 0x40244780 156 CHG_OFF",
        "ioctl /dev/ZV_GPIO_Module 0x40084783 156 1",
        // The quit handler.
        "stop Watch",
        "ioctl /dev/ZV_GPIO_Module 0x00004781 156",
        "ioctl /dev/ZV_GPIO_Module 0x00004781 157",
        "ioctl /dev/ZV_GPIO_Module 0x00004781 198",
        "stop Log",
        "stop Gps",
        "ioctl /dev/ZV_GPIO_Module 0x40244780 106 GPS_PWR",
        "ioctl /dev/ZV_GPIO_Module 0x40084783 106 0",
        "ioctl /dev/ZV_GPIO_Module 0x00004781 106",
        "stop Touch",
        "close /dev/input/event1",
        // The touch service leaves the LCD awake and lit.
        "open /dev/spidev1.0",
        "write /dev/spidev1.0 11",
        "write /dev/spidev1.0 29",
        "close /dev/spidev1.0",
        "ioctl /dev/ZV_GPIO_Module 0x40244780 108 BACKLIGHT_ON",
        "ioctl /dev/ZV_GPIO_Module 0x40084783 108 1",
        "ioctl /dev/ZV_GPIO_Module 0x00004781 108",
        "stop Keypad",
        "close /dev/input/event0",
        "stop Lcd",
        "stop Mcu",
        "close /dev/i2c-0",
        "stop Gpio",
        "close /dev/ZV_GPIO_Module",
        "stop Audio",
        "stop Setup",
    };
    Lines seen = m_log.take();
    EXPECT_EQ(seen, expected);
    // On a mismatch every recorded line is printed, so the actual order can be read and compared
    // with the table.
    if (seen != expected)
        for (const std::string& line : seen)
            std::printf("  seen: %s\n", line.c_str());
    EXPECT_EQ(g_pBbSetupInst, nullptr);  // the settings store was left
    EXPECT_EQ(SimGpioLevel(106), 0);

    // The audio step applied the settings: microphone muted (codec 3: its
    // PGA switches), speaker on at 3 x 20 %.
    SimMixerState mixer;
    ASSERT_TRUE(mixer.open(BoardPath(kSimSoundMixer)));
    for (int control = 0; control < kSimMixerControls; ++control) {
        std::string name = kSimMixerTable[control].name;
        int value = mixer.value(control, 0);
        // rfind at position 0 is a prefix test: every control whose name begins with "Mic PGA"
        // must be 0.
        if (name.rfind("Mic PGA", 0) == 0) {
            EXPECT_EQ(value, 0) << name;
        } else if (name == "Speaker Playback Switch") {
            EXPECT_EQ(value, 1);
        } else if (name == "Speaker Playback Volume") {
            // 60 % of 31 in integer arithmetic: 31 * 60 = 1860, divided by 100 gives 18.
            EXPECT_EQ(value, 31 * 60 / 100);
        }
    }
}

}  // namespace
