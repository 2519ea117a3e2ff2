// A driver browsing recordings plays one file after another: every play
// leaves the player's process as it found it.
#include "player_fixture.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace playertest {
namespace {

int OpenDescriptors()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

long ResidentKiB()
{
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// Each play that ended kept its whole pipeline (its file, decoders and
// buffers) when the bus messages it dropped were never released.
TEST_F(PlayerTest, FiftyPlaysLeaveNoDescriptorOrMemoryBehind)
{
    std::string path = OnCard(GetRecordings().engine, "NORMAL/rec.avi");
    auto playOnce = [&] {
        ASSERT_TRUE(Play(path, 3, true));
        ASSERT_TRUE(WaitMessage(ZVMP_MSG_PLAYING, 5000));
        ASSERT_TRUE(ZVMP_Stop(m_mp));
        ASSERT_TRUE(WaitMessage(ZVMP_MSG_STOPPED, 5000));
    };
    // The first plays load GStreamer's plugins and fill its caches.
    for (int i = 0; i < 5 && !HasFatalFailure(); ++i)
        playOnce();
    int descriptors = OpenDescriptors();
    long resident = ResidentKiB();
    for (int i = 0; i < 50 && !HasFatalFailure(); ++i)
        playOnce();
    EXPECT_LE(OpenDescriptors(), descriptors + 2);
    // AddressSanitizer keeps freed memory in quarantine (256 MiB), so the
    // resident size says nothing there; its leak check at exit does.
    if (!kAddressSanitizer) {
        EXPECT_LT(ResidentKiB() - resident, 24 * 1024) << "KiB kept after 50 plays";
    }
}

}  // namespace
}  // namespace playertest
