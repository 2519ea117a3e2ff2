// The popups every screen shows: a message box with up to two buttons
// (UIPopup), a small notice (UIPopupMini) and the report of a parked
// period (UIPopupReport). Each replaces the popup shown before it.
//
// Thread contract: the UI's main thread.
#pragma once

#include "ui_splash.h"

#include <ctime>

class RVXButton;

class UIPopup : public UISplash {
public:
    enum STYLE {
        STYLE_NONE = 0,       // no button
        STYLE_OK = 1,         // "ButtonOK"
        STYLE_CANCEL = 2,     // "ButtonCancel"
        STYLE_MOVE = 3,       // "ButtonMove"
        STYLE_OK_CANCEL = 4,  // "ButtonOK", "ButtonCancel"
        STYLE_MOVE_OK = 5,    // "ButtonMove", "ButtonOK"
    };
    // Modal results set by the buttons.
    enum { RESULT_OK = 1, RESULT_CANCEL = 2, RESULT_MOVE = 3 };
    static constexpr int kWidth = 365;
    static constexpr int kHeight = 243;

    typedef void (RVXObj::*Handler)(UIPopup*);

    UIPopup(RVXObj* parent, int x, int y, const char* text, const char* icon, int style, unsigned autoCloseMs);
    ~UIPopup() override;

    void RegOkHandler(RVXObj* target, Handler handler) { m_okSlot = {target, handler}; }
    void RegCancelHandler(RVXObj* target, Handler handler) { m_cancelSlot = {target, handler}; }
    void RegMoveHandler(RVXObj* target, Handler handler) { m_moveSlot = {target, handler}; }
    // The same for a member function of the target's own class.
    template <class T>
    void RegOkHandler(T* target, void (T::*handler)(UIPopup*))
    {
        RegOkHandler(target, static_cast<Handler>(handler));
    }
    template <class T>
    void RegCancelHandler(T* target, void (T::*handler)(UIPopup*))
    {
        RegCancelHandler(target, static_cast<Handler>(handler));
    }
    template <class T>
    void RegMoveHandler(T* target, void (T::*handler)(UIPopup*))
    {
        RegMoveHandler(target, static_cast<Handler>(handler));
    }

    int GetStyle() const { return m_style; }
    // The style's buttons, front first (null past the last).
    RVXButton* GetButton(int index) const { return index >= 0 && index < 2 ? m_buttons[index] : nullptr; }
    // Where the message is drawn, relative to the popup.
    RVXRect GetTextArea() const;

    virtual void OnOK(RVXButton* button);
    virtual void OnCancel(RVXButton* button);
    virtual void OnMove(RVXButton* button);
    void OnDraw() override;

protected:
    // Constructs without buttons for the derived popups that lay out their own.
    struct Slot {
        RVXObj* target = nullptr;
        Handler handler = nullptr;
    };
    void Close(int status, Slot slot);
    void AddButtons(int style);

    int m_style = 0;
    unsigned m_icon = 0xFFFF;
    RVXButton* m_buttons[2] = {nullptr, nullptr};
    Slot m_okSlot, m_cancelSlot, m_moveSlot;
};

class UIPopupMini : public UISplash {
public:
    UIPopupMini(RVXObj* parent, int x, int y, const char* text, const char* icon, unsigned autoCloseMs);
    ~UIPopupMini() override;
    void OnDraw() override;

private:
    unsigned m_icon = 0xFFFF;
};

class UIPopupReport : public UIPopup {
public:
    UIPopupReport(RVXObj* parent, int x, int y, time_t parkStart, int eventCount, int motionCount, time_t parkEnd,
        int style, unsigned autoCloseMs);
    void OnDraw() override;
    // The four values as drawn: start, events, motions, end.
    const char* GetValue(int index) const { return index >= 0 && index < 4 ? m_values[index] : ""; }

private:
    char m_values[4][20] = {};
};
