// The player screen's test fixture: a stand-in of the player program
// (zvmp_standin.cpp) placed at "/usr/bin/zvmp" of the test board, the
// screens around the player, the program's reports handed to the screen as
// the watch thread does, and an injected clock just below the 32-bit wrap.
#pragma once

#include "screens_fixture.h"

#include "ui_filelist.h"
#include "ui_indicator.h"
#include "ui_menu.h"
#include "ui_player.h"
#include "ui_playmode.h"
#include "ui_popup.h"

#include <sys/wait.h>

#include "hvbbsetup.h"
#include "rvx_button.h"
#include "rvx_label.h"
#include "rvx_list.h"
#include "rvx_progressbar.h"
#include "zvbbipc.h"


#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

namespace playerscreen {

inline std::uint64_t g_now = 0;
inline std::uint64_t TestClock() { return g_now; }

// The watch thread's ticket table, for the frame request of event 22.
inline std::mutex g_ticketLock;
inline std::map<unsigned, void*> g_tickets;
inline unsigned g_lastTicket = 0;

inline void* TakeTicket(unsigned ticket)
{
    std::lock_guard<std::mutex> hold(g_ticketLock);
    auto found = g_tickets.find(ticket);
    if (found == g_tickets.end())
        return nullptr;
    void* buffer = found->second;
    g_tickets.erase(found);
    return buffer;
}

inline const char* const kOneTrack = "/mnt/mmc/NORMAL/2.avi";

class PlayerTest : public ScreensTest {
protected:
    void SetUp() override
    {
        ScreensTest::SetUp();
        UseLanguage(Language());
        g_now = 0xFFFFFFFFull - 1500;  // timers cross the 32-bit wrap
        GsSetClock(TestClock);
        SetCard(true);
        std::filesystem::create_directories(m_root.host("/usr/bin"));
        std::filesystem::create_directories(m_root.host("/tmp"));
        PlaceHostFile(ZVMP_STANDIN, m_root.host("/usr/bin/zvmp"));
        std::filesystem::create_directories(m_root.host("/mnt/mmc/NORMAL/SUB"));
        zvtest::WriteFile(m_root.host("/mnt/mmc/NORMAL/1.avi"), "tracks=2");
        zvtest::WriteFile(m_root.host(kOneTrack), "tracks=1");
        zvtest::WriteFile(m_root.host("/mnt/mmc/NORMAL/3.avi"), "tracks=2");
        zvtest::WriteFile(m_root.host("/mnt/mmc/NORMAL/4_cut.avi"), "bad");
        m_reports = ZVBBIpcCreate(0xA003);
        ASSERT_NE(m_reports, 0);

        m_indicator = std::make_unique<UIIndicator>();
        m_menu = std::make_unique<UIMenu>();
        m_playMode = std::make_unique<UIPlayMode>();
        m_list = std::make_unique<UIFileList>();
        m_player = std::make_unique<UIPlayer>();
        m_list->SetMenuObj(m_menu.get());
        m_list->SetPlayModeObj(m_playMode.get());
        m_list->SetPlayerObj(m_player.get());
        m_player->SetIndicatorObj(m_indicator.get());
        m_player->SetMenuObj(m_menu.get());
        m_player->SetFileListObj(m_list.get());
        UIPlayer::SetEventDataTake(TakeTicket);
        m_indicator->Show();
    }
    void TearDown() override
    {
        if (UIPlayer::GetPid() > 0)
            UIPlayer::CtrlPlayer(UIPlayer::QUIT, nullptr);
        m_player.reset();
        m_list.reset();
        m_playMode.reset();
        m_menu.reset();
        m_indicator.reset();
        UIPlayer::SetEventDataTake(nullptr);
        ZVBBIpcDestroy(m_reports);
        ZVBBIpcRemoveAll();
        ScreensTest::TearDown();
        GsSetClock(nullptr);
    }

    virtual int Language() const { return 0; }
    // Shows the list of NORMAL and chooses the row `name`.
    void Open(const std::string& name)
    {
        m_list->SetPath("/mnt/mmc/NORMAL");
        m_list->Show();
        Drain();
        RVXListBoxItem* row = m_list->GetListBox()->GetFirstItem();
        while (row && row->m_text != name)
            row = row->m_next;
        ASSERT_NE(row, nullptr) << name;
        m_list->OnSelect(row);
        Drain();
    }

    // The next `count` commands the program got, one per line; waits for
    // them (the machine may be slow), then for any that should not be there.
    std::string Commands(int count)
    {
        std::vector<std::string> lines;
        for (int tries = 0; tries < 3000; ++tries) {
            lines = LogLines();
            if (int(lines.size()) >= m_seen + count)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::string out;
        for (int i = m_seen; i < int(lines.size()) && i < m_seen + count; ++i)
            out += (out.empty() ? "" : "\n") + lines[std::size_t(i)];
        m_seen = std::min(int(lines.size()), m_seen + count);
        return out;
    }
    std::vector<std::string> LogLines() const
    {
        std::ifstream in(m_root.host("/tmp/zvmp.log"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // Hands the program's reports to the screen as the watch thread does,
    // until the report `id` (the command's answer) has been handled. With
    // `answerNotice` the notice that report brings up is answered.
    void Reports(int id, bool answerNotice = false)
    {
        for (int tries = 0; tries < 300; ++tries) {
            ZVBBIpcMsg message {};
            if (!ZVBBIpcRecv(m_reports, &message, 100))
                continue;
            std::uint32_t word = 0;
            std::memcpy(&word, message.data, sizeof word);
            if (message.id == 0x5007) {
                void* copy = std::malloc(sizeof(ZVMPFrameRequestParam));
                std::memcpy(copy, message.data, sizeof(ZVMPFrameRequestParam));
                std::lock_guard<std::mutex> hold(g_ticketLock);
                g_tickets[++g_lastTicket] = copy;
                word = g_lastTicket;
            }
            RVXApp::PostEvent(GR_EVENT_TYPE_USER_NOTIFY, unsigned(message.id - 0x5001 + 16), word, 0);
            if (message.id == id) {
                if (answerNotice)
                    TapOk();
                Drain();
                return;
            }
        }
        ADD_FAILURE() << "no report " << std::hex << id;
    }
    void Advance(std::uint64_t ms)
    {
        g_now += ms;
        Drain();
    }
    // Plays `name` up to the first position report: playing, length, poll.
    void PlayUntilPosition(const std::string& name)
    {
        Open(name);
        Commands(1);
        Reports(0x5001);
        EXPECT_EQ(Commands(1), "4001");
        Reports(0x5004);
        Advance(1000);
        EXPECT_EQ(Commands(1), "4002");
        Reports(0x5005);
    }
    bool Shown(int button) const { return m_player->GetButton(button) && !m_player->GetButton(button)->IsHidden(); }
    static bool Reaped(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD; }
    void TapOk() { PostTap(57 + 129 + 50, 38 + 175 + 24); }

    ZVBBIpcHandle m_reports = 0;
    int m_seen = 0;
    std::unique_ptr<UIIndicator> m_indicator;
    std::unique_ptr<UIMenu> m_menu;
    std::unique_ptr<UIPlayMode> m_playMode;
    std::unique_ptr<UIFileList> m_list;
    std::unique_ptr<UIPlayer> m_player;
};

}  // namespace playerscreen
