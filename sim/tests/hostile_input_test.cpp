// What an adversary sends the simulator: scenario files and control-socket
// clients that must be refused or outlasted without harm.
#include "control.h"
#include "registry.h"
#include "scenario.h"
#include "board.h"
#include "sim_log.h"
#include "sim_state.h"
#include "temp_board.h"
#include "world.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>
#include <filesystem>

namespace {

// Each test gets its own temporary board root and a registry with the world's commands registered,
// so scenario checks and control commands resolve against the same command set.
class Hostile : public testing::Test {
protected:
    void SetUp() override { RegisterWorldCommands(m_registry, nullptr); }

    // Opens a bare client connection to the control socket and sends nothing, so it can hold a
    // client slot idle; the caller owns the returned descriptor and must close it.
    int Connect()
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::string path = SimControlSocketPath();
        // The path is copied together with its terminating NUL.
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions
        // returning void; a failed connect is still recorded and the descriptor is returned.
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        return fd;
    }

    // Members are built in declaration order, so the temporary root exists before the registry and
    // outlives it.
    zvtest::TempBoardRoot m_root;
    SimRegistryImpl m_registry;
};

// A malformed scenario is refused as a whole, with an error starting "line N:". Case one shows
// that line numbers count blank and comment lines: the vertical tab sits on the fourth physical
// line.
TEST_F(Hostile, ScenarioFilesAreCheckedWholeAtLoad)
{
    struct Case {
        const char* text;
        int line;  // of the refusal
    };
    const Case cases[] = {
        {"at 1: acc off\n\n# fine so far\nat 2: \v\n", 4},
        {"at nan: acc off\n", 1},
        {"at inf: acc off\n", 1},
        {"at 1e300: acc off\n", 1},
        {"at -1: acc off\n", 1},
        {"at 0x10: acc off\n", 1},
        {"at 1.: acc off\n", 1},
        {"at 1: acc off\nat 2: wait led.0 on -5\n", 2},
        {"at 1: wait led.0 on nan\n", 1},
        {"at 1: wait led.0 on 99999\n", 1},
        {"at 1: wait led.0\n", 1},
        {"at 1: expect led.0\n", 1},
        {"at 1: acc off\nat 2: acc sideways\n", 2},
        {"at 1: frobnicate\n", 1},
        {"at 1: temp 0x10\n", 1},
        {"at 1: help me\n", 1},
    };
    for (const Case& c : cases) {
        Scenario scenario;
        std::string error;
        EXPECT_FALSE(scenario.parse(c.text, &error, &m_registry)) << c.text;
        EXPECT_EQ(error.rfind("line " + std::to_string(c.line) + ":", 0), 0u) << c.text << " -> " << error;
        // Valid lines ahead of the refused one are not kept either; for example, "at 1: acc off"
        // in the first case leaves no step.
        EXPECT_TRUE(scenario.steps().empty());
    }
    Scenario scenario;
    std::string error;
    // Times out of order (3 before 1) and fractions (0.25, 2.5) are accepted, and each line
    // becomes one step.
    EXPECT_TRUE(scenario.parse("at 0.25: wait led.0 on 2.5\nat 3: temp -5\nat 1: card fill 10M\n", &error, &m_registry)) << error;
    EXPECT_EQ(scenario.steps().size(), 3u);
    // The scenario holds "temp -5", yet the register keeps its value: parsing only checks and runs
    // no step.
    EXPECT_EQ(SimMcuRegister(2), 30) << "checking ran nothing";
}

