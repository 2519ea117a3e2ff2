// The live view: the recorder paints the camera pictures into the video
// layers under the UI plane, and this screen fills its window with the
// video colour key so they show through, with its controls on top. It is
// also the only owner of the recorder process: every start, stop, exit and
// command of the recorder goes through CtrlDvr.
//
// Thread contract: the screen (drawing, touches, timers, reports) belongs to
// the UI's main thread. CtrlDvr and RestartDvr are also called by the watch
// thread (power-down, rear camera) and the keypad thread (TV output, camera
// unplugged); m_mutex serialises CtrlDvr, so process creation and reaping
// never overlap. The watch thread reads m_pid, m_status, m_ch and
// m_tvoutConnected without the lock, hence atomics. RestartDvr touches the
// screen and is therefore handed to the main thread (a user event) when it
// is called from another thread.
#pragma once

#include "ui_base.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

class RVXButton;
class UIFileList;
class UIIndicator;
class UIMenu;
class UIPopup;
class UISetupFormat;

// How the live view runs the recorder: the board layer in the program; a
// stand-in in tests.
class UIDvrProcess {
public:
    virtual ~UIDvrProcess() = default;
    // Whether a board file exists (the configuration file).
    virtual bool Accessible(const char* path);
    // Starts a program with an argument vector: its pid, or -1.
    virtual int Start(const char* const argv[]);
    // Waits up to `timeoutMs` for the child to end: true with its wait
    // status once it has ended (or is no child of ours any more).
    virtual bool Wait(int pid, int* status, int timeoutMs);
    virtual void Kill(int pid, int signal);
    // The board's "reboot" (never the host's) and the end of the program.
    virtual void Reboot();
    virtual void Exit(int status);
};

class UIDvr : public UIBase {
public:
    // CtrlDvr statuses.
    enum CTRL {
        CTRL_START = 0,
        CTRL_STOP = 1,
        CTRL_EXIT = 2,
        CTRL_DISPLAY = 3,
        CTRL_MIC_ON = 4,
        CTRL_MIC_OFF = 5,
        CTRL_VOL_UP = 6,
        CTRL_VOL_DOWN = 7,
        CTRL_PARKING_IN = 8,
        CTRL_PARKING_OUT = 9,
        CTRL_TVOUT_DETECTED = 10,
        CTRL_TVOUT_REMOVED = 11,
        CTRL_REMINDER_ACK = 12,
    };
    // m_status values.
    enum { STATUS_STARTING = -1, STATUS_RECORDING = 0, STATUS_STOPPED = 1, STATUS_EXITED = 2 };
    // The user event (type 28) that hands a restart asked for on another
    // thread to the main thread; after the watch thread's 0 to 24.
    enum { USER_RESTART = 25 };
    // Full-screen states.
    enum { FULL_NONE = 0, FULL_SWAPPED = 1, FULL_PIP = 2 };

    UIDvr();
    ~UIDvr() override;
    static UIDvr* GetInstance() { return m_globalDvr; }
    // The video colour key in the window system's byte order.
    static unsigned VideoColourKey();

    // The one entry of recorder control (statuses above); see the class
    // comment for its threads.
    static int CtrlDvr(int status, void* arg = nullptr);
    // Again with the configuration that fits the cameras now connected.
    static void RestartDvr();
    // The front picture is the one on top (the pictures are swapped).
    static bool IsSwitchPip();
    static void SetProcess(UIDvrProcess* process);
    static int GetPid() { return m_pid; }
    static int GetStatus() { return m_status; }
    static int GetChannels() { return m_ch; }
    static bool IsRestarting() { return m_restart; }
    static bool IsTvoutConnected() { return m_tvoutConnected; }
    static const char* GetCfgPath(int index) { return index == 0 || index == 1 ? m_cfgPath[index] : nullptr; }

    static int GetRegion(int x, int y);
    void OnMakeFile(const char* name, unsigned length);

    void SetIndicatorObj(UIIndicator* target) { m_indicatorObj = target; }
    void SetMenuObj(UIMenu* target) { m_menuObj = target; }
    void SetFileListObj(UIFileList* target) { m_fileListObj = target; }
    void SetFormatObj(UISetupFormat* target) { m_formatObj = target; }

    // For tests and the status shown on screen.
    int GetPipX() const { return m_pipX; }
    int GetPipY() const { return m_pipY; }
    int GetPipRegion() const { return m_pipRegion; }
    int GetFullScreen() const { return m_fullScreen; }
    bool IsEventRecording() const { return m_event; }
    bool IsParking() const { return m_parking; }
    bool IsHibernating() const { return m_hibernation; }
    bool IsLeaving() const { return m_leaving; }
    const std::string& GetFileText() const { return m_fileText; }
    bool ControlsShown() const;

