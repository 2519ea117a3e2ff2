// The live view's test fixture: a recorder stand-in that reads the command
// channel, a board stand-in for the recorder process, the status bar, the
// menu and the live view on a memory screen, and the window system's clock
// in the test's hands.
#pragma once

#include "screens_fixture.h"
#include "screenshot_check.h"
#include "ui_devices.h"
#include "ui_dvr.h"
#include "ui_indicator.h"
#include "ui_menu.h"
#include "ui_popup.h"
#include "hvbbsetup.h"
#include "rvx_app.h"
#include "rvx_button.h"
#include "zvbbipc.h"
#include <signal.h>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <thread>

inline std::uint64_t g_now = 0;
inline std::uint64_t TestClock() { return g_now; }

inline const char* const kOneCh = "/usr/dvr_fhd1ch_lcd_qth8200m.cfg";
inline const char* const kTwoCh = "/usr/dvr_fhdvga2ch_lcd_qth8200m.cfg";

// Stands in for the board: which files exist, how the recorder process
// starts and ends; everything is written to `calls`.
struct FakeProcess : UIDvrProcess {
    std::set<std::string> files {kOneCh, kTwoCh};
    bool startFails = false;
    bool ends = true;       // ends within the wait after ZVBB_DVR_EXIT
    int endStatus = 0;      // its wait status
    int nextPid = 4321;
    std::vector<std::string> calls;

    bool Accessible(const char* path) override { return files.count(path) != 0; }
    int Start(const char* const argv[]) override
    {
        std::string line = "Start(";
        for (const char* const* a = argv; *a; ++a)
            line += std::string(a == argv ? "" : " ") + *a;
        calls.push_back(line + ")");
        return startFails ? -1 : nextPid;
    }
    bool Wait(int pid, int* status, int) override
    {
        calls.push_back("Wait(" + std::to_string(pid) + ")");
        *status = endStatus;
        bool ended = ends;
        ends = true;  // a signal ends it in any case
        return ended;
    }
    void Kill(int pid, int signal) override
    {
        calls.push_back("Kill(" + std::to_string(pid) + "," + std::to_string(signal) + ")");
    }
    void Reboot() override { calls.push_back("Reboot"); }
    void Exit(int status) override { calls.push_back("Exit(" + std::to_string(status) + ")"); }
    std::string Take()
    {
        std::string all;
        for (const std::string& call : calls)
            all += (all.empty() ? "" : " ") + call;
        calls.clear();
        return all;
    }
};

// Blocks handed over with user event 14, as the watch thread keeps them.
inline std::map<unsigned, void*> g_blocks;
inline void* TakeBlock(unsigned ticket)
{
    auto found = g_blocks.find(ticket);
    if (found == g_blocks.end())
        return nullptr;
    void* block = found->second;
    g_blocks.erase(found);
    return block;
}

struct Window {
    int x, y, width, height;
    bool operator==(const Window& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
};
inline std::ostream& operator<<(std::ostream& out, const Window& w)
{
    return out << "(" << w.x << "," << w.y << "," << w.width << "x" << w.height << ")";
}

class DvrTest : public ScreensTest {
protected:
    void SetUp() override
    {
        ScreensTest::SetUp();
        // Every delay of the screen crosses the wrap of the 32-bit clock.
        g_now = 0xFFFFFE00ull;
        GsSetClock(TestClock);
        UIDvr::SetProcess(&process);
        UIBase::SetEventDataTake(TakeBlock);
        m_channel = ZVBBIpcCreate(ZVBB_KEY_DVR);
        ASSERT_NE(m_channel, 0);
        SetCard(true);
        // Windows exist only once the application is open.
        bar = std::make_unique<UIIndicator>();
        menu = std::make_unique<UIMenu>();
        dvr = std::make_unique<UIDvr>();
        dvr->SetIndicatorObj(bar.get());
        dvr->SetMenuObj(menu.get());
    }
    void TearDown() override
    {
        dvr.reset();
        menu.reset();
        bar.reset();
        for (auto& block : g_blocks)
            std::free(block.second);
        g_blocks.clear();
        UIBase::SetEventDataTake(nullptr);
        UIDvr::SetProcess(nullptr);
        ZVBBIpcDestroy(m_channel);
        ScreensTest::TearDown();
        GsSetClock(nullptr);
    }

    // The live view shown with or without the rear camera, recording.
    void ShowLive(bool rear)
    {
        g_pBbAppInst->rearCamera = rear ? 1 : 0;
        dvr->Show();
        Drain();
        Report(3);
        Commands();
        process.Take();
        fake::Take();
    }
    void Report(unsigned event, unsigned data = 0, unsigned length = 0)
    {
        RVXApp::PostEvent(UI_EVENT_USER, event, data, length);
        Drain();
    }
    void Touch(int kind, int x, int y)
    {
        RVXApp::PostEvent(UI_EVENT_TOUCH, static_cast<unsigned>(kind), static_cast<unsigned>(x),
            static_cast<unsigned>(y));
        Drain();
    }
    void Tap(int x, int y)
    {
        Touch(1, x, y);
        Touch(2, x, y);
    }
    void Advance(unsigned ms)
    {
        g_now += ms;
        Drain();
    }
    RVXButton* Button(const char* name) const { return static_cast<RVXButton*>(dvr->FindChild(name)); }
    void Press(const char* name)
    {
        RVXButton* button = Button(name);
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(button->IsVisible() && !button->IsHidden()) << name;
        Tap(button->x + button->width / 2, button->y + button->height / 2);
    }
    // Every command the recorder would have read, in order.
    std::vector<ZVBBIpcMsg> Commands()
    {
        std::vector<ZVBBIpcMsg> all;
        ZVBBIpcMsg message;
        while (ZVBBIpcRecv(m_channel, &message, 0))
            all.push_back(message);
        return all;
    }
    std::vector<int> CommandIds()
    {
        std::vector<int> ids;
        for (const ZVBBIpcMsg& message : Commands()) {
            ids.push_back(message.id);
            EXPECT_TRUE(message.id == ZVBB_DVR_DISPLAY_SET || message.length == 0) << std::hex << message.id;
        }
        return ids;
    }
    // The two windows of every display message.
    std::vector<std::array<Window, 2>> Displays()
    {
        std::vector<std::array<Window, 2>> out;
        for (const ZVBBIpcMsg& message : Commands()) {
            EXPECT_EQ(message.id, ZVBB_DVR_DISPLAY_SET);
            EXPECT_EQ(message.length, 40);
            std::int32_t w[10];
            std::memcpy(w, message.data, sizeof w);
            EXPECT_EQ(w[0], 0);
            EXPECT_EQ(w[5], 0);
            out.push_back({Window {w[1], w[2], w[3], w[4]}, Window {w[6], w[7], w[8], w[9]}});
        }
        return out;
    }

    FakeProcess process;
    std::unique_ptr<UIIndicator> bar;
    std::unique_ptr<UIMenu> menu;
    std::unique_ptr<UIDvr> dvr;
    ZVBBIpcHandle m_channel = 0;
};

inline const Window kFull {0, 0, 480, 320};
