// Round trip of a command from the UI to the recorder and its report back:
// the bbui stand-in sends microphone off / on on 0xA000, the recorder's IPC
// task posts it, the main loop applies it and reports the settings change
// on 0xA003. Measured next to a bare round trip on the same channels with
// an echo process in place of the recorder, in the same run.
#include "board.h"
#include "hvbbsetup.h"
#include "sim_state.h"
#include "temp_board.h"
#include "ui_standin.h"
#include "zvbbipc.h"

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

using zvtest::UiStandIn;

// The bare channels: an echo process answers every command as a report.
void BM_BareChannelRoundTrip(benchmark::State& state)
{
    zvtest::TempBoardRoot root;
    pid_t peer = fork();
    if (peer == 0) {
        ZVBBIpcHandle in = ZVBBIpcCreate(ZVBB_KEY_DVR);
        ZVBBIpcHandle out = ZVBBIpcCreate(ZVBB_KEY_UI);
        ZVBBIpcMsg m {};
        for (;;) {
            if (!ZVBBIpcRecv(in, &m, 100))
                continue;
            if (m.id == ZVBB_DVR_EXIT)
                _exit(0);
            m.id = ZVBB_UI_SETUP_CHANGED;
            ZVBBIpcSend(out, &m, 0);
        }
    }
    UiStandIn ui;
    for (auto _ : state) {
        ui.Send(UiStandIn::MicOff);
        if (!ui.WaitFor(ZVBB_UI_SETUP_CHANGED, 5000))
            state.SkipWithError("no echo");
        ui.clear();
    }
    ui.Send(UiStandIn::Exit);
    waitpid(peer, nullptr, 0);
    ZVBBIpcRemoveAll();
}
BENCHMARK(BM_BareChannelRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The recorder program in the UI setting on a simulated board.
void BM_RecorderRoundTrip(benchmark::State& state)
{
    zvtest::TempBoardRoot root;
    const char* cfg = "dvr_fhdvga2ch_lcd_qth8200m.cfg";
    zvtest::WriteFile(root.host(std::string("/usr/") + cfg), zvtest::ReadFile(std::string(ZVDVR_RES_DIR) + "/" + cfg));
    SimCardInsert();
    board_mount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", MS_DIRSYNC, nullptr);
    UiStandIn ui;
    pid_t recorder = fork();
    if (recorder == 0) {
        if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr))
            _exit(99);
        execl(ZVDVR_BINARY, "zvdvr", "-cfg", (std::string("/usr/") + cfg).c_str(), static_cast<char*>(nullptr));
        _exit(98);
    }
    if (!ui.WaitFor(ZVBB_UI_REC_START, 30000)) {
        state.SkipWithError("the recorder did not start");
    } else {
        bool on = true;
        for (auto _ : state) {
            on = !on;
            ui.Send(on ? UiStandIn::MicOn : UiStandIn::MicOff);
            if (!ui.WaitFor(ZVBB_UI_SETUP_CHANGED, 5000)) {
                state.SkipWithError("no report");
                break;
            }
            ui.clear();
        }
    }
    ui.Send(UiStandIn::Exit);
    for (int i = 0; i < 300 && waitpid(recorder, nullptr, WNOHANG) == 0; ++i)
        usleep(20 * 1000);
    kill(recorder, SIGKILL);
    waitpid(recorder, nullptr, 0);
    SetupRemoveShared();
    ZVBBIpcRemoveAll();
}
BENCHMARK(BM_RecorderRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
