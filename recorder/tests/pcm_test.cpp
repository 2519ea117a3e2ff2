// The sound player and mixer on the simulated sound card: which file each
// use plays (told apart by loudness in the card's raw output), waiting,
// stopping, the buffer limit, the language, the time-out of a wait on a
// missing file, the open checks and the mixer.
#include "dvr_pcm.h"
#include "dvr_time.h"
#include "hvbbsetup.h"
#include "sim_sound.h"
#include "temp_board.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A square wave of `frames` samples at +-amplitude: the amplitude names
// the file in the card's output.
std::string Tone(int frames, int amplitude)
{
    std::string data(static_cast<std::size_t>(frames) * 2, '\0');
    for (int i = 0; i < frames; ++i) {
        // The sign flips every 20 samples: samples 0-19 are negative, 20-39 positive, and so on.
        // Each sample's magnitude is always exactly the amplitude.
        std::int16_t v = static_cast<std::int16_t>((i / 20) % 2 ? amplitude : -amplitude);
        std::memcpy(&data[static_cast<std::size_t>(i) * 2], &v, 2);
    }
    return data;
}

std::atomic<long> g_fakeMs {0};
long JumpingClock()
{
    // Starting from 0, the calls return 7000, 14000, 21000 and so on.
    return g_fakeMs += 7000;  // every look at the clock: 7 s later
}

class PcmTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The settings must exist before the language is set. Language 1 picks the "en" folder, as
        // the file names in later tests show.
        ASSERT_EQ(SetupInit(), 0);
        g_pBbSetupInst->language = 1;
        // The simulated card's configuration and environment are in place before the player opens,
        // so the player uses the simulated card.
        ASSERT_TRUE(SimSoundWriteConfig());
        for (const auto& [name, value] : SimSoundEnvironment())
            setenv(name.c_str(), value.c_str(), 1);
        m_player = DVRPCMPlayer_Open(22050, 1, 16);
        ASSERT_NE(m_player, nullptr);
    }
    void TearDown() override
    {
        // The player closes before its time source is reset and ALSA's cached global configuration
        // is freed. Together with removing ALSA_CONFIG_PATH, this makes the next test load its own
        // card configuration.
        DVRPCMPlayer_Close(m_player);
        DVRSetmsTimeSource(nullptr);
        snd_config_update_free_global();
        unsetenv("ALSA_CONFIG_PATH");
        SetupExit();
        SetupRemoveShared();
    }
    void Sound(int language, int index, const std::string& data)
    {
        // Writes the data under /usr/pcm/ using the name the player itself derives for that
        // language and index.
        zvtest::WriteFile(m_root.host(std::string("/usr/pcm/") + DVRPCMPlayer_SoundName(language, index)), data);
    }
    std::vector<std::int16_t> Played() const
    {
        std::string raw = zvtest::ReadFile(m_root.host(kSimSoundPlayed));
        // The card's raw output is read as 16-bit samples; a trailing odd byte is dropped.
        std::vector<std::int16_t> samples(raw.size() / 2);
        std::memcpy(samples.data(), raw.data(), samples.size() * 2);
        return samples;
    }
    // Samples of the card's output at exactly +-amplitude, and where the
    // first and last of them are.
    struct Heard {
        int count = 0;
        long first = -1, last = -1;
    };
    // Both positions stay -1 when no sample has that magnitude.
    Heard Find(int amplitude) const
    {
        Heard h;
        std::vector<std::int16_t> samples = Played();
        for (std::size_t i = 0; i < samples.size(); ++i) {
            if (std::abs(samples[i]) != amplitude)
                continue;
            ++h.count;
            if (h.first < 0)
                h.first = static_cast<long>(i);
            h.last = static_cast<long>(i);
        }
        return h;
    }

    zvtest::TempBoardRoot m_root;
    DVRPCM_HANDLE m_player = nullptr;
};

