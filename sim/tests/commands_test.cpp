// boardctl's commands: what they change, and that bad ones change nothing.
#include "board_power.h"
#include "control.h"
#include "registry.h"
#include "scenario.h"
#include "sim_state.h"
#include "state_lines.h"
#include "temp_board.h"
#include "world.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Each test registers the world commands in a new registry on a new temporary board root; Run
// splits a line into words and runs them through that registry.
class Commands : public testing::Test {
protected:
    void SetUp() override { RegisterWorldCommands(m_registry, nullptr); }
    SimCommandResult Run(const std::string& line) { return m_registry.run(SimSplitWords(line)); }

    zvtest::TempBoardRoot m_root;
    SimRegistryImpl m_registry;
};

TEST_F(Commands, ChangeTheWorld)
{
    // Each command sets the value it names: acc off drives gpio 201 to 0, dc off drives 198 to 1,
    // tvout on drives 29 to 0.
    EXPECT_TRUE(Run("acc off").ok);
    EXPECT_EQ(SimGpioLevel(201), 0);
    EXPECT_TRUE(Run("dc off").ok);
    EXPECT_EQ(SimGpioLevel(198), 1);
    EXPECT_TRUE(Run("tvout on").ok);
    EXPECT_EQ(SimGpioLevel(29), 0);
    EXPECT_TRUE(Run("rear off").ok);
    EXPECT_FALSE(SimRearCamera());
    EXPECT_TRUE(Run("temp 85").ok);
    EXPECT_EQ(SimMcuRegister(2), 85);
    // Voltages are held in tenths: 11.8 becomes 118 and 3.7 becomes 37.
    EXPECT_TRUE(Run("dcvolt 11.8").ok);
    EXPECT_EQ(SimMcuRegister(3), 118);
    EXPECT_TRUE(Run("battery 3.7").ok);
    EXPECT_EQ(SimMcuRegister(1), 37);
    EXPECT_TRUE(Run("drive").ok);
    EXPECT_TRUE(SimMotionDriving());
    EXPECT_TRUE(Run("temp -12").ok);
    // -12 stored as a byte reads as 244 unsigned, so it is cast back to signed char.
    EXPECT_EQ(static_cast<signed char>(SimMcuRegister(2)), -12) << "the MCU's signed byte";
    EXPECT_TRUE(Run("card capacity 1.5G").ok);
    // 1.5G in binary units is 1.5 × 2^30 bytes, which is 3 × 2^29.
    EXPECT_EQ(SimCardState().capacity, 3ull << 29);
    EXPECT_TRUE(Run("card fill 1.5G").ok);
    EXPECT_EQ(SimCardState().fill, 3ull << 29);
    // 1537M is one MiB more than 1.5G, which is 1536M, so a fill above capacity is refused.
    EXPECT_FALSE(Run("card fill 1537M").ok) << "more than the card holds";
    EXPECT_TRUE(Run("card remove").ok);
    EXPECT_FALSE(SimCardState().present);
    // expect succeeds only when the named state line holds the value; an unknown name fails.
    EXPECT_TRUE(Run("expect card.present 0").ok);
    EXPECT_FALSE(Run("expect card.present 1").ok);
    EXPECT_FALSE(Run("expect nothing 1").ok);
    EXPECT_TRUE(Run("state").ok);
    EXPECT_NE(Run("state").text.find("card.present 0\n"), std::string::npos);
}

TEST_F(Commands, UnknownCommandsAndBadValuesAreRefusedAndChangeNothing)
{
    // Every refused line below must leave this state text as it was.
    std::string before = SimBoardStateText(nullptr);
    for (const char* line : {"", "frobnicate", "acc", "acc maybe", "acc on off", "dc 1", "button 5 press",
             "button 1 hold", "key 30 1", "key 227 7", "key x 1", "tap 480 10", "tap 10", "tap -1 5",
             "drag 1 2 3", "shock", "shock 3 w", "shock 99", "shock nan", "drive now", "temp 200", "temp hot",
             "battery 30", "dcvolt -1", "card", "card eject", "card capacity 1M", "card capacity 8X",
             "card fill", "card fill lots", "cam unplug side", "cam plug front", "gps", "power on",
             "state all", "help me",
             // Number words are plain decimals in their ranges, nothing else.
             "battery 0x1p1", "battery 1e1", "battery .5", "battery 5.", "battery inf", "temp +60", "temp 6e1",
             "temp -41", "temp 0x10", "temp --5", "shock 1e-400", "shock +2", "shock 2.5.1", "dcvolt 12,5",
             "card capacity 0x10G", "card capacity 3T", "card capacity 1048576G", "card capacity 1e3G",
             "card capacity -8G", "card fill 1e9", "key 0x3 1", "tap 1e1 5"}) {
        SimCommandResult result = Run(line);
        // Every refusal carries a message.
        EXPECT_FALSE(result.ok) << line;
        EXPECT_FALSE(result.text.empty()) << line;
    }
    // The clock runs on by itself, so it is compared apart: it may only move on.
    std::string after = SimBoardStateText(nullptr);
    // TakeLine takes the clock line out of each text and returns it, so the rest can be compared
    // exactly; the two clock lines are compared as text.
    std::string clockBefore = simtest::TakeLine(&before, "clock"), clock = simtest::TakeLine(&after, "clock");
    EXPECT_EQ(after, before);
    EXPECT_FALSE(clock.empty());
    EXPECT_GE(clock, clockBefore) << "the clock only runs on";
    EXPECT_NE(Run("frobnicate").text.find("unknown command 'frobnicate'"), std::string::npos);
}

