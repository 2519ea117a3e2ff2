// The simulated sound card: real-time playback into the raw file, capture
// from a file, and the mixer shared between processes.
#include "board_root.h"
#include "fake_registry.h"
#include "sim_sound.h"
#include "temp_board.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

// Each test gets a fresh temporary board root (m_root is built before the constructor body runs),
// registers the module into a fake registry, starts its one service to write the ALSA file, and
// exports ALSA_CONFIG_PATH.
class SoundTest : public testing::Test {
protected:
    SoundTest()
    {
        SimSoundRegister(m_registry);
        EXPECT_TRUE(m_registry.services.at(0)->start());
        for (const auto& [name, value] : SimSoundEnvironment())
            setenv(name.c_str(), value.c_str(), 1);
    }
    ~SoundTest() override
    {
        // ALSA caches its global configuration. Freeing it makes the next test reread the next
        // board root's file.
        snd_config_update_free_global();
        unsetenv("ALSA_CONFIG_PATH");
    }

    // Opens "default" the way the recorder's and the UI's players do.
    snd_pcm_t* openPcm(snd_pcm_stream_t stream, unsigned int rate, snd_pcm_uframes_t* period)
    {
        snd_pcm_t* pcm = nullptr;
        int err = snd_pcm_open(&pcm, "default", stream, 0);
        EXPECT_EQ(err, 0) << snd_strerror(err);
        if (err < 0)
            return nullptr;
        snd_pcm_hw_params_t* hw;
        snd_pcm_hw_params_alloca(&hw);
        snd_pcm_hw_params_any(pcm, hw);
        EXPECT_EQ(snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED), 0);
        EXPECT_EQ(snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16_LE), 0);
        EXPECT_EQ(snd_pcm_hw_params_set_channels(pcm, hw, 1), 0);
        EXPECT_EQ(snd_pcm_hw_params_set_rate(pcm, hw, rate, 0), 0);
        unsigned int periods = 4;
        EXPECT_EQ(snd_pcm_hw_params_set_periods_near(pcm, hw, &periods, nullptr), 0);
        *period = 4096;
        EXPECT_EQ(snd_pcm_hw_params_set_period_size_near(pcm, hw, period, nullptr), 0);
        EXPECT_EQ(snd_pcm_hw_params(pcm, hw), 0);
        snd_pcm_sw_params_t* sw;
        snd_pcm_sw_params_alloca(&sw);
        snd_pcm_sw_params_current(pcm, sw);
        // With avail_min set to a period, poll reports the device ready only once a whole period
        // fits.
        snd_pcm_sw_params_set_avail_min(pcm, sw, *period);
        snd_pcm_sw_params_set_start_threshold(pcm, sw, 0);
        EXPECT_EQ(snd_pcm_sw_params(pcm, sw), 0);
        return pcm;
    }

    zvtest::TempBoardRoot m_root;
    FakeRegistry m_registry;
};

TEST_F(SoundTest, OneSecondOfSamplesTakesOneSecondAndLandsInTheRawFile)
{
    const unsigned int rate = 22050;
    snd_pcm_uframes_t period = 0;
    snd_pcm_t* pcm = openPcm(SND_PCM_STREAM_PLAYBACK, rate, &period);
    ASSERT_NE(pcm, nullptr);
    EXPECT_EQ(period, 4096u);
    // One second at 22050 Hz is 22050 mono frames. The i * 37 pattern makes lost or reordered
    // frames fail the byte comparison.
    std::vector<std::int16_t> samples(rate);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(i * 37);

    auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(snd_pcm_writei(pcm, samples.data(), samples.size()), snd_pcm_sframes_t(rate));
    // Drain returns only after the plugin's clock position reaches every written frame, so it
    // takes real time.
    EXPECT_EQ(snd_pcm_drain(pcm), 0);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    snd_pcm_close(pcm);
    // Real time, with room for a busy machine.
    EXPECT_GT(seconds, 0.95);
    EXPECT_LT(seconds, 1.5);

    std::string raw = zvtest::ReadFile(BoardPath(kSimSoundPlayed));
    // The played file is appended to, but the root is fresh, so it holds only this sound: 22050 ×
    // 2 = 44100 bytes.
    ASSERT_EQ(raw.size(), samples.size() * 2);
    EXPECT_EQ(std::memcmp(raw.data(), samples.data(), raw.size()), 0);
    SimCommandResult report = m_registry.run("sound", {});
    // Closing the PCM wrote the log line: 22050 frames ÷ 22050 Hz = 1.00 s.
    EXPECT_NE(report.text.find("22050 frames, 22050 Hz, 1 ch, 1.00 s"), std::string::npos) << report.text;
    // Both channels still hold the initial 24 out of 31.
    EXPECT_NE(report.text.find("Speaker Playback Volume: 24/31 24/31"), std::string::npos) << report.text;
}