TEST_F(PcmTest, EveryUsePlaysItsOwnFileWhole)
{
    // The sounds the recorder plays, by index: chimes and prompts.
    const int uses[] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 11, 15, 17, 18, 19, 20, 22};
    const int frames = 1531;  // not a whole number of the device's chunks
    for (int index : uses)
        Sound(1, index, Tone(frames, 500 + 100 * index));
    for (int index : uses)
        ASSERT_EQ(DVRPCMPlayer_Play(m_player, index, 0, 1), 1) << index;
    for (int index : uses) {
        Heard h = Find(500 + 100 * index);
        // A count equal to the frame count means the file played exactly once and whole.
        EXPECT_EQ(h.count, frames) << "sound " << index << " (" << DVRPCMPlayer_SoundName(1, index) << ")";
    }
    EXPECT_STREQ(DVRPCMPlayer_SoundName(1, 0), "event.pcm");
    EXPECT_STREQ(DVRPCMPlayer_SoundName(1, 22), "en/20.pcm");
}

TEST_F(PcmTest, TheSettingsLanguageChoosesTheFolder)
{
    for (int language = 0; language < DVR_PCM_LANGUAGES; ++language)
        Sound(language, 5, Tone(900, 1000 + 1000 * language));
    EXPECT_STREQ(DVRPCMPlayer_SoundName(0, 5), "ko/2-03.pcm");
    // Only languages 0, 3, 5 and 2 are set before a play, so only their tones may be heard.
    for (int language : {0, 3, 5, 2}) {
        g_pBbSetupInst->language = language;
        ASSERT_EQ(DVRPCMPlayer_Play(m_player, 5, 0, 1), 1);
    }
    for (int language = 0; language < DVR_PCM_LANGUAGES; ++language) {
        bool played = language == 0 || language == 3 || language == 5 || language == 2;
        EXPECT_EQ(Find(1000 + 1000 * language).count, played ? 900 : 0) << "language " << language;
    }
}

TEST_F(PcmTest, ASecondSoundWaitsForTheFirstUnlessItStopsIt)
{
    // At 22050 frames a second, 6615 frames last 0.3 s and 110250 frames last 5 s.
    Sound(1, 3, Tone(6615, 3000));    // 0.3 s
    Sound(1, 4, Tone(1000, 4000));
    Sound(1, 5, Tone(110250, 5000));  // 5 s
    ASSERT_EQ(DVRPCMPlayer_Play(m_player, 3, 0, 0), 1);
    ASSERT_EQ(DVRPCMPlayer_Play(m_player, 4, 0, 1), 1);
    Heard first = Find(3000), second = Find(4000);
    EXPECT_EQ(first.count, 6615) << "played out";
    EXPECT_EQ(second.count, 1000);
    // The second sound starts after the first one's last sample, so the two do not mix.
    EXPECT_GT(second.first, first.last);

    ASSERT_EQ(DVRPCMPlayer_Play(m_player, 5, 0, 0), 1);
    // The long sound has begun (however slowly the machine plays it) ...
    for (auto until = Clock::now() + std::chrono::seconds(10); Find(5000).count == 0 && Clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GT(Find(5000).count, 0);
    // ... and a sound that stops it, played to its end, cuts it: less than
    // its 5 s was played, and the stopping sound played whole after it.
    ASSERT_EQ(DVRPCMPlayer_Play(m_player, 4, 1, 1), 1);
    Heard cut = Find(5000);
    // 110250 - 22050 = 88200 samples: at least a full second of the long sound was cut.
    EXPECT_LT(cut.count, 110250 - 22050) << "the long sound was cut";
    Heard stopping = Find(4000);
    // 2000 counts the 1000 samples played earlier plus the 1000 played now.
    EXPECT_EQ(stopping.count, 2000) << "and the stopping sound played whole";
    EXPECT_GT(stopping.last, cut.last) << "after it";
}

TEST_F(PcmTest, AFileBeyondTheBufferIsReadOnlyToItsSize)
{
    // 300000 frames of 2 bytes each are 600000 bytes, more than the 524288-byte buffer. The
    // printed data size shows the read stops there.
    Sound(1, 6, Tone(300000, 6000));  // 600000 bytes
    Sound(1, 1, Tone(500, 1100));
    testing::internal::CaptureStdout();
    ASSERT_EQ(DVRPCMPlayer_Play(m_player, 6, 0, 0), 1);
    ASSERT_EQ(DVRPCMPlayer_Play(m_player, 1, 1, 1), 1);  // cut it short
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("pcmfile : /usr/pcm/en/04.pcm\n"), std::string::npos) << out;
    EXPECT_NE(out.find("DVRPCMPlayerCmdTask bufsize(524288)datasize(524288)\n"), std::string::npos) << out;
}