TEST_F(Commands, ReachARunningSimulatorOverItsSocket)
{
    SimControlServer server(m_registry);
    ASSERT_TRUE(server.start());
    std::string reply;
    // SimControlSend returns 1 for an accepted command, 0 for a refused one with the reply text,
    // and -1 when nothing listens.
    EXPECT_EQ(SimControlSend(SimControlSocketPath(), "acc off", &reply), 1);
    EXPECT_EQ(SimGpioLevel(201), 0);
    EXPECT_EQ(SimControlSend(SimControlSocketPath(), "acc sideways", &reply), 0);
    EXPECT_EQ(reply, "usage: acc on|off\n") << "replies end with a newline";
    // A second simulator on the same board refuses to start.
    SimControlServer second(m_registry);
    // The first server still holds the socket, so the second one fails to start.
    EXPECT_FALSE(second.start());
    server.stop();
    EXPECT_EQ(SimControlSend(SimControlSocketPath(), "state", &reply), -1);
}

TEST_F(Commands, ScenarioPlaysCommandsAndChecksExpectations)
{
    Scenario scenario;
    std::string error;
    // Steps are kept in time order, so the step at 0 comes first though it is written second; the
    // comment and blank lines are skipped, leaving 4 steps.
    ASSERT_TRUE(scenario.parse("# ignition off, then back\n"
                               "at 0.1: expect gpio.201 0\n"
                               "at 0: acc off\n"
                               "\n"
                               "at 0.2: acc on\n"
                               "at 0.2: wait gpio.201 1 1\n",
        &error))
        << error;
    ASSERT_EQ(scenario.steps().size(), 4u);
    EXPECT_EQ(scenario.steps()[0].command, "acc off");
    EXPECT_TRUE(scenario.play(m_registry, [] { return SimBoardState(nullptr); }));

    ASSERT_TRUE(scenario.parse("at 0: expect gpio.201 0\nat 0: acc bogus\n", &error));
    // The first play ended with acc on, so the expectation of gpio.201 0 fails and play returns
    // false.
    EXPECT_FALSE(scenario.play(m_registry, [] { return SimBoardState(nullptr); }));

    // A time without a colon is refused and the error names the line; a time that is no number and
    // a step with no command are refused as well.
    EXPECT_FALSE(scenario.parse("at 1 acc off\n", &error));
    EXPECT_NE(error.find("line 1"), std::string::npos);
    EXPECT_FALSE(scenario.parse("at x: acc off\n", &error));
    EXPECT_FALSE(scenario.parse("at 2:\n", &error));
}

TEST(SizeParsing, TakesBinaryUnits)
{
    unsigned long long bytes = 0;
    // K and G are binary multiples and a bare number counts bytes; empty text, a unit alone, a
    // negative value, an unknown unit and an exponent are refused.
    EXPECT_TRUE(SimParseSize("8G", &bytes));
    EXPECT_EQ(bytes, 8ull << 30);
    EXPECT_TRUE(SimParseSize("512K", &bytes));
    EXPECT_EQ(bytes, 512ull << 10);
    EXPECT_TRUE(SimParseSize("4096", &bytes));
    EXPECT_EQ(bytes, 4096u);
    for (const char* bad : {"", "G", "-1G", "8Q", "1e30"})
        EXPECT_FALSE(SimParseSize(bad, &bytes)) << bad;
}

}  // namespace

namespace {

TEST(Scenarios, ShippedOnesParse)
{
    // Every scenario in SIM_SCENARIO_DIR must load and hold at least one step.
    for (const auto& entry : std::filesystem::directory_iterator(SIM_SCENARIO_DIR)) {
        Scenario scenario;
        std::string error;
        EXPECT_TRUE(scenario.load(entry.path().string(), &error)) << error;
        EXPECT_FALSE(scenario.steps().empty()) << entry.path();
    }
}

}  // namespace
