// The shared mixer values (mixer_state.h).
#include "mixer_state.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

// The order is binding: an entry's index is both its key in the control plugin and its slot in the
// state file. The fields are name, switch, channels, min, max and initial value.
const SimMixerControl kSimMixerTable[kSimMixerControls] = {
    {"Speaker Playback Volume", false, 2, 0, 31, 24},
    {"Speaker Playback Switch", true, 2, 0, 1, 1},
    {"Headphone Playback Volume", false, 2, 0, 31, 24},
    {"Playback Switch", true, 1, 0, 1, 1},
    {"Mic1 Boost (+30dB) Playback Volume", false, 1, 0, 3, 1},
    {"Capture Volume", false, 2, 0, 63, 40},
    {"RECMIXL Mixer Mic1 Capture Switch", true, 1, 0, 1, 1},
    {"RECMIXR Mixer Mic1 Capture Switch", true, 1, 0, 1, 1},
    {"Mic PGA AUX Playback Switch", true, 1, 0, 1, 1},
    {"Mic PGA MICN Playback Switch", true, 1, 0, 1, 1},
    {"Mic PGA MICP Playback Switch", true, 1, 0, 1, 1},
};

namespace {
constexpr std::int32_t kMagic = 0x5A564D58;  // "ZVMX"
// One magic word, then two words per control whatever its channel count: 4 × (1 + 11 × 2) = 92
// bytes.
constexpr std::size_t kBytes = sizeof(std::int32_t) * (1 + kSimMixerControls * 2);
}

SimMixerState::~SimMixerState()
{
    // m_values points one word past the start of the mapping, so the unmap steps back to include
    // the magic word.
    if (m_values)
        ::munmap(m_values - 1, kBytes);
}

bool SimMixerState::open(const std::string& path)
{
    // The exclusive flock serializes first-time setup across processes. A file shorter than kBytes
    // is extended with zeros before mapping. If fstat fails, the file is mapped as it is.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    ::flock(fd, LOCK_EX);
    struct stat info {};
    bool fresh = ::fstat(fd, &info) == 0 && static_cast<std::size_t>(info.st_size) < kBytes;
    void* address = MAP_FAILED;
    if (!fresh || ::ftruncate(fd, kBytes) == 0)
        address = ::mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (address != MAP_FAILED) {
        auto* words = static_cast<std::int32_t*>(address);
        // A mapping without the magic word gets every slot set to its initial value. The magic
        // word is stored last with release ordering, so a reader that sees it also sees the
        // values.
        if (words[0] != kMagic) {
            for (int c = 0; c < kSimMixerControls; ++c)
                words[1 + 2 * c] = words[2 + 2 * c] = kSimMixerTable[c].initial;
            __atomic_store_n(&words[0], kMagic, __ATOMIC_RELEASE);
        }
        m_values = words + 1;
    }
    ::flock(fd, LOCK_UN);
    ::close(fd);
    // The mapping outlives the closed descriptor. false means open or mmap failed.
    return m_values != nullptr;
}

int SimMixerState::value(int control, int channel) const
{
    // Out-of-range control or channel reads 0. Slot 1 exists even for mono controls.
    if (!m_values || control < 0 || control >= kSimMixerControls || channel < 0 || channel > 1)
        return 0;
    return __atomic_load_n(&m_values[control * 2 + channel], __ATOMIC_ACQUIRE);
}

bool SimMixerState::set(int control, int channel, int value)
{
    if (!m_values || control < 0 || control >= kSimMixerControls || channel < 0 || channel > 1)
        return false;
    const SimMixerControl& c = kSimMixerTable[control];
    value = std::clamp(value, c.min, c.max);
    // Returns whether the stored word differed. For example, set(0, 0, 40) stores 31 and returns
    // false only if 31 was already there.
    return __atomic_exchange_n(&m_values[control * 2 + channel], value, __ATOMIC_ACQ_REL) != value;
}
