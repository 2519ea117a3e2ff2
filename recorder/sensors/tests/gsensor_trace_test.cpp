// The G-sensor task's cycle replayed over accelerometer traces: bumps
// under and over the thresholds, events and their spacing, stillness that
// asks for parking, a parked car being driven away. Each trace is a text
// file of settings and readings, one reading per 50 ms cycle on an
// injected clock; its ".chk" file lists the messages the task posted and
// their times.
//
// Trace lines:
//   set FIELD VALUE    driving/parking sensitivity, autoenter, parktime
//                      (minutes), mode (dvrMode), sub (sub-status),
//                      ready (message-ready flag), evtsec (ms), clock (ms)
//   start              the task starts a run (levels chosen now)
//   read X Y Z [N]     N cycles (default 1) reading X Y Z
//   ramp AXIS FROM TO N  N cycles moving one axis from FROM to TO
//   shake AXIS A N     N cycles alternating +A / -A on AXIS (others 0, z 64)
//   fail [N]           N cycles whose read fails
//   # comment
#include "app_blackbox.h"
#include "dvr_config.h"
#include "dvr_gsensor.h"
#include "dvr_message.h"
#include "gsensor_drv.h"
#include "hvbbsetup.h"
#include "replay.h"
#include "standin.h"
#include "temp_board.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The fake chip: the next reading, or a failed read.
struct Chip {
    int x = 0, y = 0, z = 64;
    bool fail = false;
    int enables = 0;
};
Chip g_chip;

int FakeEnable(int)
{
    ++g_chip.enables;
    return 1;
}
int FakeReadXyz(int* x, int* y, int* z, char* text)
{
    if (g_chip.fail)
        return 0;
    *x = g_chip.x;
    *y = g_chip.y;
    *z = g_chip.z;
    return std::snprintf(text, GSENSOR_TEXT_SIZE, "x %+04d y %+04d z %+04d", *x, *y, *z);
}
GSensorDrv g_fake = {10, "Fake", "Fake chip", 3, -1, FakeEnable, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    FakeReadXyz};

// The recorder's 32-bit millisecond clock, as DVRGetmsTime gives it.
long Clock(long long ms)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(ms));
}

class Replayer {
public:
    Replayer()
    {
        m_queue = DVRMessageCreate(10, 128);
        m_run.queue = m_queue;
        cur_gsensor_drv = &g_fake;
        g_chip = Chip();
        g_DvrCfg.evtSec = 30000;
        g_MsgReadyFlag = 1;
        g_pBbAppInst->dvrMode = 1;
        SetSub(3);
    }
    ~Replayer()
    {
        DVRMessageDestroy(m_queue);
        cur_gsensor_drv = nullptr;
        standin::ResetResults();
        g_MsgReadyFlag = 0;
    }

    std::string run(const std::string& trace)
    {
        std::istringstream lines(trace);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::string command;
            if (!(words >> command) || command[0] == '#')
                continue;
            if (command == "set") {
                std::string field;
                long long value = 0;
                words >> field >> value;
                set(field, value);
            } else if (command == "start") {
                GSensorRunBegin(&m_run, Clock(m_ms));
                m_started = m_ms;
                m_out << "t=" << 0 << " start\n";
            } else if (command == "read") {
                int n = 1;
                words >> g_chip.x >> g_chip.y >> g_chip.z >> n;
                g_chip.fail = false;
                cycles(n);
            } else if (command == "ramp") {
                int axis = 0, from = 0, to = 0, n = 1;
                words >> axis >> from >> to >> n;
                g_chip.fail = false;
                for (int i = 0; i < n; ++i) {
                    int v = from + (to - from) * (i + 1) / n;
                    g_chip.x = axis == 0 ? v : 0;
                    g_chip.y = axis == 1 ? v : 0;
                    g_chip.z = axis == 2 ? v : 64;
                    cycles(1);
                }
            } else if (command == "shake") {
                int axis = 0, amplitude = 0, n = 1;
                words >> axis >> amplitude >> n;
                g_chip.fail = false;
                for (int i = 0; i < n; ++i) {
                    int v = (i % 2 ? -amplitude : amplitude) + (axis == 2 ? 64 : 0);
                    g_chip.x = axis == 0 ? v : 0;
                    g_chip.y = axis == 1 ? v : 0;
                    g_chip.z = axis == 2 ? v : 64;
                    cycles(1);
                }
            } else if (command == "fail") {
                int n = 1;
                words >> n;
                g_chip.fail = true;
                int before = g_chip.enables;
                cycles(n);
                if (g_chip.enables != before)
                    m_out << "t=" << m_ms - m_started << " chip re-enabled x" << g_chip.enables - before << "\n";
            } else {
                ADD_FAILURE() << "bad trace line: " << line;
            }
        }
        return m_out.str();
    }