// The players' own loop: non-blocking writes of whole periods, the last one
// padded with silence, then a blocking drain.
TEST_F(SoundTest, NonBlockingPeriodWritesPlayOutAfterTheDrain)
{
    snd_pcm_t* pcm = nullptr;
    ASSERT_EQ(snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK), 0);
    // A latency of 400000 µs bounds the buffer; ALSA chooses the period, which the test reads
    // back.
    ASSERT_EQ(snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, 22050, 0, 400000), 0);
    snd_pcm_uframes_t buffer = 0, period = 0;
    ASSERT_EQ(snd_pcm_get_params(pcm, &buffer, &period), 0);
    std::vector<std::int16_t> chunk(period, 0);
    for (int i = 0; i < 1500; ++i)
        chunk[i] = static_cast<std::int16_t>(i + 1);  // a 3000-byte sound

    auto begin = std::chrono::steady_clock::now();
    std::size_t written = 0;
    int periods = 0;
    // Writes only whole periods. When less than a period is free, it waits on the timer-driven
    // poll, which paces the loop at playback speed.
    while (periods < 6) {
        snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm);
        ASSERT_GE(avail, 0);
        if (avail < snd_pcm_sframes_t(period)) {
            snd_pcm_wait(pcm, 100);
            continue;
        }
        snd_pcm_sframes_t n = snd_pcm_writei(pcm, chunk.data(), period);
        ASSERT_EQ(n, snd_pcm_sframes_t(period));
        written += n;
        ++periods;
    }
    // A full buffer refuses more at once instead of blocking.
    while (snd_pcm_avail_update(pcm) >= snd_pcm_sframes_t(period)) {
        ASSERT_EQ(snd_pcm_writei(pcm, chunk.data(), period), snd_pcm_sframes_t(period));
        written += period;
    }
    EXPECT_EQ(snd_pcm_writei(pcm, chunk.data(), period), -EAGAIN);
    // Drain is done blocking, so it returns only once everything has played.
    ASSERT_EQ(snd_pcm_nonblock(pcm, 0), 0);
    ASSERT_EQ(snd_pcm_drain(pcm), 0);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    snd_pcm_close(pcm);
    // Playback never runs ahead of the data, so the total time tracks written ÷ 22050 seconds,
    // with small slack below and more above.
    EXPECT_GT(seconds, written / 22050.0 - 0.05);
    EXPECT_LT(seconds, written / 22050.0 + 0.5);
    std::string raw = zvtest::ReadFile(BoardPath(kSimSoundPlayed));
    ASSERT_EQ(raw.size(), written * 2);
    // Every period wrote the same chunk, so comparing the first period is enough.
    EXPECT_EQ(std::memcmp(raw.data(), chunk.data(), period * 2), 0);
}

TEST_F(SoundTest, MicrophoneRecordsItsFileThenSilence)
{
    snd_pcm_uframes_t period = 0;
    snd_pcm_t* quiet = openPcm(SND_PCM_STREAM_CAPTURE, 8000, &period);
    ASSERT_NE(quiet, nullptr);
    // Filled with 1s so that all zeros proves the plugin wrote silence. 800 frames at 8000 Hz is
    // 0.1 s.
    std::vector<std::int16_t> got(800, 1);
    // No mic file exists yet, so the data descriptor is invalid and Transfer fills every frame
    // with zeros.
    EXPECT_EQ(snd_pcm_readi(quiet, got.data(), got.size()), 800);
    EXPECT_EQ(got, std::vector<std::int16_t>(800, 0));
    snd_pcm_close(quiet);

    std::vector<std::int16_t> voice(500);
    for (std::size_t i = 0; i < voice.size(); ++i)
        voice[i] = static_cast<std::int16_t>(1000 + i);
    // 500 frames make 1000 bytes. A read of 800 frames gets these from pread, and the remaining
    // 300 frames are zeroed.
    zvtest::WriteFile(BoardPath(kSimSoundMic), std::string(reinterpret_cast<char*>(voice.data()), voice.size() * 2));
    snd_pcm_t* mic = openPcm(SND_PCM_STREAM_CAPTURE, 8000, &period);
    ASSERT_NE(mic, nullptr);
    EXPECT_EQ(snd_pcm_start(mic), 0);
    EXPECT_EQ(snd_pcm_readi(mic, got.data(), got.size()), 800);
    EXPECT_TRUE(std::equal(voice.begin(), voice.end(), got.begin()));
    // The first frame after the file's end is silence.
    EXPECT_EQ(got[500], 0);
    snd_pcm_close(mic);
}

