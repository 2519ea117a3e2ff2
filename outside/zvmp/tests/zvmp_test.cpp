// The player program run as the UI runs it: commands on 0xA004, reports on
// 0xA003, frames in the shared-memory block 0xB000.
#include "display_shared.h"
#include "player_fixture.h"
#include "zvbb_msg.h"
#include "zvbbipc.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

extern char** environ;

namespace playertest {
namespace {

class PlayerProgram : public PlayerTest {
public:
    void SetUp() override
    {
        PlayerTest::SetUp();
        m_reports = ZVBBIpcCreate(ZVBB_KEY_UI);
        m_commands = ZVBBIpcCreate(ZVBB_KEY_PLAYER);
        char* argv[] = {const_cast<char*>(ZVMP_PATH), const_cast<char*>("ipc"), nullptr};
        ASSERT_EQ(posix_spawn(&m_pid, ZVMP_PATH, nullptr, nullptr, argv, environ), 0);
    }
    void TearDown() override
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        ZVBBIpcDestroy(m_commands);
        ZVBBIpcDestroy(m_reports);
        ZVBBIpcRemoveAll();
        PlayerTest::TearDown();
    }

    void Send(int id, const void* data = nullptr, int length = 0)
    {
        ZVBBIpcMsg m{};
        m.id = id;
        m.length = length;
        if (data)
            std::memcpy(m.data, data, std::size_t(length));
        ASSERT_TRUE(ZVBBIpcSend(m_commands, &m, 0));
    }
    // The next report (id 0 when none came within `ms`).
    ZVBBIpcMsg Next(int ms = 3000)
    {
        ZVBBIpcMsg m{};
        if (!ZVBBIpcRecv(m_reports, &m, ms))
            m.id = 0;
        return m;
    }
    // Skips other reports up to the one with `id`.
    ZVBBIpcMsg NextOf(int id, int ms = 3000)
    {
        for (int i = 0; i < 20; ++i) {
            ZVBBIpcMsg m = Next(ms);
            if (m.id == id || m.id == 0)
                return m;
        }
        return ZVBBIpcMsg{};
    }
    static int Word(const ZVBBIpcMsg& m)
    {
        std::int32_t v;
        std::memcpy(&v, m.data, 4);
        return v;
    }
    // The play command's 200 bytes.
    static std::vector<std::uint8_t> PlayData(const std::string& path, unsigned mask)
    {
        ZVMPMediaParam media = Media(path, mask);
        ZVMPDisplayParam display = Display(mask == 3);
        std::vector<std::uint8_t> data(200);
        std::memcpy(data.data(), &media, 140);
        std::memcpy(data.data() + 140, &display, 60);
        return data;
    }

