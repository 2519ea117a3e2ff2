// The audio service on the simulated sound card: the mixer controls each
// call sets in both codec variants (read back from the card's shared mixer
// state), and playback of raw files through the card's PCM.
#include "audio.h"
#include "board_root.h"
#include "hvbbsetup.h"
#include "mixer_state.h"
#include "sim_sound.h"
#include "temp_board.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>

namespace {

// Indexes into the card's control table (sim/sound/mixer_state.cpp).
enum Control {
    kSpeakerVolume = 0,
    kSpeakerSwitch = 1,
    kHeadphoneVolume = 2,
    kPlaybackSwitch = 3,
    kMicBoost = 4,
    kCaptureVolume = 5,
    kRecMixL = 6,
    kRecMixR = 7,
    kPgaAux = 8,
    kPgaMicN = 9,
    kPgaMicP = 10,
};
// A value no call of the service writes, so untouched controls show.
const int kUntouched[kSimMixerControls] = {7, 1, 7, 1, 1, 7, 1, 1, 1, 1, 1};

class AudioTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SetupInit(), 0);
        ASSERT_TRUE(SimSoundWriteConfig());
        for (const auto& [name, value] : SimSoundEnvironment())
            setenv(name.c_str(), value.c_str(), 1);
        ASSERT_TRUE(m_mixer.open(BoardPath(kSimSoundMixer)));
        AudioInit(22050, 1, 16);
    }
    void TearDown() override
    {
        AudioExit();
        snd_config_update_free_global();
        unsetenv("ALSA_CONFIG_PATH");
        SetupExit();
        SetupRemoveShared();
    }
    void Reset()
    {
        for (int c = 0; c < kSimMixerControls; ++c)
            for (int ch = 0; ch < 2; ++ch)
                m_mixer.set(c, ch, kUntouched[c]);
    }
    // Controls whose value is no longer the untouched one (channel 0; both
    // channels must agree).
    std::map<int, int> Changed()
    {
        std::map<int, int> changed;
        for (int c = 0; c < kSimMixerControls; ++c) {
            EXPECT_EQ(m_mixer.value(c, 0), m_mixer.value(c, kSimMixerTable[c].channels - 1)) << kSimMixerTable[c].name;
            if (m_mixer.value(c, 0) != kUntouched[c])
                changed[c] = m_mixer.value(c, 0);
        }
        return changed;
    }
    std::string Played(const char* file) const { return zvtest::ReadFile(m_root.host(file)); }

    zvtest::TempBoardRoot m_root;
    SimMixerState m_mixer;
};

TEST_F(AudioTest, MixerControlsOfBothCodecVariants)
{
    struct Case {
        int mode;
        const char* what;
        int (*call)();
        int result;
        std::map<int, int> changed;
    };
    const Case cases[] = {
        // Codec 1: one "Playback" switch for speaker and headphone.
        {1, "speaker 60%", [] { return AudioSetVolume(AUDIO_SPEAKER, 60); }, 1, {{kSpeakerVolume, 18}}},
        {1, "speaker 0%", [] { return AudioSetVolume(AUDIO_SPEAKER, 0); }, 1, {{kPlaybackSwitch, 0}, {kSpeakerVolume, 0}}},
        {1, "headphone 100%", [] { return AudioSetVolume(AUDIO_HEADPHONE, 100); }, 1, {{kHeadphoneVolume, 31}}},
        {1, "headphone mute", [] { return AudioSetMute(AUDIO_HEADPHONE, 1); }, 1, {{kPlaybackSwitch, 0}}},
        {1, "microphone mute", [] { return AudioSetMute(AUDIO_MIC, 1); }, 1, {{kRecMixL, 0}, {kRecMixR, 0}}},
        {1, "microphone 67%", [] { return AudioSetVolume(AUDIO_MIC, 67); }, 1, {{kMicBoost, 3 * 67 / 100}}},
        // Codec 3: the speaker has its own switch, no headphone, the
        // microphone through its PGA switches and the capture volume.
        {3, "speaker 60%", [] { return AudioSetVolume(AUDIO_SPEAKER, 60); }, 1, {{kSpeakerVolume, 18}}},
        {3, "speaker mute", [] { return AudioSetMute(AUDIO_SPEAKER, 1); }, 1, {{kSpeakerSwitch, 0}}},
        {3, "speaker 0%", [] { return AudioSetVolume(AUDIO_SPEAKER, 0); }, 1, {{kSpeakerSwitch, 0}, {kSpeakerVolume, 0}}},
        {3, "headphone 50%", [] { return AudioSetVolume(AUDIO_HEADPHONE, 50); }, 0, {}},
        {3, "headphone mute", [] { return AudioSetMute(AUDIO_HEADPHONE, 1); }, 0, {}},
        {3, "microphone mute", [] { return AudioSetMute(AUDIO_MIC, 1); }, 1, {{kPgaAux, 0}, {kPgaMicN, 0}, {kPgaMicP, 0}}},
        {3, "microphone 50%", [] { return AudioSetVolume(AUDIO_MIC, 50); }, 1, {{kCaptureVolume, 31}}},
        // Any other variant: nothing is touched.
        {0, "speaker 60%", [] { return AudioSetVolume(AUDIO_SPEAKER, 60); }, 0, {}},
        {2, "microphone mute", [] { return AudioSetMute(AUDIO_MIC, 1); }, 0, {}},
        {1, "no such index", [] { return AudioSetVolume(3, 50); }, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("audioMode ") + std::to_string(c.mode) + ": " + c.what);
        g_pBbAppInst->audioMode = c.mode;
        Reset();
        EXPECT_EQ(c.call(), c.result);
        EXPECT_EQ(Changed(), c.changed);
    }
}