private:
    static void SetSub(int sub)
    {
        // Both the recording modes and their stand-ins answer the query.
        BboxAppSetSubStatus(sub);
        standin::SetResult("BboxAppGetSubStatus", sub);
    }
    void set(const std::string& field, long long value)
    {
        BbSetupRecord& s = *g_pBbSetupInst;
        auto v = static_cast<std::int32_t>(value);
        if (field == "driving") s.drivingSensitivity = v;
        else if (field == "parking") s.parkingSensitivity = v;
        else if (field == "custom") s.drivingThresholdX = v, s.drivingThresholdY = v + 1, s.drivingThresholdZ = v + 2;
        else if (field == "autoenter") s.parkingAutoEnter = v;
        else if (field == "parktime") s.parkingTime = v;
        else if (field == "mode") g_pBbAppInst->dvrMode = v;
        else if (field == "sub") SetSub(v);
        else if (field == "ready") g_MsgReadyFlag = v;
        else if (field == "evtsec") g_DvrCfg.evtSec = v;
        else if (field == "clock") m_ms = value;
        else ADD_FAILURE() << "unknown field " << field;
    }
    void cycles(int n)
    {
        for (int i = 0; i < n; ++i) {
            GSensorRunCycle(&m_run, Clock(m_ms));
            drain();
            m_ms += 50;
        }
    }
    void drain()
    {
        unsigned char data[128];
        DvrMsg m{0, data, sizeof data};
        while (DVRMessageReceive(m_queue, &m, 0)) {
            m_out << "t=" << m_ms - m_started << " ";
            if (m.id == DVR_EVENT)
                m_out << "DVR_EVENT kind=" << int(data[0]) << " x=" << int(data[1]) << " y=" << int(data[2])
                      << " z=" << int(data[3]);
            else if (m.id == DVR_GSENSOR_MOVEMENT_IN)
                m_out << "DVR_GSENSOR_MOVEMENT_IN size=" << m.size;
            else if (m.id == DVR_GSENSOR_MOVEMENT_OUT)
                m_out << "DVR_GSENSOR_MOVEMENT_OUT";
            else
                m_out << "message " << m.id;
            m_out << "\n";
            m = DvrMsg{0, data, sizeof data};
        }
    }

    DVR_MSG_HANDLE m_queue = nullptr;
    GSensorRun m_run;
    long long m_ms = 1000000;
    long long m_started = 0;
    std::ostringstream m_out;
};

class GSensorTrace : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override { ASSERT_EQ(SetupInit(), 0); }
    void TearDown() override
    {
        SetupExit();
        SetupRemoveShared();
    }
    zvtest::TempBoardRoot m_root;
};

TEST_P(GSensorTrace, PostsTheExpectedNotices)
{
    std::string log = std::string(ZV_SENSOR_FIXTURES) + "/traces/" + GetParam() + ".trace";
    std::string out;
    {
        Replayer replayer;
        testing::internal::CaptureStdout();
        out = replayer.run(sensortest::ReadText(log));
        testing::internal::GetCapturedStdout();
    }
    sensortest::CheckExpected(log, out);
}

INSTANTIATE_TEST_SUITE_P(Traces, GSensorTrace,
    testing::Values("bump_sensitivity10", "events_apart", "shaking", "stillness_ten_minutes", "parked_driven_away",
        "parked_knock", "not_ready", "silent_chip", "clock_wrap"));

