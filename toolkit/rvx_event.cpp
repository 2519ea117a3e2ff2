/*
 * Routes window-system events to toolkit objects and keeps the program-wide capture and key-focus
 * holders. GetEvent reads one window event, and EventHandler splits it by type. Exposure and timer
 * events go to the object that owns the window. User and keypad events go to the key-focus holder
 * or the front-most object. Quit events only set a flag. Each of these yields the null event.
 * Touch events alone come back as toolkit events, which the caller hands to objects through
 * ProcessEvent; there, an object holding capture takes them ahead of all others.
 */
#include "rvx_event.h"

#include "rvx_app.h"
#include "rvx_obj.h"

// Shared by every instance: the program has one capture holder and one key-focus holder at a time.
RVXEvent* RVXEvent::m_captureObj = nullptr;
RVXEvent* RVXEvent::m_keyFocusObj = nullptr;
bool RVXEvent::m_emergencyQuit = false;
const rvx_event RVXEvent::null = {0, 0, 0};

// Clearing the statics keeps GetCapture and GetKeyFocus from returning a destroyed object.
RVXEvent::~RVXEvent()
{
    // The displaced holders are not restored: they may be gone themselves.
    if (m_captureObj == this)
        m_captureObj = nullptr;
    if (m_keyFocusObj == this)
        m_keyFocusObj = nullptr;
}

bool RVXEvent::AcceptEvent(rvx_event*) { return false; }
bool RVXEvent::OnExposure(int, int, int, int, GR_RECT*) { return false; }
bool RVXEvent::OnTimer(unsigned) { return false; }
bool RVXEvent::OnKeyDown(unsigned) { return false; }
bool RVXEvent::OnKeyUp(unsigned) { return false; }
// Unlike the other defaults, the touch handlers report the event as consumed.
bool RVXEvent::OnTouchDown(int, int) { return true; }
bool RVXEvent::OnTouchUp(int, int) { return true; }
bool RVXEvent::OnTouchMotion(int, int) { return true; }
bool RVXEvent::OnUser(unsigned, unsigned, unsigned) { return false; }

// Only key and touch types reach a handler here; any other type returns false.
bool RVXEvent::ProcessEvent(rvx_event* ev)
{
    // The capture holder skips AcceptEvent, so it gets events it would otherwise refuse. If
    // another object holds capture, every other object refuses, even after accepting.
    if (m_captureObj != this && !AcceptEvent(ev))
        return false;
    if (m_captureObj && m_captureObj != this)
        return false;
    switch (ev->type) {
    case RVX_EVENT_KEYDOWN: return OnKeyDown(static_cast<unsigned>(ev->param1));
    case RVX_EVENT_KEYUP: return OnKeyUp(static_cast<unsigned>(ev->param1));
    case RVX_EVENT_TOUCHDOWN: return OnTouchDown(ev->param1, ev->param2);
    case RVX_EVENT_TOUCHUP: return OnTouchUp(ev->param1, ev->param2);
    case RVX_EVENT_TOUCHMOTION: return OnTouchMotion(ev->param1, ev->param2);
    default: return false;
    }
}

// Calling again while already holding capture returns the saved holder unchanged. Without this,
// the saved holder would become this object itself, and ReleaseCapture would hand nothing back.
RVXEvent* RVXEvent::SetCapture()
{
    if (m_captureObj == this)
        return m_prevCaptureObj;
    m_prevCaptureObj = m_captureObj;
    m_captureObj = this;
    return m_prevCaptureObj;
}

// Does nothing unless this object holds capture; otherwise it hands capture back to the holder
// saved by SetCapture, which may be null.
void RVXEvent::ReleaseCapture()
{
    if (m_captureObj == this)
        m_captureObj = m_prevCaptureObj;
}

// Follows the same rules as SetCapture, applied to the key-focus chain.
RVXEvent* RVXEvent::SetKeyFocus()
{
    if (m_keyFocusObj == this)
        return m_prevKeyFocusObj;
    m_prevKeyFocusObj = m_keyFocusObj;
    m_keyFocusObj = this;
    return m_prevKeyFocusObj;
}

