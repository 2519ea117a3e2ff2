// recordings_bench: the recording list and the player screen on a memory
// screen with the built themes and pictures.
//
// - ListShow/5000: a folder of 5,000 recordings, from OpenDir (reading the
//   folder, building the sorted rows) to the first page drawn and every
//   event it caused handled (goal 150 ms).
// - ListPage/5000: one page down (or back up) with the scroll bar's
//   handler, its redraw and events (goal 5 ms).
// - TapToFirstPicture: a file row chosen in the list, through the player
//   screen starting the player program (the real "zvmp ipc") and sending
//   play, up to the first picture in the LCD's video plane (goal 300 ms).
//   The program is quit and reaped between rounds, so each round pays for
//   its start.
#include "display_shared.h"
#include "hvbbsetup.h"
#include "recordings.h"
#include "rvx_app.h"
#include "rvx_list.h"
#include "temp_board.h"
#include "ui_base.h"
#include "ui_filelist.h"
#include "ui_indicator.h"
#include "ui_menu.h"
#include "ui_player.h"
#include "ui_playmode.h"
#include "zvbbipc.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

void Place(const std::string& host, const std::string& place)
{
    fs::create_directories(fs::path(place).parent_path());
    std::error_code error;
    fs::create_hard_link(host, place, error);
    if (error)
        fs::copy_file(host, place, fs::copy_options::overwrite_existing);
}

void PlaceTree(const std::string& from, const std::string& to)
{
    for (const fs::directory_entry& entry : fs::directory_iterator(from))
        if (entry.is_regular_file())
            Place(entry.path().string(), to + "/" + entry.path().filename().string());
}

int Drain(RVXApp* app)
{
    int handled = 0;
    for (;;) {
        GR_EVENT ev {};
        GrCheckNextEvent(&ev);
        if (ev.type == GR_EVENT_TYPE_NONE)
            return handled;
        ++handled;
        rvx_event out = app->EventHandler(&ev);
        if (out.type != RVX_EVENT_NONE)
            app->PumpIntoEvent(&out);
    }
}

// The program's screens on a board root holding the built resources and a
// card with 5,000 recordings in NORMAL and one real recording in EVENT.
struct Screens {
    zvtest::TempBoardRoot root;
    std::unique_ptr<RVXApp> app;
    std::unique_ptr<UIIndicator> indicator;
    std::unique_ptr<UIMenu> menu;
    std::unique_ptr<UIPlayMode> playMode;
    std::unique_ptr<UIFileList> list;
    std::unique_ptr<UIPlayer> player;

    Screens()
    {
        const std::string built = ZV_BOARD_FILES;
        PlaceTree(built + "/usr/res", root.host("/usr/res"));
        PlaceTree(built + "/usr/res/images", root.host("/usr/res/images"));
        PlaceTree(built + "/usr/res/fonts", root.host("/usr/res/fonts"));
        Place(ZVMP_PROGRAM, root.host("/usr/bin/zvmp"));
        zvtest::WriteFile(root.host("/etc/mtab"), "/dev/mmcblk0p1 /mnt/mmc vfat rw,dirsync 0 0\n");
        fs::create_directories(root.host("/mnt/mmc/NORMAL"));
        for (int i = 0; i < 5000; ++i) {
            char name[80];
            std::snprintf(name, sizeof name, "/mnt/mmc/NORMAL/2026_%02d_%02d_%06d_N.avi", 1 + i % 12, 1 + i % 28,
                i * 37 % 1000000);
            std::FILE* file = std::fopen(root.host(name).c_str(), "w");
            if (file)
                std::fclose(file);
        }
        fs::create_directories(root.host("/mnt/mmc/EVENT"));
        fs::copy_file(playertest::GetRecordings().engine, root.host("/mnt/mmc/EVENT/2026_03_07_090504_E.avi"));

        GsUseMemoryScreen(480, 320);
        app = std::make_unique<RVXApp>();
        app->Init(MW_DISP_LCD, MW_TV_NTSC);
        SetupInit();
        SetupLoad();
        UIBase::LoadLanguageTheme(1);
        indicator = std::make_unique<UIIndicator>();
        menu = std::make_unique<UIMenu>();
        playMode = std::make_unique<UIPlayMode>();
        list = std::make_unique<UIFileList>();
        player = std::make_unique<UIPlayer>();
        list->SetMenuObj(menu.get());
        list->SetPlayModeObj(playMode.get());
        list->SetPlayerObj(player.get());
        player->SetIndicatorObj(indicator.get());
        player->SetMenuObj(menu.get());
        player->SetFileListObj(list.get());
        indicator->Show();
        Drain(app.get());
    }
    ~Screens()
    {
        if (UIPlayer::GetPid() > 0)
            UIPlayer::CtrlPlayer(UIPlayer::QUIT, nullptr);
        player.reset();
        list.reset();
        playMode.reset();
        menu.reset();
        indicator.reset();
        app.reset();
        SetupExit();
        SetupRemoveShared();
        ZVBBIpcRemoveAll();
    }
    void ShowList(const char* path)
    {
        list->SetPath(path);
        list->Show();
        Drain(app.get());
    }
};

