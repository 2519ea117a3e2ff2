// A simulated card in a throw-away board root for the storage manager's
// tests: the card is mounted (FAT), the shared records exist, the recycler's
// pauses are driven by the test, and everything is stopped afterwards.
#pragma once

#include "app_blackbox.h"
#include "board.h"
#include "dvr_config.h"
#include "dvr_fileman.h"
#include "dvr_main.h"
#include "hvbbsetup.h"
#include "sim_state.h"
#include "standin.h"
#include "temp_board.h"
#include "zv_trace.h"
#include "zvbbipc.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace cardtest {

// The recycler's pauses: each blocks until the test grants a tick (or the
// task is stopped), so a test can run the task pass by pass.
class Ticker {
public:
    static Ticker& Get()
    {
        static Ticker ticker;
        return ticker;
    }
    static void Hook(int)
    {
        Ticker& t = Get();
        std::unique_lock<std::mutex> hold(t.m_lock);
        ++t.m_calls;
        ++t.m_waiting;
        t.m_changed.notify_all();
        while (t.m_grants == 0 && g_FileManRun.load())
            t.m_changed.wait_for(hold, std::chrono::milliseconds(5));
        if (t.m_grants > 0)
            --t.m_grants;
        --t.m_waiting;
        t.m_changed.notify_all();
    }
    // Lets the task through one pause and waits until it is in the next.
    bool Step()
    {
        std::unique_lock<std::mutex> hold(m_lock);
        long before = m_calls;
        ++m_grants;
        m_changed.notify_all();
        return m_changed.wait_for(hold, std::chrono::seconds(10),
            [&] { return m_calls > before && m_waiting == 1 && m_grants == 0; });
    }
    // Lets the task through one pause without waiting for the next.
    void Grant()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        ++m_grants;
        m_changed.notify_all();
    }
    // Waits until the task sits in a pause.
    bool Idle()
    {
        std::unique_lock<std::mutex> hold(m_lock);
        return m_changed.wait_for(hold, std::chrono::seconds(10), [&] { return m_waiting == 1; });
    }
    void Reset()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_grants = 0;
        m_calls = 0;
        m_waiting = 0;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_grants = 0;
    long m_calls = 0;
    int m_waiting = 0;
};

inline const int kRatio[7] = {60, 25, 15, 0, 0, 0, 0};

class CardTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SetupInit(), 0);
        g_pBbAppInst->dvrMode = 1;
        g_pBbAppInst->storageReserveDelta = 0;
        board_umount2("/mnt/mmc", 0);  // a case that starts afresh in the same root
        ASSERT_EQ(board_mount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", 0, nullptr), 0);
        Ticker::Get().Reset();
        FileManageSetSleep(Ticker::Hook);
        DvrCfgSetDefaults();
        BboxAppReset();
        std::memset(dvr_last_error, 0, sizeof dvr_last_error);
        standin::ClearCalls();
    }
    void TearDown() override
    {
        FileManageStop();
        FileManageSetSleep(nullptr);
        ZV_TraceSetLevel(-1);
        SetupExit();
        SetupRemoveShared();
        ZVBBIpcRemoveAll();
        standin::ClearCalls();
    }

    std::string Host(const std::string& boardPath) const { return m_root.host(boardPath); }
    bool Exists(const std::string& boardPath) const
    {
        std::error_code error;
        return std::filesystem::exists(std::filesystem::symlink_status(Host(boardPath), error));
    }
    // A file of `size` bytes (sparse), with its folders.
    void File(const std::string& boardPath, off_t size = 1000)
    {
        std::filesystem::create_directories(std::filesystem::path(Host(boardPath)).parent_path());
        int fd = ::open(Host(boardPath).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << boardPath;
        ASSERT_EQ(ftruncate(fd, size), 0);
        ::close(fd);
    }
    void Folder(const std::string& boardPath) { std::filesystem::create_directories(Host(boardPath)); }

    FileManInfo Info(const int* ratio = kRatio)
    {
        FileManInfo info {};
        info.root = "/mnt/mmc";
        info.ratio = ratio;
        info.channels = 2;
        info.backupPath = "/mnt/mmc/BACKUP";
        info.backupLimit = 52428800;
        info.backupFilesPerFolder = 30;
        return info;
    }
    int Start(const int* ratio = kRatio, int asynchronous = 0, DVR_MSG_HANDLE queue = nullptr)
    {
        FileManInfo info = Info(ratio);
        return FileManageStart(queue, &info, asynchronous);
    }

    // The listed files of a kind, oldest first.
    static std::vector<std::string> Files(int kind)
    {
        std::vector<std::string> paths;
        if (!pDvrFileman)
            return paths;
        FileManLock();
        for (GList* s = pDvrFileman->kinds[kind].master.head; s; s = s->next)
            for (GList* n = static_cast<FileManSubList*>(s->data)->files.head; n; n = n->next)
                paths.push_back(static_cast<FileManNode*>(n->data)->path);
        FileManUnlock();
        return paths;
    }
    static std::vector<FileManSubList*> SubLists(int kind)
    {
        std::vector<FileManSubList*> subs;
        for (GList* s = pDvrFileman->kinds[kind].master.head; s; s = s->next)
            subs.push_back(static_cast<FileManSubList*>(s->data));
        return subs;
    }
    static bool Called(const std::string& call)
    {
        for (const std::string& c : standin::Calls())
            if (c == call)
                return true;
        return false;
    }
    static bool CalledStartingWith(const std::string& prefix)
    {
        for (const std::string& c : standin::Calls())
            if (c.rfind(prefix, 0) == 0)
                return true;
        return false;
    }
    // Local time text "YYYYMMDD_HHMMSS" of a board time.
    static std::string Stamp(time_t when)
    {
        std::tm local {};
        localtime_r(&when, &local);
        char text[32];
        std::snprintf(text, sizeof text, "%4d%02d%02d_%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
            local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
        return text;
    }

    zvtest::TempBoardRoot m_root;
};

}  // namespace cardtest