TEST_F(AudioTest, ZeroPercentSwitchesOffAndAnyOtherOn)
{
    g_pBbAppInst->audioMode = 3;
    Reset();
    m_mixer.set(kSpeakerSwitch, 0, 0);
    m_mixer.set(kSpeakerSwitch, 1, 0);
    EXPECT_EQ(AudioSetVolume(AUDIO_SPEAKER, 1), 1);
    EXPECT_EQ(m_mixer.value(kSpeakerSwitch, 0), 1);
    EXPECT_EQ(m_mixer.value(kSpeakerVolume, 0), 0);  // 31 x 1 / 100
}

// Waits (ceiling 20 s) until the card's log holds `lines` lines.
bool WaitForSounds(const std::string& logPath, int lines)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        std::ifstream in(logPath);
        int count = 0;
        for (std::string line; std::getline(in, line);)
            ++count;
        if (count >= lines)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST_F(AudioTest, ShortFileIsOnePeriodPaddedWithSilence)
{
    std::string sound(3000, '\0');
    for (size_t i = 0; i < sound.size(); ++i)
        sound[i] = static_cast<char>(0x11 + i % 97);
    zvtest::WriteFile(m_root.host("/usr/pcm/short.pcm"), sound);
    ASSERT_EQ(AudioPlayPCM("/usr/pcm/short.pcm"), 1);
    EXPECT_EQ(AudioPlayPCM("/usr/pcm/short.pcm"), 0);  // the first one was not stopped
    ASSERT_TRUE(WaitForSounds(m_root.host(kSimSoundLog), 1));
    EXPECT_EQ(AudioStopPCM(), 0);

    std::string played = Played(kSimSoundPlayed);
    ASSERT_GT(played.size(), sound.size());
    EXPECT_EQ(played.substr(0, sound.size()), sound);
    EXPECT_EQ(played.find_first_not_of('\0', sound.size()), std::string::npos);
    EXPECT_EQ(played.size() % 2, 0u);
    std::string log = Played(kSimSoundLog);
    EXPECT_NE(log.find(std::to_string(played.size() / 2) + " frames, 22050 Hz, 1 ch"), std::string::npos) << log;

    // Stopped: the next sound plays.
    EXPECT_EQ(AudioPlayPCM("/usr/pcm/short.pcm"), 1);
    ASSERT_TRUE(WaitForSounds(m_root.host(kSimSoundLog), 2));
    AudioStopPCM();
    EXPECT_EQ(AudioPlayPCM(nullptr), 0);
}

TEST_F(AudioTest, TheBoardsKeyBeepPlays)
{
    // The beep made at build time: 22050 Hz, mono, 16-bit, about 0.12 s.
    std::string beep = zvtest::ReadFile(std::string(ZV_BOARD_FILES) + "/usr/pcm/beep.pcm");
    ASSERT_GE(beep.size(), 2u * 22050 / 10);
    ASSERT_LE(beep.size(), 2u * 22050 / 5);
    zvtest::WriteFile(m_root.host("/usr/pcm/beep.pcm"), beep);
    ASSERT_EQ(AudioPlayPCM("/usr/pcm/beep.pcm"), 1);
    ASSERT_TRUE(WaitForSounds(m_root.host(kSimSoundLog), 1));
    AudioStopPCM();
    EXPECT_EQ(Played(kSimSoundPlayed).substr(0, beep.size()), beep);
}

TEST_F(AudioTest, MissingOrEmptyFilePlaysNothing)
{
    zvtest::WriteFile(m_root.host("/usr/pcm/empty.pcm"), "");
    for (const char* path : {"/usr/pcm/none.pcm", "/usr/pcm/empty.pcm"}) {
        ASSERT_EQ(AudioPlayPCM(path), 1);
        AudioStopPCM();  // the thread ended by itself; this joins it
    }
    EXPECT_TRUE(Played(kSimSoundPlayed).empty());
}

}  // namespace