// Opens the simple mixer of "default" as the players do; null on failure.
snd_mixer_t* OpenMixer()
{
    // Attaches to "default", registers the simple-element layer and loads it. Any failure closes
    // the mixer and returns null.
    snd_mixer_t* mixer = nullptr;
    if (snd_mixer_open(&mixer, 0) < 0)
        return nullptr;
    if (snd_mixer_attach(mixer, "default") < 0 || snd_mixer_selem_register(mixer, nullptr, nullptr) < 0
        || snd_mixer_load(mixer) < 0) {
        snd_mixer_close(mixer);
        return nullptr;
    }
    return mixer;
}

snd_mixer_elem_t* Find(snd_mixer_t* mixer, const char* name)
{
    snd_mixer_selem_id_t* id;
    snd_mixer_selem_id_alloca(&id);
    snd_mixer_selem_id_set_index(id, 0);
    // Looks up the simple element with this name at index 0; null if there is none.
    snd_mixer_selem_id_set_name(id, name);
    return snd_mixer_find_selem(mixer, id);
}

TEST_F(SoundTest, MixerPresentsTheCodecElements)
{
    snd_mixer_t* mixer = OpenMixer();
    ASSERT_NE(mixer, nullptr);
    // Each simple element is derived from the plugin's control names, which split into element
    // name, direction and kind.
    struct {
        const char* name;
        bool playbackVolume, playbackSwitch, captureVolume, captureSwitch;
    } elements[] = {
        {"Speaker", true, true, false, false},
        {"Headphone", true, false, false, false},
        {"Playback", false, true, false, false},
        {"Mic1 Boost (+30dB)", true, false, false, false},
        {"Capture", false, false, true, false},
        {"RECMIXL Mixer Mic1", false, false, false, true},
        {"RECMIXR Mixer Mic1", false, false, false, true},
        {"Mic PGA AUX", false, true, false, false},
        {"Mic PGA MICN", false, true, false, false},
        {"Mic PGA MICP", false, true, false, false},
    };
    for (const auto& e : elements) {
        snd_mixer_elem_t* elem = Find(mixer, e.name);
        ASSERT_NE(elem, nullptr) << e.name;
        EXPECT_EQ(bool(snd_mixer_selem_has_playback_volume(elem)), e.playbackVolume) << e.name;
        EXPECT_EQ(bool(snd_mixer_selem_has_playback_switch(elem)), e.playbackSwitch) << e.name;
        EXPECT_EQ(bool(snd_mixer_selem_has_capture_volume(elem)), e.captureVolume) << e.name;
        if (e.captureSwitch) {
            EXPECT_TRUE(snd_mixer_selem_has_capture_switch(elem)) << e.name;
        }
    }
    // An unknown name finds nothing.
    EXPECT_EQ(Find(mixer, "NoItem"), nullptr);
    snd_mixer_close(mixer);
}

TEST_F(SoundTest, MixerValueSetByOneProcessIsReadByAnother)
{
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child sets the Speaker volume to 60% of its range and turns the mic switch off through
    // its own mapping. Exit code 1 means an element was missing and 2 means a set failed.
    if (child == 0) {
        snd_mixer_t* mixer = OpenMixer();
        snd_mixer_elem_t* speaker = mixer ? Find(mixer, "Speaker") : nullptr;
        snd_mixer_elem_t* mic = mixer ? Find(mixer, "RECMIXL Mixer Mic1") : nullptr;
        long min = 0, max = 0;
        if (!speaker || !mic)
            _exit(1);
        snd_mixer_selem_get_playback_volume_range(speaker, &min, &max);
        int ok = snd_mixer_selem_set_playback_volume_all(speaker, max * 60 / 100) == 0
            && snd_mixer_selem_set_capture_switch_all(mic, 0) == 0;
        snd_mixer_close(mixer);
        _exit(ok ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    snd_mixer_t* mixer = OpenMixer();
    ASSERT_NE(mixer, nullptr);
    long volume = -1;
    int on = -1;
    ASSERT_EQ(snd_mixer_selem_get_playback_volume(Find(mixer, "Speaker"), SND_MIXER_SCHN_FRONT_LEFT, &volume), 0);
    // A fresh mixer in the parent reads the child's values from the shared file: 31 × 60 / 100 =
    // 18 in integer arithmetic.
    EXPECT_EQ(volume, 31 * 60 / 100);
    ASSERT_EQ(snd_mixer_selem_get_capture_switch(Find(mixer, "RECMIXL Mixer Mic1"), SND_MIXER_SCHN_MONO, &on), 0);
    EXPECT_EQ(on, 0);
    snd_mixer_close(mixer);
    // The report reads the same file, so the switch shows off there too.
    EXPECT_NE(m_registry.run("sound", {}).text.find("RECMIXL Mixer Mic1 Capture Switch: off"), std::string::npos);
}

}  // namespace
