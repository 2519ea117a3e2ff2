/*
 * Sets up the fixture shared by the player tests. Each test gets a fresh player, with the
 * simulated sound configuration in the environment and the simulated display state forgotten. The
 * player's events reach the running test through a static pointer and are queued under a mutex,
 * where tests wait for them. Tests also poll the simulated display's plane slots owned by this
 * process and read how many bytes of sound reached the simulated card.
 */
#include "player_fixture.h"

#include "display_shared.h"
#include "sim_sound.h"

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

namespace playertest {

// The event callback carries no context, so events reach the running test through this pointer;
// while it is null, OnEvent drops them.
PlayerTest* PlayerTest::s_current = nullptr;

int Message::Int() const
{
    std::int32_t value = 0;
    // Payloads shorter than four bytes give 0; longer ones give their first four bytes in host
    // order.
    if (data.size() >= 4)
        std::memcpy(&value, data.data(), 4);
    return value;
}

void PlayerTest::SetUpTestSuite()
{
    GetRecordings();
}

void PlayerTest::SetUp()
{
    SimDisplayForget();
    m_root.select();
    ASSERT_TRUE(SimSoundWriteConfig());
    for (const auto& [name, value] : SimSoundEnvironment())
        setenv(name.c_str(), value.c_str(), 1);
    // Set before ZVMP_Create so that events sent while creating are already recorded.
    s_current = this;
    // Every test starts from 500; a test that lowers the interval affects only itself.
    ZVMPGstSetTrickInterval(500);
    m_mp = ZVMP_Create(OnEvent);
    ASSERT_NE(m_mp, nullptr);
}

void PlayerTest::TearDown()
{
    if (m_mp)
        ZVMP_Destroy(m_mp);
    m_mp = nullptr;
    s_current = nullptr;
    unsetenv("ALSA_CONFIG_PATH");
    SimDisplayForget();
}

void PlayerTest::OnEvent(int id, void* data, int size)
{
    PlayerTest* t = s_current;
    if (!t)
        return;
    Message m;
    m.id = id;
    // A null pointer or a size of 0 or less gives a message with empty data.
    if (data && size > 0)
        m.data.assign(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
    std::lock_guard<std::mutex> lock(t->m_mutex);
    t->m_messages.push_back(std::move(m));
    // Wakes WaitMessage, whose predicate rescans the whole list.
    t->m_changed.notify_all();
}

std::string PlayerTest::OnCard(const std::string& hostFile, const std::string& name)
{
    std::string boardPath = "/mnt/mmc/" + name;
    // copy_file needs the parent folder to exist; overwrite_existing lets tests reuse names such
    // as "file.avi".
    std::filesystem::create_directories(std::filesystem::path(m_root.host(boardPath)).parent_path());
    std::filesystem::copy_file(hostFile, m_root.host(boardPath), std::filesystem::copy_options::overwrite_existing);
    return boardPath;
}

ZVMPDisplayParam PlayerTest::Display(bool two)
{
    ZVMPDisplayParam d{};
    d.window[0] = ZVMPWindow{0, 0, 480, 320, 1, 0, 1};
    d.window[1] = ZVMPWindow{240, 0, 240, 160, two ? 1 : 0, 0, 2};
    d.device = ZVMP_OUTPUT_LCD;
    return d;
}

ZVMPMediaParam PlayerTest::Media(const std::string& boardPath, unsigned mask)
{
    ZVMPMediaParam m{};
    std::snprintf(m.path, sizeof(m.path), "%s", boardPath.c_str());
    m.vtrack = mask;
    return m;
}

bool PlayerTest::Play(const std::string& boardPath, unsigned mask, bool two)
{
    ZVMPDisplayParam display = Display(two);
    ZVMPMediaParam media = Media(boardPath, mask);
    // Short-circuits, so a false result does not tell which step failed.
    return ZVMP_SetDisplay(m_mp, &display) && ZVMP_SetMedia(m_mp, &media) && ZVMP_Play(m_mp);
}

bool PlayerTest::WaitMessage(int id, int timeoutMs, Message* out)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    bool found = m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        for (const Message& m : m_messages)
            if (m.id == id)
                return true;
        return false;
    });
    if (!found)
        return false;
    for (auto it = m_messages.begin(); it != m_messages.end(); ++it)
        if (it->id == id) {
            if (out)
                *out = *it;
            // Drops the match and everything before it, so a later wait sees only newer messages:
            // with [PLAYING, EOS, PLAYING], waiting for PLAYING leaves [EOS, PLAYING].
            m_messages.erase(m_messages.begin(), it + 1);
            break;
        }
    return true;
}

bool PlayerTest::HasMessage(int id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Message& m : m_messages)
        if (m.id == id)
            return true;
    return false;
}

void PlayerTest::ClearMessages()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.clear();
}

bool PlayerTest::WaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        // The condition is always checked at least once, then again every 10 ms.
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

PlaneView PlayerTest::Plane(int x, int y)
{
    PlaneView view;
    SimDisplayShared* state = SimDisplayState();
    if (!state)
        return view;
    SimDisplayLock lock(state);
    for (int i = 0; i < kSimPlaneSlots; ++i) {
        const SimPlaneSlot& s = state->planes[i];
        // Only slots of this process at exactly (x, y) count, and the first match wins.
        if (!s.used || s.ownerPid != getpid() || s.x != x || s.y != y)
            continue;
        view.found = true;
        view.x = s.x;
        view.y = s.y;
        view.width = s.width;
        view.height = s.height;
        view.layer = s.layer;
        view.on = s.on;
        view.pictures = s.pictures;
        const std::uint8_t* picture = SimPlanePicture(i);
        if (picture)
            view.luma.assign(picture, picture + std::size_t(s.pictureWidth) * s.pictureHeight);
        break;
    }
    return view;
}

int PlayerTest::OpenPlanes()
{
    SimDisplayShared* state = SimDisplayState();
    // Gives -1 without shared state, which is distinct from 0 open planes.
    if (!state)
        return -1;
    SimDisplayLock lock(state);
    int open = 0;
    for (const SimPlaneSlot& s : state->planes)
        open += s.used && s.ownerPid == getpid();
    return open;
}

int PlayerTest::Position()
{
    int ms = -1;
    ZVMP_GetStreamPos(m_mp, &ms);
    return ms;
}

void PlayerTest::Settle()
{
    if (m_mp && m_mp->gst.pipeline)
        gst_element_get_state(m_mp->gst.pipeline, nullptr, nullptr, 10 * GST_SECOND);
}

std::size_t PlayerTest::SoundPlayed() const
{
    std::error_code error;
    auto size = std::filesystem::file_size(m_root.host(kSimSoundPlayed), error);
    // A missing file counts as 0 bytes.
    return error ? 0 : std::size_t(size);
}

}  // namespace playertest