void RVXEvent::ReleaseKeyFocus()
{
    if (m_keyFocusObj == this)
        m_keyFocusObj = m_prevKeyFocusObj;
}

// Returns true only for touch events, because every other type is handled inside EventHandler and
// yields the null event.
bool RVXEvent::GetEvent(rvx_event* out)
{
    GR_EVENT ev {};
    GrGetNextEvent(&ev);
    rvx_event result = EventHandler(&ev);
    if (result.type == RVX_EVENT_NONE)
        return false;
    *out = result;
    return true;
}

namespace {

// Target of user and key events: the key-focus holder, else the front-most
// top-level object, else the fallback.
RVXEvent* InputTarget(RVXEvent* fallback)
{
    // Key focus wins; otherwise the first entry of the object list is used.
    if (RVXEvent* focus = RVXEvent::GetKeyFocus())
        return focus;
    if (RVXObj* front = RVXObj::GetObjList()->m_first)
        return front;
    return fallback;
}

// Falls back when the window has no registered object.
RVXEvent* WindowTarget(GR_WINDOW_ID wid, RVXEvent* fallback)
{
    if (RVXObj* obj = RVXApp::FindObjById(wid))
        return obj;
    return fallback;
}

}  // namespace

rvx_event RVXEvent::EventHandler(GR_EVENT* ev)
{
    switch (ev->type) {
    case GR_EVENT_TYPE_EXPOSURE: return ExposureHandler(ev);
    case GR_EVENT_TYPE_TIMER: return TimerHandler(ev);
    case GR_EVENT_TYPE_USER:
    case GR_EVENT_TYPE_USER_NOTIFY:
    case GR_EVENT_TYPE_USER_EXTRA: return UserHandler(ev);
    case GR_EVENT_TYPE_QUIT:
    // A quit only raises the flag read through IsEmergencyQuit; no object is called.
    case GR_EVENT_TYPE_QUIT_EXTRA: m_emergencyQuit = true; return null;
    case GR_EVENT_TYPE_KEYPAD: return KeypadHandler(ev);
    case GR_EVENT_TYPE_TOUCH: return TouchHandler(ev);
    default: return null;
    }
}

rvx_event RVXEvent::ExposureHandler(GR_EVENT* ev)
{
    // The exposure's extra value travels in the rectangle's x, with the other fields zero.
    GR_RECT extra {static_cast<int>(ev->exposure.extra), 0, 0, 0};
    WindowTarget(ev->exposure.wid, this)
        ->OnExposure(ev->exposure.x, ev->exposure.y, ev->exposure.width, ev->exposure.height, &extra);
    return null;
}

rvx_event RVXEvent::TimerHandler(GR_EVENT* ev)
{
    WindowTarget(ev->timer.wid, this)->OnTimer(ev->timer.tid);
    return null;
}

rvx_event RVXEvent::UserHandler(GR_EVENT* ev)
{
    InputTarget(this)->OnUser(ev->general.words[0], ev->general.words[1], ev->general.words[2]);
    return null;
}

// words[0] selects the direction (0 down, 1 up) and words[1] is the key; any other direction value
// is dropped without a call.
rvx_event RVXEvent::KeypadHandler(GR_EVENT* ev)
{
    RVXEvent* target = InputTarget(this);
    unsigned key = ev->general.words[1];
    if (ev->general.words[0] == 0)
        target->OnKeyDown(key);
    else if (ev->general.words[0] == 1)
        target->OnKeyUp(key);
    return null;
}

// No object is called here. Codes 1, 2 and 3 in words[0] become touch down, up and motion at
// (words[1], words[2]); other codes give the null event.
rvx_event RVXEvent::TouchHandler(GR_EVENT* ev)
{
    int x = static_cast<int>(ev->general.words[1]), y = static_cast<int>(ev->general.words[2]);
    switch (ev->general.words[0]) {
    case 1: return {RVX_EVENT_TOUCHDOWN, x, y};
    case 2: return {RVX_EVENT_TOUCHUP, x, y};
    case 3: return {RVX_EVENT_TOUCHMOTION, x, y};
    default: return null;
    }
}
