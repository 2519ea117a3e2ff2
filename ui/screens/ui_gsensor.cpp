/*
 * Edits three sensitivities (driving, parking and motion) and stores them in the setup record.
 * Load copies the stored values into members, the six arrows step them within their ranges and
 * redraw only the value cell, and OnSave writes them back, saves the setup and returns to the
 * menu. OnPrev returns without writing. The bar image behind the values is loaded once and freed
 * by the destructor, while the controls are rebuilt on a language change and removed on hide.
 */
#include "ui_gsensor.h"

#include "ui_menu.h"
#include "ui_screen_parts.h"
#include "ui_setting_parts.h"

#include "hvbbsetup.h"
#include "rvx_app.h"

#include <algorithm>
#include <cstdio>

namespace {

// Top of each row; each row's value cell spans x 258 to 378 and is 49 high, both when drawn and
// when redrawn.
const int kRowY[3] = {83, 148, 213};

struct Arrow {
    int x, row;
    bool up;
    void (UIGsensor::*handler)(RVXButton*);
};
// Each row has a down arrow at x 204 and an up arrow at x 383; for motion, the up arrow lowers the
// stored value.
const Arrow kArrows[6] = {
    {204, 0, false, &UIGsensor::OnDrivingDown}, {383, 0, true, &UIGsensor::OnDrivingUp},
    {204, 1, false, &UIGsensor::OnParkingDown}, {383, 1, true, &UIGsensor::OnParkingUp},
    {204, 2, false, &UIGsensor::OnMotionDown}, {383, 2, true, &UIGsensor::OnMotionUp},
};

UIArrowLook ThemeLook(bool up)
{
    const char* normal = UIBase::GetThemePath(up ? "GsensorUp" : "GsensorDown");
    const char* pressed = UIBase::GetThemePath(up ? "GsensorUpP" : "GsensorDownP");
    const UIArrowLook& fallback = up ? kUIArrowRight : kUIArrowLeft;
    return {normal ? normal : fallback.up, pressed ? pressed : fallback.down};
}

// One step up or down within [low, high]; a stored value outside the range
// (the custom thresholds) enters it at the near end with the first step.
int Step(int value, int delta, int low, int high)
{
    // With range 1..10, value 15 and delta -1 give 10, while delta +1 keeps 15; value 0 and delta
    // +1 give 1; value 10 and delta +1 stays 10 through the clamp.
    if (value < low)
        return delta > 0 ? low : value;
    if (value > high)
        return delta < 0 ? high : value;
    return std::clamp(value + delta, low, high);
}

// "Sensi1".."Sensi3" for levels 1..3, the number otherwise.
void LevelText(int level, char* out, size_t size)
{
    static const char* const names[3] = {"Sensi1", "Sensi2", "Sensi3"};
    // Levels outside 1..3, and a level whose theme string is missing, are shown as the plain
    // number.
    const char* name = level >= 1 && level <= 3 ? UIBase::GetThemeString(names[level - 1]) : nullptr;
    if (name)
        std::snprintf(out, size, "%s", name);
    else
        std::snprintf(out, size, "%d", level);
}

}  // namespace

UIGsensor::UIGsensor() : UIBase(nullptr, UIAreaBelowBar())
{
    SetName("Gsensor");
    SetFgColor(GetThemeColor("DefaultTextColor"));
    LoadImage("/usr/res/images/bg.bmp");
}

// Frees the bar only when an image was loaded; 0xFFFF and 0 both count as no image here, as in
// OnInit.
UIGsensor::~UIGsensor()
{
    if (m_bar != 0xFFFF && m_bar != 0)
        RVXApp::FreeImage(m_bar);
}

void UIGsensor::Load()
{
    // Without the setup record the current values are kept.
    if (!g_pBbSetupInst)
        return;
    m_driving = g_pBbSetupInst->drivingSensitivity;
    m_parking = g_pBbSetupInst->parkingSensitivity;
    m_motion = g_pBbSetupInst->motionSensitivity;
}

