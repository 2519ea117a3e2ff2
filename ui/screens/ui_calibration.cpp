#include "ui_calibration.h"

#include "ui_popup.h"
#include "ui_screen_parts.h"

#include "hvbbsetup.h"
#include "rvx_app.h"

UICalibration::UICalibration() : UIBase(nullptr, UIAreaWhole())
{
    SetName("Calibrate");
    SetFontSize(18);
    m_targets[0] = {width / 10, height / 10};
    m_targets[1] = {width - 1 - width / 10, height / 2};
    m_targets[2] = {width / 2, (height - 1) / 2};
}

int UICalibration::Init() { return TouchGetCalibration(m_targets); }

UIPopup* UICalibration::GetPopup()
{
    // A popup shown by someone else since has replaced (and destroyed) it.
    if (m_popup && UISplash::GetGlobal() != m_popup)
        m_popup = nullptr;
    return m_popup;
}

bool UICalibration::ProcessEvent(rvx_event* ev, bool descend)
{
    // The question is a popup of its own; while it is asked the touches
    // that reach this screen's loop are its.
    UIPopup* popup = GetPopup();
    if (popup && ev->type >= RVX_EVENT_TOUCHDOWN && ev->type <= RVX_EVENT_TOUCHMOTION)
        return popup->IsVisible() ? popup->ProcessEvent(ev, true) : true;
    return UIBase::ProcessEvent(ev, descend);
}

void UICalibration::OnShow()
{
    TouchSetHibernation(0);
    RVXLock lock;
    LcdExitSleep();
    LcdBacklightOn();
}

void UICalibration::Restart()
{
    SetCapture();
    TouchResetCalibration(false);
    m_done = 0;
    m_raw[0] = m_raw[1] = m_raw[2] = TouchPoint();
}

void UICalibration::OnInit()
{
    Restart();
    m_popup = nullptr;
    UIBase::OnInit();
}

void UICalibration::OnHide()
{
    RemoveAllChilds();
    ReleaseCapture();
    // The popup is the popups' own (destroyed by the next one).
    m_popup = nullptr;
    TouchSetHibernation(g_pBbSetupInst ? g_pBbSetupInst->lcdOffTime : 0);
    UIBase::OnHide();
}

void UICalibration::DrawCross(int x, int y)
{
    SetFgColor(0xFFFFFFFF);
    DrawLine(x - 10, y, x - 2, y);
    DrawLine(x + 2, y, x + 10, y);
    DrawLine(x, y - 10, x, y - 2);
    DrawLine(x, y + 2, x, y + 10);
    GR_SCREEN_INFO info {};
    GrGetScreenInfo(&info);
    SetFgColor(info.rgb_format ? 0xFF004080 : 0xFF804000);
    for (int sx : {-1, 1})
        for (int sy : {-1, 1}) {
            DrawLine(x + sx * 6, y + sy * 9, x + sx * 9, y + sy * 9);
            DrawLine(x + sx * 9, y + sy * 8, x + sx * 9, y + sy * 6);
        }
}

void UICalibration::OnDraw()
{
    SetFgColor(0xFF000000);
    DrawRect(0, 0, width, height, true);
    SetFgColor(0xFFFFFFFF);
    const char* notice = GetThemeString("CalibrationNotics");
    if (notice)
        DrawTextAlign(0, 0, width, height / 2, notice, static_cast<RVX_ALIGN>(RVX_ALIGN_CENTER | RVX_ALIGN_MIDDLE));
    if (m_done < 3)
        DrawCross(m_targets[m_done].x, m_targets[m_done].y);
}

bool UICalibration::OnTouchDown(int x, int y)
{
    if (GetPopup() || m_done >= 3)
        return true;
    m_raw[m_done] = {x, y};
    if (++m_done < 3) {
        Redraw(false);
        return true;
    }
    ReleaseCapture();
    if (!TouchSetCalibration(m_targets, m_raw, false)) {
        // Points in a line (or off the controller's range) make no
        // calibration. The question is asked with the stored one, whose
        // touches can answer it; without one nothing could, so the crosses
        // start again.
        if (!TouchGetCalibration(m_targets)) {
            Restart();
            Redraw(false);
            return true;
        }
    }
    Redraw(false);
    m_popup = UISplash::Create<UIPopup>(nullptr, 57, 38, GetThemeString("CalibrationAsk"), nullptr,
        UIPopup::STYLE_OK_CANCEL, 0);
    m_popup->RegOkHandler(this, &UICalibration::OnSave);
    m_popup->RegCancelHandler(this, &UICalibration::OnCancel);
    m_popup->Show();
    return true;
}

void UICalibration::Finish()
{
    m_popup = nullptr;
    QuitModal();
    Hide();
}

void UICalibration::OnSave(UIPopup*)
{
    // Refused points are never saved over a stored calibration, which is
    // then what the touches keep using.
    if (!TouchSetCalibration(m_targets, m_raw, true) && !TouchGetCalibration(m_targets))
        TouchResetCalibration(false);
    Finish();
}

void UICalibration::OnCancel(UIPopup*)
{
    if (!TouchGetCalibration(m_targets))
        TouchResetCalibration(false);
    Finish();
}
