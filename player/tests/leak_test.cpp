// A driver browsing recordings plays one file after another: every play
// leaves the player's process as it found it.
#include "player_fixture.h"

#include <glib.h>
#include <unistd.h>

#include <atomic>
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

// GStreamer's complaints: an element disposed while not stopped leaves its
// streaming thread running on freed memory.
class Criticals {
public:
    Criticals() : m_id(g_log_set_handler("GStreamer", G_LOG_LEVEL_CRITICAL, &Criticals::Count, &m_count)) {}
    ~Criticals() { g_log_remove_handler("GStreamer", m_id); }
    int count() const { return m_count.load(); }

private:
    static void Count(const gchar*, GLogLevelFlags, const gchar* message, gpointer data)
    {
        static_cast<std::atomic<int>*>(data)->fetch_add(1);
        std::fprintf(stderr, "GStreamer-CRITICAL: %s\n", message);
    }
    std::atomic<int> m_count {0};
    guint m_id;
};

// A file without sound drops the sound chain the player had ready, from the
// demuxer's thread while the pipeline is still starting. A dropped element
// the starting pipeline took up again was disposed running: its queue's
// thread lived on and later hung a stop of another file.
TEST_F(PlayerTest, ChainsDroppedWhileStartingAreStoppedForGood)
{
    Criticals criticals;
    std::string path = OnCard(GetRecordings().mp4, "NORMAL/silent.mp4");
    for (int i = 0; i < 40 && !HasFatalFailure(); ++i) {
        ASSERT_TRUE(Play(path, 1, false));
        ASSERT_TRUE(ZVMP_Stop(m_mp));
    }
    EXPECT_EQ(criticals.count(), 0);
}

}  // namespace
}  // namespace playertest
