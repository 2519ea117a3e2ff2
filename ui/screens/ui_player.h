// The player screen: the player program (/usr/bin/zvmp, started as a child)
// shows the recording on a video layer under the UI plane; this screen
// fills its window with the colour key and draws the player's controls, a
// seek bar and, while paused, a magnifier on top. Commands go to the
// program on channel 0xA004; its reports come back as user events 16-24
// through the watch thread.
//
// Thread contract: CtrlPlayer and the class-wide state it guards may be
// used from any thread (the watch thread stops the player at power-down);
// m_mutex serialises each command and the start and end of the program.
// Everything else runs on the UI's main thread.
#pragma once

#include "ui_base.h"

#include "zvmp.h"

#include <sys/types.h>

#include <atomic>
#include <mutex>

class RVXButton;
class RVXLabel;
class RVXListBoxItem;
class RVXProgressBar;
class UIFileList;
class UIIndicator;
class UIMenu;

class UIPlayer : public UIBase {
public:
    enum STATUS {
        PLAY = 0,
        STOP = 1,
        QUIT = 2,
        PAUSE = 3,
        RESUME = 4,
        FAST_FORWARD = 5,
        REWIND = 6,
        SEEK = 7,
        DISPLAY = 8,
        GET_LENGTH = 9,
        GET_POSITION = 10,
        FRAME_REQUEST = 11,
    };
    // m_status values.
    enum { ST_OPENED = -1, ST_PLAYING = 0, ST_STOPPED = 1, ST_CLOSED = 2, ST_PAUSED = 3, ST_RESUMED = 4 };
    // The program the screen starts, and its command channel.
    static constexpr const char* kProgram = "/usr/bin/zvmp";
    static constexpr int kCommandKey = 0xA004;
    static constexpr int kFrameKey = 0xB000;
    static constexpr unsigned kControlsMs = 3000;
    static constexpr unsigned kPollMs = 1000;

    UIPlayer();
    ~UIPlayer() override;
    static UIPlayer* GetInstance() { return m_globalPlayer; }

    void SetIndicatorObj(UIIndicator* target) { m_indicatorObj = target; }
    void SetMenuObj(UIMenu* target) { m_menuObj = target; }
    void SetFileListObj(UIFileList* target) { m_fileListObj = target; }
    // The list row to play at the next showing (its data is a UIFileItem).
    void SetItem(RVXListBoxItem* item) { m_item = item; }
    RVXListBoxItem* GetItem() const { return m_item; }

    // Sends one command to the player program (the program is started by
    // PLAY when it does not run). False for PLAY without data, a failed
    // start or send, and unknown codes.
    static bool CtrlPlayer(STATUS code, void* data);
    static pid_t GetPid();
    static int GetStatus();
    static unsigned GetVtrack() { return m_vtrack; }
    static bool GetPipReverse() { return m_pipReverse; }
    // The windows for a track mask: the full-screen track below, the other
    // one in the top-right quarter above it (picture in picture); reversed
    // swaps which track is full screen, the small picture staying on top.
    static ZVMPDisplayParam DisplayParams(unsigned mask, bool reverse);
    // Where the user event data of the watch thread is taken from (event
    // 22 carries the frame request in a buffer); null leaves it unread.
    static void SetEventDataTake(void* (*take)(unsigned ticket)) { m_eventDataTake = take; }

    bool Play(const char* path, unsigned mask);
    void CheckRegion(int x, int y);
    int GetQuadrant() const { return m_quadrant; }
    void OnFrameDataRequestDone(const ZVMPFrameRequestParam* request);

    void OnInit() override;
    void OnShow() override;
    void OnHide() override;
    void OnExit() override;
    void OnDraw() override;
    bool OnTimer(unsigned id) override;
    bool OnTouchDown(int x, int y) override;
    bool OnTouchUp(int x, int y) override;
    bool OnTouchMotion(int x, int y) override;
    bool OnUser(unsigned type, unsigned data, unsigned length) override;
    void OnSdRemove() override;

    void OnClose(RVXButton* button);
    void OnHome(RVXButton* button);
    void OnPrev(RVXButton* button);
    void OnNext(RVXButton* button);
    void OnPauseResume(RVXButton* button);
    void OnChannel(RVXButton* button);
    void OnSpk(RVXButton* button);
    void OnVolUp(RVXButton* button);
    void OnVolDown(RVXButton* button);
    void OnSeek(RVXProgressBar* bar, unsigned value);

    // Widgets while shown (null otherwise), for tests.
    RVXLabel* GetTitle() const { return m_title; }
    RVXProgressBar* GetSeekBar() const { return m_seekBar; }
    RVXButton* GetButton(int index) const { return index >= 0 && index < kButtons ? m_buttons[index] : nullptr; }
    enum { BTN_EXIT, BTN_HOME, BTN_PREV, BTN_PAUSE, BTN_NEXT, BTN_CHANNEL, BTN_SPK, BTN_VOLDOWN, BTN_VOLUP, kButtons };

private:
    void AddControls();
    void ShowControls();
    void HideControls();
    void ShowVolume(bool show);
    void StopTimer(unsigned& id);
    void StartTimer(unsigned& id, unsigned ms, bool periodic);
    // Stops and ends the program, then shows `target` with the status bar.
    void Leave(RVXObj* target);
    // The failure popup of this screen (modal, closes by itself).
    void Notice(const char* key);
    void SendFrameRequest(int x, int y);
    // The next / previous row that holds a video file, or null.
    RVXListBoxItem* NextFile(RVXListBoxItem* from, bool forward) const;
    bool PlayItem();
    void Step(bool forward);
    void ChangeVolume(int step);
    void PlayFailed();
    // A program that ended without telling: reaped, and true.
    static bool ReapIfEnded();
    static bool SendLocked(int id, const void* data, int length);
    static void QuitLocked();

    UIIndicator* m_indicatorObj = nullptr;
    UIMenu* m_menuObj = nullptr;
    UIFileList* m_fileListObj = nullptr;
    RVXListBoxItem* m_item = nullptr;
    int m_halfWidth;
    int m_halfHeight;
    int m_quadrant = 0;
    unsigned m_hideTimer = 0xFFFF;
    unsigned m_pollTimer = 0xFFFF;
    unsigned m_volumeTimer = 0xFFFF;
    // A play that failed while the screen was being shown is handled once
    // the showing is done.
    unsigned m_failTimer = 0xFFFF;
    RVXLabel* m_title = nullptr;
    RVXProgressBar* m_seekBar = nullptr;
    RVXButton* m_buttons[kButtons] = {};

    static UIPlayer* m_globalPlayer;
    static std::mutex m_mutex;
    static std::atomic<pid_t> m_pid;
    static long m_ipc;
    static bool m_pipReverse;
    static std::atomic<int> m_status;
    static unsigned m_vtrack;
    static void* (*m_eventDataTake)(unsigned ticket);
};