// Every sensitivity's threshold: a step of one axis' readings by the
// threshold leaves the range at the threshold (no event); one more count
// is an event.
TEST(GSensorThreshold, AStepOfThresholdIsQuietAndOneMoreIsAnEvent)
{
    zvtest::TempBoardRoot root;
    ASSERT_EQ(SetupInit(), 0);
    struct Case {
        int mode;  // dvrMode
        int sensitivity;
        int threshold;
    };
    const Case cases[] = {{1, 1, 66}, {1, 2, 61}, {1, 3, 55}, {1, 4, 50}, {1, 5, 44}, {1, 6, 38}, {1, 7, 36},
        {1, 8, 33}, {1, 9, 30}, {1, 10, 27}, {2, 1, 16}, {2, 2, 14}, {2, 3, 12}};
    for (const Case& c : cases) {
        for (int axis = 0; axis < 3; ++axis) {
            for (int extra : {0, 1}) {
                SCOPED_TRACE(testing::Message() << "mode " << c.mode << " sensitivity " << c.sensitivity << " axis "
                                                << axis << " step " << c.threshold + extra);
                Replayer r;
                std::ostringstream t;
                t << "set autoenter 0\nset mode " << c.mode << "\nset driving " << c.sensitivity << "\nset parking "
                  << c.sensitivity << "\nstart\nread 0 0 64 60\n";
                int base[3] = {0, 0, 64};
                int step[3] = {0, 0, 64};
                // z rests at 1 g (64): its step goes down, inside -128..127.
                step[axis] += axis == 2 ? -(c.threshold + extra) : c.threshold + extra;
                t << "read " << step[0] << " " << step[1] << " " << step[2] << " 10\n";
                t << "read " << base[0] << " " << base[1] << " " << base[2] << " 30\n";
                testing::internal::CaptureStdout();
                std::string out = r.run(t.str());
                std::string printed = testing::internal::GetCapturedStdout();
                EXPECT_EQ(out.find("DVR_EVENT kind=1") != std::string::npos, extra == 1) << out;
                char levels[64];
                std::snprintf(levels, sizeof levels, "Trigger D x=%d y=%d z=%d", c.threshold, c.threshold, c.threshold);
                EXPECT_NE(printed.find(levels), std::string::npos) << printed;
            }
        }
    }
    SetupExit();
    SetupRemoveShared();
}

// Sensitivities outside the tables use the low byte of each axis' custom
// level.
TEST(GSensorThreshold, OtherSensitivitiesUseTheCustomLevelOfEachAxis)
{
    zvtest::TempBoardRoot root;
    ASSERT_EQ(SetupInit(), 0);
    g_pBbAppInst->dvrMode = 1;
    g_pBbSetupInst->drivingSensitivity = 11;
    g_pBbSetupInst->drivingThresholdX = 0x100 + 40;
    g_pBbSetupInst->drivingThresholdY = 50;
    g_pBbSetupInst->drivingThresholdZ = 60;
    int level[3];
    GetTriggerLevel(level);
    EXPECT_EQ(level[0], 40);
    EXPECT_EQ(level[1], 50);
    EXPECT_EQ(level[2], 60);
    g_pBbAppInst->dvrMode = 2;
    g_pBbSetupInst->parkingSensitivity = 0;
    g_pBbSetupInst->parkingThresholdX = 7;
    g_pBbSetupInst->parkingThresholdY = 8;
    g_pBbSetupInst->parkingThresholdZ = 9;
    GetTriggerLevel(level);
    EXPECT_EQ(level[0], 7);
    EXPECT_EQ(level[1], 8);
    EXPECT_EQ(level[2], 9);
    SetupExit();
    SetupRemoveShared();
}

// The first 41 good readings only fill the filters; from the 42nd each
// reading belongs in the data track.
TEST(GSensorDetectorWarmup, TheFirst41ReadingsStayOutOfTheDataTrack)
{
    GSensorDetector d;
    GSensorConfig config{{50, 50, 50}, {27, 27, 27}, 0, 300000, 30000};
    d.start(config, 0);
    GSensorSituation s{false, 3, true};
    GSensorNotice n;
    for (int i = 0; i < 41; ++i)
        EXPECT_FALSE(d.reading(i * 50, 0, 0, 64, s, &n)) << i;
    EXPECT_TRUE(d.reading(41 * 50, 0, 0, 64, s, &n));
}

}  // namespace