// Each path must fail with a message. A directory, a FIFO with no writer (opening it for reading
// would block this test), an endless device, an oversized file and a missing path are all refused.
TEST_F(Hostile, ScenarioFilesThatAreNotFilesOrTooLongAreRefused)
{
    std::string folder = m_root.host("/folder");
    std::filesystem::create_directories(folder);
    std::string fifo = m_root.host("/fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    std::string big = m_root.host("/big.txt");
    std::string line = "at 1: acc off\n";
    std::string text;
    // The loop stops only once the size exceeds the limit, so the file ends up over
    // kScenarioMaxBytes by at most one line.
    while (text.size() <= kScenarioMaxBytes)
        text += line;
    zvtest::WriteFile(big, text);
    for (const std::string& path : {folder, fifo, std::string("/dev/zero"), big, m_root.host("/missing")}) {
        Scenario scenario;
        std::string error;
        EXPECT_FALSE(scenario.load(path, &error)) << path;
        EXPECT_FALSE(error.empty());
    }
}

TEST_F(Hostile, ASlowClientHoldsNoOtherAndALongLineIsRefused)
{
    SimControlServer server(m_registry);
    ASSERT_TRUE(server.start());
    SimLogOpen();
    // A client that sends half a command and waits: others are served
    // meanwhile.
    int slow = Connect();
    // "acc" has no newline, so the server has only half a command from this client. MSG_NOSIGNAL
    // turns a closed peer into an error instead of SIGPIPE.
    ASSERT_EQ(send(slow, "acc", 3, MSG_NOSIGNAL), 3);
    std::string reply;
    // A second client is answered within 2000 ms while the slow one still waits; "acc off" drives
    // GPIO 201 to 0.
    EXPECT_EQ(SimControlSend(SimControlSocketPath(), "acc off", &reply, 2000), 1);
    EXPECT_EQ(SimGpioLevel(201), 0);

    // A line over the limit is refused as a whole, not cut to a prefix
    // that happens to be a command.
    std::string longLine = "acc on" + std::string(kSimControlLineMax, ' ') + "x";
    // The line is kSimControlLineMax + 7 bytes. GPIO 201 staying 0 shows that the "acc on" prefix
    // was not run.
    EXPECT_EQ(SimControlSend(SimControlSocketPath(), longLine, &reply), 0);
    EXPECT_NE(reply.find("longer than"), std::string::npos) << reply;
    EXPECT_EQ(SimGpioLevel(201), 0);

    // Control bytes are commands' words like any other (refused), never
    // echoed raw into the log.
    EXPECT_EQ(SimControlSend(SimControlSocketPath(), "acc \x1b[2Joff", &reply), 0);
    std::string log = zvtest::ReadFile(m_root.host("/.sim/board.log"));
    // The escape byte appears in the log as '?', in a file opened by SimLogOpen above.
    EXPECT_NE(log.find("boardctl acc ?[2Joff: error"), std::string::npos) << log;
    EXPECT_EQ(log.find('\x1b'), std::string::npos);
    // The slow client is closed only now, so it stays connected through all three checks.
    close(slow);
    server.stop();
}

// With a backlog of 4, connections complete in the kernel although nothing accepts or answers. The
// sender gives up after 300 ms with -2.
TEST_F(Hostile, AClientGivesUpOnASimulatorThatDoesNotAnswer)
{
    // A stopped simulator: its socket accepts, nobody answers.
    std::string path = m_root.host("/.sim/silent.sock");
    // bind creates the socket file, so its folder must exist first.
    std::filesystem::create_directories(m_root.host("/.sim"));
    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    std::string reply;
    EXPECT_EQ(SimControlSend(path, "state", &reply, 300), -2);
    close(listener);
}

TEST_F(Hostile, StateAfterCardRemovalAndPowerOff)
{
    // A card is mounted first, so card.mounted reading "0" shows that removal also drops the
    // mount.
    ASSERT_EQ(board_mount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", 0, ""), 0);
    EXPECT_TRUE(m_registry.run({"card", "remove"}).ok);
    auto state = SimBoardState(nullptr);
    EXPECT_EQ(state["card.mounted"], "0");
    EXPECT_EQ(state["card.present"], "0");
    // Power off turns the LCD, its display and the backlight off; power back on turns the LCD on
    // again.
    SimSetPower(false);
    state = SimBoardState(nullptr);
    EXPECT_EQ(state["lcd"], "off");
    EXPECT_EQ(state["lcd.display"], "off");
    EXPECT_EQ(state["backlight"], "off");
    SimSetPower(true);
    EXPECT_EQ(SimBoardState(nullptr)["lcd"], "on");
}


// Every client slot held by idle connections: a caller waits within its
// time-out and hears that the simulator is busy, never that none runs; once
// the idle ones are dropped it gets through.
TEST_F(Hostile, IdleClientsMakeTheSimulatorBusyNotAbsent)
{
    SimControlServer server(m_registry);
    ASSERT_TRUE(server.start());
    std::vector<int> idle;
    // kSimControlClients idle connections fill every client slot.
    for (int i = 0; i < kSimControlClients; ++i)
        idle.push_back(Connect());
    std::string reply;
    // With no free slot, the caller gets -3 (busy) within 500 ms rather than -2, and "acc off" is
    // not run: GPIO 201 keeps its starting 1.
    EXPECT_EQ(SimControlSend(SimControlSocketPath(), "acc off", &reply, 500), -3);
    EXPECT_EQ(SimGpioLevel(201), 1);
    // The idle ones are dropped after the read time-out.
    EXPECT_EQ(SimControlSend(SimControlSocketPath(), "acc off", &reply, 4 * kSimControlReadMs), 1);
    EXPECT_EQ(SimGpioLevel(201), 0);
    for (int fd : idle)
        close(fd);
    server.stop();
}

// Globals let the capture-less log callback reach the buffer; the mutex guards it against the
// threads that log.
std::mutex g_logMutex;
std::string g_log;

// A caller whose time-out ran out while another command held the board:
// its command is not run later behind its back.
TEST_F(Hostile, ACommandWhoseCallerGaveUpIsNotRunLater)
{
    std::mutex gate;
    std::condition_variable opened;
    bool held = false, release = false;
    int marks = 0;
    // "hold" marks itself running, then keeps the board busy until released or for 30 s at most.
    m_registry.addCommand("hold", "hold", [&](const std::vector<std::string>&) {
        std::unique_lock<std::mutex> lock(gate);
        held = true;
        opened.notify_all();
        // wait_for unlocks gate while it waits, so the test can set release.
        opened.wait_for(lock, std::chrono::seconds(30), [&] { return release; });
        return SimOk();
    });
    m_registry.addCommand("mark", "mark", [&](const std::vector<std::string>&) {
        ++marks;
        return SimOk();
    });
    SimLogCapture([](const std::string& line) {
        std::lock_guard<std::mutex> hold(g_logMutex);
        g_log += line + "\n";
    });
    SimControlServer server(m_registry);
    ASSERT_TRUE(server.start());
    std::thread holder([] {
        std::string reply;
        // A 60 s time-out lets the holder outlast the hold.
        SimControlSend(SimControlSocketPath(), "hold", &reply, 60000);
    });
    {
        std::unique_lock<std::mutex> lock(gate);
        // "mark" is sent only once "hold" is known to run; otherwise "mark" could run first.
        ASSERT_TRUE(opened.wait_for(lock, std::chrono::seconds(30), [&] { return held; }));
    }
    std::string reply;
    // The caller of "mark" gives up after 300 ms (-2) while the board is still held.
    EXPECT_EQ(SimControlSend(SimControlSocketPath(), "mark", &reply, 300), -2);
    {
        std::lock_guard<std::mutex> lock(gate);
        // release is set under gate, so the waiting predicate sees it.
        release = true;
        opened.notify_all();
    }
    holder.join();
    auto dropped = [] {
        std::lock_guard<std::mutex> hold(g_logMutex);
        return g_log.find("boardctl mark: not run: the caller gave up waiting") != std::string::npos;
    };
    // The loop polls the log for up to 1000 × 10 ms = 10 s.
    for (int i = 0; i < 1000 && !dropped(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    server.stop();
    SimLogCapture(nullptr);
    EXPECT_TRUE(dropped()) << g_log;
    // "mark" never ran, even after the hold ended.
    EXPECT_EQ(marks, 0);
}

// One command per connection: a second line slipped in after the first
// refuses the whole; words with blanks travel escaped.
TEST_F(Hostile, ASecondLineIsRefusedAndEscapedBlanksStayInTheirWord)
{
    // The request text is answered directly, without a socket. Two lines give "error" and run
    // neither, so GPIO 201 stays 1.
    std::string reply = SimControlAnswer(m_registry, "acc off\nanything\n");
    EXPECT_EQ(reply.rfind("error\n", 0), 0u) << reply;
    EXPECT_EQ(SimGpioLevel(201), 1);
    EXPECT_EQ(SimControlAnswer(m_registry, "acc off\n").rfind("ok\n", 0), 0u);
    EXPECT_EQ(SimGpioLevel(201), 0);

    const std::vector<std::string> words {"screenshot", "lcd", "/my shots/a\\b\tc .png"};
    // Blanks, backslashes and tabs are escaped by SimJoinWords, so splitting gives back the same
    // three words.
    EXPECT_EQ(SimSplitWords(SimJoinWords(words)), words);
    // Runs of blanks separate words, and leading or trailing blanks yield none.
    EXPECT_EQ(SimSplitWords("  acc   on "), (std::vector<std::string> {"acc", "on"}));
}

}  // namespace