TEST_F(PcmTest, WaitingForAMissingFileTimesOut)
{
    // Every clock read jumps 7 s ahead, so the player's 30 s wait runs out after a few reads of
    // real time.
    DVRSetmsTimeSource(JumpingClock);
    testing::internal::CaptureStdout();
    auto begin = Clock::now();
    // No file was written for index 21 (en/19.pcm), so the wait fails and the call returns 0.
    EXPECT_EQ(DVRPCMPlayer_Play(m_player, 21, 1, 1), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_LT(Clock::now() - begin, std::chrono::seconds(5)) << "30 s of the injected clock";
    EXPECT_NE(out.find("DVRPCMPlayerCmdTask can not open file:/usr/pcm/en/19.pcm\n"), std::string::npos) << out;
    EXPECT_NE(out.find("DVRPCMPlayer_Play sem_timedwait timeout"), std::string::npos) << out;
    // The real clock is restored before the next play so its wait is normal again.
    DVRSetmsTimeSource(nullptr);
    // The player goes on with the next sound.
    Sound(1, 2, Tone(700, 2200));
    EXPECT_EQ(DVRPCMPlayer_Play(m_player, 2, 0, 1), 1);
    EXPECT_EQ(Find(2200).count, 700);
}

TEST_F(PcmTest, OpenRefusesBadFormatsAndASecondPlayer)
{
    struct Case {
        int rate, channels, bits;
        const char* printed;
    } cases[] = {
        {22050, 3, 16, "DVRPCMPlayer_Open invalid channel param\n"},
        {7999, 1, 16, "DVRPCMPlayer_Open invalid rate param\n"},
        {48001, 2, 16, "DVRPCMPlayer_Open invalid rate param\n"},
        {22050, 1, 24, "DVRPCMPlayer_Open invalid bitpersample param. only 16bit sample support\n"},
    };
    // The fixture's player is closed first, so each case below can only fail on its format.
    DVRPCMPlayer_Close(m_player);
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(DVRPCMPlayer_Open(c.rate, c.channels, c.bits), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    }
    // 8000 Hz stereo is inside the accepted range that 7999 and 48001 fall just outside. TearDown
    // closes this player.
    m_player = DVRPCMPlayer_Open(8000, 2, 16);
    ASSERT_NE(m_player, nullptr);
    testing::internal::CaptureStdout();
    // While one player is open, a second open returns null.
    EXPECT_EQ(DVRPCMPlayer_Open(22050, 1, 16), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "a second open is refused silently";
}

TEST_F(PcmTest, MixerMutesAndSetsVolumes)
{
    // The audio mode chooses which mixer controls are driven. Mode 3 reaches the Mic PGA MICP
    // switch instead.
    g_pBbAppInst->audioMode = 1;
    auto has = [](const char* line) { return SimSoundReport().find(line) != std::string::npos; };
    testing::internal::CaptureStdout();
    EXPECT_EQ(SetAlsaVolume(0, 0), 0);
    EXPECT_TRUE(has("  Playback Switch: off\n")) << SimSoundReport();
    EXPECT_EQ(SetAlsaVolume(0, 60), 0);
    EXPECT_TRUE(has("  Playback Switch: on\n"));
    // Volume 60 shows as 18/31, and volume 100 on the boost control below shows as 3/3. Both are
    // consistent with a percentage of the control's range, rounded down.
    EXPECT_TRUE(has("  Speaker Playback Volume: 18/31 18/31\n")) << SimSoundReport();
    EXPECT_EQ(SetAlsaMute(2, 1), 0);
    EXPECT_TRUE(has("  RECMIXL Mixer Mic1 Capture Switch: off\n")) << SimSoundReport();
    EXPECT_EQ(SetAlsaVolume(2, 100), 0);
    EXPECT_TRUE(has("  Mic1 Boost (+30dB) Playback Volume: 3/3\n")) << SimSoundReport();
    g_pBbAppInst->audioMode = 3;
    EXPECT_EQ(SetAlsaMute(1, 1), 0);
    EXPECT_TRUE(has("  Mic PGA MICP Playback Switch: off\n")) << SimSoundReport();
    // An element the mixer does not have gives -5.
    EXPECT_EQ(SetAlsaMuteControl(0, "No Such Element", 1), -5);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("++ Speaker\n"), std::string::npos);
}

}  // namespace