void UIGsensor::AddControls()
{
    if (int size = GetThemeSize("GSensorFontSize"))
        SetFontSize(size);
    UIAddTitle(this, "LblTitle2Btn", "GsensorTitle", "GsensorTitle");
    UIAddThemeButton(this, "HeadLeftGsensor", nullptr, this, UIHandler(&UIGsensor::OnPrev));
    UIAddThemeButton(this, "HeadRightGsensor", nullptr, this, UIHandler(&UIGsensor::OnSave));
    for (const Arrow& arrow : kArrows)
        UIAddArrow(this, arrow.x, kRowY[arrow.row], ThemeLook(arrow.up), this, UIHandler(arrow.handler));
}

void UIGsensor::OnInit()
{
    Load();
    // The bar image is loaded only when none is held, so it is kept across showings.
    if (m_bar == 0xFFFF || m_bar == 0)
        m_bar = RVXApp::LoadImage("/usr/res/images/bar.bmp", 0);
    AddControls();
    UIBase::OnInit();
}

void UIGsensor::OnHide()
{
    RemoveAllChilds();
    UIBase::OnHide();
}

std::string UIGsensor::GetValueText(int row) const
{
    char text[64] = "";
    // Driving always shows a number. Motion 0, 1 and 2 show the level names for 3, 2 and 1; a
    // stored value outside a row's levels shows as its number.
    if (row == 0)
        std::snprintf(text, sizeof text, "%d", m_driving);
    else if (row == 1)
        LevelText(m_parking, text, sizeof text);
    else if (m_motion >= 0 && m_motion <= 2)
        LevelText(3 - m_motion, text, sizeof text);  // counts the other way: 0 is the most sensitive
    else
        std::snprintf(text, sizeof text, "%d", m_motion);
    return text;
}

void UIGsensor::OnDraw()
{
    UIBase::OnDraw();
    const char* const labels[3] = {"GsensorDriving", "GsensorParking", "Md1ch"};
    for (int row = 0; row < 3; ++row) {
        UIDrawRowLabel(this, kRowY[row], labels[row]);
        UIDrawBarValue(this, RVXRect(258, kRowY[row], 120, 49), m_bar, GetValueText(row).c_str(),
            GetThemeColor("TextColor"));
    }
}

void UIGsensor::RedrawRow(int row)
{
    // Only the value cell is redrawn, the same rectangle that OnDraw fills.
    GR_RECT area {258, kRowY[row], 120, 49};
    Redraw(area, false);
}

void UIGsensor::OnChangeLanguage()
{
    if (IsVisible()) {
        RemoveAllChilds();
        AddControls();
        Redraw(true);
    }
    UIBase::OnChangeLanguage();
}

// Reloading on card insert discards any edits not yet saved.
void UIGsensor::OnSdInsert()
{
    UIBase::OnSdInsert();
    if (!IsVisible())
        return;
    Load();
    Redraw(true);
}

void UIGsensor::OnDrivingDown(RVXButton*)
{
    // Driving steps within 1 to 10; parking steps within 1 to 3.
    m_driving = Step(m_driving, -1, 1, 10);
    RedrawRow(0);
}

void UIGsensor::OnDrivingUp(RVXButton*)
{
    m_driving = Step(m_driving, +1, 1, 10);
    RedrawRow(0);
}

void UIGsensor::OnParkingDown(RVXButton*)
{
    m_parking = Step(m_parking, -1, 1, 3);
    RedrawRow(1);
}

void UIGsensor::OnParkingUp(RVXButton*)
{
    m_parking = Step(m_parking, +1, 1, 3);
    RedrawRow(1);
}

// Up makes motion detection more sensitive: towards 0 ("Sensi3").
void UIGsensor::OnMotionUp(RVXButton*)
{
    m_motion = Step(m_motion, -1, 0, 2);
    RedrawRow(2);
}

void UIGsensor::OnMotionDown(RVXButton*)
{
    m_motion = Step(m_motion, +1, 0, 2);
    RedrawRow(2);
}

// Writes all three values, changed or not, and saves them; without a setup record nothing is
// written, but the screen still leaves.
void UIGsensor::OnSave(RVXButton*)
{
    if (g_pBbSetupInst) {
        g_pBbSetupInst->drivingSensitivity = m_driving;
        g_pBbSetupInst->parkingSensitivity = m_parking;
        g_pBbSetupInst->motionSensitivity = m_motion;
        SetupSave();
    }
    UIGoTo(this, m_menuObj);
}

// Leaves without writing; the next OnInit reloads the stored values.
void UIGsensor::OnPrev(RVXButton*) { UIGoTo(this, m_menuObj); }