    bool AcceptEvent(rvx_event* ev) override;
    bool OnTimer(unsigned timerId) override;
    bool OnTouchDown(int x, int y) override;
    bool OnTouchUp(int x, int y) override;
    bool OnUser(unsigned type, unsigned data, unsigned length) override;
    void OnInit() override;
    void OnDraw() override;
    void OnShow() override;
    void OnExit() override;
    void OnHide() override;
    virtual bool OnTouchDouble(int x, int y);

    void OnQuit(RVXButton* button);
    void OnParkingMode(RVXButton* button);
    void OnMute(RVXButton* button);
    void OnHibernation(RVXButton* button);
    void OnSpk(RVXButton* button);
    void OnVolUp(RVXButton* button);
    void OnVolDown(RVXButton* button);
    // Handlers of the popups this screen shows.
    void OnMoveFormat(UIPopup* popup);
    void OnMovePlayer(UIPopup* popup);
    void OnIgnoreFormat(UIPopup* popup);

private:
    enum TIMER { TIMER_DOUBLE, TIMER_CONTROLS, TIMER_HIBERNATION, TIMER_VOLUME, TIMERS };
    enum LEAVE { LEAVE_MENU, LEAVE_FORMAT, LEAVE_PLAYER };

    // The recorder's side of CtrlDvr (called with m_mutex held).
    static int StartRecorder();
    static int ExitRecorder();
    static int SendDisplay(bool swap);
    static bool Send(int id, const void* data, int length);
    static void ResetLayers();
    static void SwapLayers();
    void RestartOnThisThread();

    void StartTimer(TIMER timer, unsigned ms);
    void StopTimer(TIMER timer);
    bool TimerRunning(TIMER timer) const { return m_timers[timer] != 0; }
    void KillAllTimers();
    void CreateControls();
    void ShowControls();
    // All seven buttons; the status bar goes transparent unless `opaqueBar`.
    void HideControls(bool opaqueBar = false);
    void HideFiveControls();
    void ShowVolume(bool show);
    void HideHibernationLabel();
    void ScreenOn();
    void ScreenOff();
    void ResetPip();
    void ChangeFullScreen(int x, int y);
    void ShowMiniPopup(const char* key);
    void ShowBoxPopup(const char* key, int style, unsigned autoCloseMs, const char* name);
    void DestroyPopup();
    void Leave(LEAVE to);
    void DrawMessage(const char* text, int fontSize);

    void OnRecStart();
    void OnRecStop();
    void OnDvrExit();
    void OnRecError();
    void OnParkingIn();
    void OnParkingOut();
    void OnTvoutDetected();
    void OnTvoutRemoved();
    void OnFormatReminder();

    UIIndicator* m_indicatorObj = nullptr;
    UIMenu* m_menuObj = nullptr;
    UIFileList* m_fileListObj = nullptr;
    UISetupFormat* m_formatObj = nullptr;

    RVXObj* m_lcdOffLabel = nullptr;
    RVXButton* m_menuButton = nullptr;
    RVXButton* m_parkingButton = nullptr;
    RVXButton* m_muteButton = nullptr;
    RVXButton* m_hiberButton = nullptr;
    RVXButton* m_spkButton = nullptr;
    RVXButton* m_volDownButton = nullptr;
    RVXButton* m_volUpButton = nullptr;

    bool m_leaving = false;
    bool m_event = false;
    bool m_parking = false;
    bool m_hibernation = false;
    bool m_stopping = false;  // "DvrStopMsg" instead of the file text
    int m_pipX = 0, m_pipY = 0, m_pipRegion = 1;
    int m_fullScreen = FULL_NONE;
    bool m_moved = false;
    bool m_double = false;
    int m_touchX = 0, m_touchY = 0;
    std::string m_fileText;
    unsigned m_timers[TIMERS] = {0, 0, 0, 0};

    static UIDvr* m_globalDvr;
    static std::atomic<int> m_pid;
    static long m_ipc;
    static std::atomic<int> m_status;
    static std::atomic<int> m_ch;
    static const char* const m_cfgPath[2];
    static std::atomic<bool> m_restart;
    static std::atomic<bool> m_tvoutConnected;
    static std::mutex m_mutex;
    static UIDvrProcess* m_process;
    static std::thread::id m_mainThread;
};