Screens& TheScreens()
{
    static Screens screens;
    return screens;
}

void ListShow(benchmark::State& state)
{
    Screens& s = TheScreens();
    s.ShowList("/mnt/mmc/NORMAL");
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        s.list->OpenDir();
        Drain(s.app.get());
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["rows"] = s.list->GetListBox()->GetCount();
    state.counters["goal_ms"] = 150;
    s.list->Hide();
}
BENCHMARK(ListShow)->Name("ListShow/5000")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void ListPage(benchmark::State& state)
{
    Screens& s = TheScreens();
    s.ShowList("/mnt/mmc/NORMAL");
    RVXListBox* box = s.list->GetListBox();
    bool down = true;
    for (auto _ : state) {
        // Down to the end and back, so every page of the list is turned to.
        if (box->GetCurPage() + 1 >= box->GetPageCount())
            down = false;
        else if (box->GetCurPage() == 0)
            down = true;
        auto start = std::chrono::steady_clock::now();
        down ? s.list->OnPageDown(nullptr) : s.list->OnPageUp(nullptr);
        Drain(s.app.get());
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["pages"] = box->GetPageCount();
    state.counters["goal_ms"] = 5;
    s.list->Hide();
}
BENCHMARK(ListPage)->Name("ListPage/5000")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2000);

std::uint64_t PicturesShown()
{
    SimDisplayShared* display = SimDisplayState();
    SimDisplayLock lock(display);
    std::uint64_t n = 0;
    for (const SimPlaneSlot& slot : display->planes)
        if (slot.used)
            n += slot.pictures;
    return n;
}

void TapToFirstPicture(benchmark::State& state)
{
    Screens& s = TheScreens();
    SimDisplayForget();
    for (auto _ : state) {
        s.ShowList("/mnt/mmc/EVENT");
        RVXListBoxItem* row = s.list->GetListBox()->GetFirstItem();
        const std::uint64_t before = PicturesShown();
        auto start = std::chrono::steady_clock::now();
        s.list->OnSelect(row);
        Drain(s.app.get());
        bool shown = false;
        for (int waited = 0; waited < 20000 && !shown; ++waited) {
            shown = PicturesShown() > before;
            if (!shown)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!shown) {
            state.SkipWithError("no picture within 4 s");
            break;
        }
        s.player->OnClose(nullptr);  // stops, quits and reaps the program
        Drain(s.app.get());
        s.list->Hide();
        SimDisplayForget();
    }
    state.counters["goal_ms"] = 300;
}
BENCHMARK(TapToFirstPicture)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("ListShow: OpenDir of 5,000 recordings to the first page drawn (goal 150 ms).\n"
                "ListPage: one page turned with its redraw and events (goal 5 ms).\n"
                "TapToFirstPicture: a file chosen in the list to its first picture in the video plane,\n"
                "  including the player program's start (goal 300 ms).\n");
    benchmark::Shutdown();
    return 0;
}
