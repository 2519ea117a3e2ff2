// The base of every event target (the application and every object): the
// virtual handlers, the capture and key-focus chains, and the translation
// of window-system events into handler calls and toolkit events.
//
// Thread contract: the main (UI) thread only; other threads reach the loop
// through RVXApp::PostEvent.
#pragma once

#include "nanox.h"

struct rvx_event {
    int type;    // 0 none, 1 key down, 2 key up, 3 touch down, 4 touch up, 5 touch motion
    int param1;  // key code, or x
    int param2;  // y
};

enum {
    RVX_EVENT_NONE = 0,
    RVX_EVENT_KEYDOWN = 1,
    RVX_EVENT_KEYUP = 2,
    RVX_EVENT_TOUCHDOWN = 3,
    RVX_EVENT_TOUCHUP = 4,
    RVX_EVENT_TOUCHMOTION = 5,
};

class RVXEvent {
public:
    RVXEvent() = default;
    virtual ~RVXEvent();
    RVXEvent(const RVXEvent&) = delete;
    RVXEvent& operator=(const RVXEvent&) = delete;

    virtual bool AcceptEvent(rvx_event* ev);
    virtual bool ProcessEvent(rvx_event* ev);
    virtual bool OnExposure(int x, int y, int width, int height, GR_RECT* extra);
    virtual bool OnTimer(unsigned timerId);
    virtual bool OnKeyDown(unsigned key);
    virtual bool OnKeyUp(unsigned key);
    virtual bool OnTouchDown(int x, int y);
    virtual bool OnTouchUp(int x, int y);
    virtual bool OnTouchMotion(int x, int y);
    virtual bool OnUser(unsigned p1, unsigned p2, unsigned p3);

    static RVXEvent* GetCapture() { return m_captureObj; }
    RVXEvent* SetCapture();
    void ReleaseCapture();
    static RVXEvent* GetKeyFocus() { return m_keyFocusObj; }
    RVXEvent* SetKeyFocus();
    void ReleaseKeyFocus();
    static bool IsEmergencyQuit() { return m_emergencyQuit; }

    // Waits for the next window-system event and handles it with this object
    // as the fallback target; true when it became a toolkit event in `out`.
    bool GetEvent(rvx_event* out);
    // The translation steps of GetEvent.
    rvx_event EventHandler(GR_EVENT* ev);
    rvx_event ExposureHandler(GR_EVENT* ev);
    rvx_event TimerHandler(GR_EVENT* ev);
    rvx_event KeypadHandler(GR_EVENT* ev);
    rvx_event TouchHandler(GR_EVENT* ev);
    rvx_event UserHandler(GR_EVENT* ev);

    static const rvx_event null;

protected:
    RVXEvent* m_prevCaptureObj = nullptr;
    RVXEvent* m_prevKeyFocusObj = nullptr;

    static RVXEvent* m_captureObj;
    static RVXEvent* m_keyFocusObj;
    static bool m_emergencyQuit;

    friend class RVXApp;
};