    pid_t m_pid = -1;
    ZVBBIpcHandle m_reports = 0, m_commands = 0;
};

// Every bad command gets "command failed" with its id, and the program goes
// on to play, answer and quit.
TEST_F(PlayerProgram, BadCommandsFailAndThePlayerKeepsGoing)
{
    std::filesystem::create_directories(m_root.host("/mnt/mmc/EVENT"));
    std::string zeros = OnCard(GetRecordings().zeros, "zeros.avi");
    struct Bad {
        int id;
        std::vector<std::uint8_t> data;
    } bad[] = {
        {0x3999, {}},                                    // unknown id
        {ZVMP_CMD_PLAY, std::vector<std::uint8_t>(10)},  // short data
        {ZVMP_CMD_PLAY, PlayData("/mnt/mmc/EVENT", 1)},  // a folder
        {ZVMP_CMD_PLAY, PlayData("/mnt/mmc/none.avi", 1)},
        {ZVMP_CMD_PLAY, PlayData(zeros, 1)},             // a file of zeros
        {ZVMP_CMD_SEEK, std::vector<std::uint8_t>(4)},
        {ZVMP_CMD_FRAME_REQUEST, std::vector<std::uint8_t>(20)},
        {ZVMP_CMD_DISPLAY, std::vector<std::uint8_t>(59)},
        {ZVMP_CMD_PAUSE, {}},                            // nothing is playing
    };
    for (const Bad& b : bad) {
        Send(b.id, b.data.data(), int(b.data.size()));
        ZVBBIpcMsg m = Next();
        EXPECT_EQ(m.id, ZVMP_MSG_CMD_FAILED) << std::hex << b.id;
        EXPECT_EQ(Word(m), b.id);
    }

    std::string path = OnCard(GetRecordings().engine, "NORMAL/rec.avi");
    std::vector<std::uint8_t> play = PlayData(path, 3);
    Send(ZVMP_CMD_PLAY, play.data(), 200);
    ZVBBIpcMsg playing = Next();
    ASSERT_EQ(playing.id, ZVMP_MSG_PLAYING);
    EXPECT_EQ(Word(playing), 2);
    Send(ZVMP_CMD_GET_LENGTH);
    ZVBBIpcMsg length = NextOf(ZVMP_MSG_STREAM_LENGTH);
    EXPECT_GE(Word(length), 3300);
    Send(ZVMP_CMD_PAUSE);
    // The magnifier's request: RGB565, zoom 2, half the screen.
    ZVMPFrameRequestParam r{480, 320, 100, 200, 240, 160, 0, 2.0f, ZVMP_FRAME_RGB565, 0};
    Send(ZVMP_CMD_FRAME_REQUEST, &r, sizeof r);
    ZVBBIpcMsg done = NextOf(ZVMP_MSG_FRAME_DONE);
    ASSERT_EQ(done.id, ZVMP_MSG_FRAME_DONE);
    ASSERT_EQ(done.length, 28);
    ZVMPFrameRequestParam answer;
    std::memcpy(&answer, done.data, sizeof answer);
    EXPECT_EQ(answer.width, 240);
    EXPECT_EQ(answer.height, 160);
    EXPECT_EQ(answer.size, 240u * 160 * 2);
    void* address = nullptr;
    ZVBBShmHandle shm = ZVBBShmCreate(ZVBB_KEY_FRAME_SHM, answer.size, &address);
    ASSERT_NE(shm, 0);
    auto* pixels = static_cast<std::uint16_t*>(address);
    int distinct = 0;
    for (int i = 1; i < 240 * 160; ++i)
        distinct += pixels[i] != pixels[i - 1];
    EXPECT_GT(distinct, 100) << "a picture, not a blank";
    ZVBBShmDestroy(shm);

    Send(ZVMP_CMD_GET_POSITION);
    ZVBBIpcMsg position = NextOf(ZVMP_MSG_STREAM_POSITION);
    EXPECT_EQ(position.id, ZVMP_MSG_STREAM_POSITION);
    Send(ZVMP_CMD_RESUME);
    EXPECT_EQ(NextOf(ZVMP_MSG_EOS, 10000).id, ZVMP_MSG_EOS);
    Send(ZVMP_CMD_STOP);
    EXPECT_EQ(Next().id, ZVMP_MSG_STOPPED);
    Send(ZVMP_CMD_QUIT);
    EXPECT_EQ(Next().id, ZVMP_MSG_PROGRAM_ENDED);
    int status = 0;
    ASSERT_EQ(waitpid(m_pid, &status, 0), m_pid);
    m_pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Ended by a signal while playing, the program still says so.
TEST_F(PlayerProgram, ASignalEndsThePlayerWithItsReport)
{
    std::vector<std::uint8_t> play = PlayData(OnCard(GetRecordings().single, "single.avi"), 1);
    Send(ZVMP_CMD_PLAY, play.data(), 200);
    ASSERT_EQ(Next().id, ZVMP_MSG_PLAYING);
    kill(m_pid, SIGTERM);
    EXPECT_EQ(NextOf(ZVMP_MSG_PROGRAM_ENDED).id, ZVMP_MSG_PROGRAM_ENDED);
    int status = 0;
    ASSERT_EQ(waitpid(m_pid, &status, 0), m_pid);
    m_pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// "zvmp play" alone: a recording plays to its end and a still picture is
// shown for a moment; both end the program.
TEST_F(PlayerTest, PlayAloneEndsForRecordingsAndStills)
{
    for (const auto& file : {std::make_pair(GetRecordings().still, "CAPTURE/still.jpg"),
             std::make_pair(GetRecordings().shortAvi, "short.avi")}) {
        SCOPED_TRACE(file.second);
        std::string path = OnCard(file.first, file.second);
        char* argv[] = {const_cast<char*>(ZVMP_PATH), const_cast<char*>("play"), path.data(), nullptr};
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, ZVMP_PATH, nullptr, nullptr, argv, environ), 0);
        int status = 0;
        bool ended = false;
        for (int i = 0; i < 600 && !ended; ++i) {  // a generous minute on a loaded machine
            ended = waitpid(pid, &status, WNOHANG) == pid;
            if (!ended)
                usleep(100 * 1000);
        }
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        ASSERT_TRUE(ended) << "zvmp play never returned";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // The LCD's graphics plane was cleared to the key colour, so the
        // picture below it shows.
        const std::uint16_t* plane = SimGraphicsPlane(0);
        ASSERT_NE(plane, nullptr);
        EXPECT_EQ(plane[0], 0xF4F9);
        EXPECT_EQ(plane[480 * 320 - 1], 0xF4F9);
    }
}

}  // namespace
}  // namespace playertest
