// A recorder on a temporary simulated board for the device services'
// tests: the settings store, the GPIO lines, the message queue the IPC
// task posts to, and the device calls noted in the call log.
#pragma once

#include "app_blackbox.h"
#include "app_gpio.h"
#include "device_observer.h"
#include "dvr_ipc.h"
#include "dvr_main.h"
#include "hvbbsetup.h"
#include "sim_state.h"
#include "standin.h"
#include "temp_board.h"
#include "zvbbipc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace zvtest {

// One internal message as the main loop would receive it.
struct Posted {
    std::int32_t id;
    std::vector<unsigned char> data;
    bool operator==(const Posted& o) const { return id == o.id && data == o.data; }
};

inline std::vector<unsigned char> Int32(std::int32_t v)
{
    std::vector<unsigned char> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

inline void PrintTo(const Posted& p, std::ostream* os)
{
    *os << "{" << p.id << ", " << p.data.size() << " bytes}";
}

class DeviceFixture : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SetupInit(), 0);
        ObserveDevices();
        DvrCoreReset();
        DvrCfgSetDefaults();
        g_DvrCfg.useFb = 0;
        ASSERT_EQ(gpio_init(), 0);
        ASSERT_EQ(init_pin(), 0);
        hMsg = DVRMessageCreate(DVR_MSG_COUNT, DVR_MSG_SIZE);
        DvrIpcSetQueue(hMsg);
        DvrIpcResetWatch();
        standin::ClearCalls();
        standin::ResetResults();
    }
    void TearDown() override
    {
        DvrIpcSetQueue(nullptr);
        DVRMessageDestroy(hMsg);
        hMsg = nullptr;
        exit_pin();
        gpio_term();
        DvrCoreReset();
        DvrCfgSetDefaults();
        standin::ClearCalls();
        standin::ResetResults();
        DvrDeviceSetObserver(nullptr);
        SetupExit();
        SetupRemoveShared();
        ZVBBIpcRemoveAll();
    }
    // Switches to the stand-alone setting, with its extra lines.
    void StandAlone()
    {
        exit_pin();
        g_DvrCfg.useFb = 1;
        ASSERT_EQ(init_pin(), 0);
    }
    // What the IPC task posted since the last call.
    std::vector<Posted> Drain()
    {
        std::vector<Posted> out;
        unsigned char buffer[DVR_MSG_SIZE];
        DvrMsg m {0, buffer, DVR_MSG_SIZE};
        while (DVRMessageReceive(hMsg, &m, 0)) {
            out.push_back({m.id, std::vector<unsigned char>(buffer, buffer + m.size)});
            m = DvrMsg {0, buffer, DVR_MSG_SIZE};
        }
        return out;
    }
    bool Called(const std::string& call)
    {
        for (const std::string& c : standin::Calls())
            if (c == call)
                return true;
        return false;
    }

    TempBoardRoot m_root;
};

}  // namespace zvtest
