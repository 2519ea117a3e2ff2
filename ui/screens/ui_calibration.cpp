#include "ui_calibration.h"

#include "ui_devices.h"
#include "ui_screen_parts.h"

UICalibration::UICalibration() : UIBase(nullptr, UIAreaWhole())
{
    SetName("Calibrate");
    SetFontSize(18);
}

int UICalibration::Init()
{
    const TouchPoint targets[3] = {
        {width / 10, height / 10}, {width - 1 - width / 10, height / 2}, {width / 2, (height - 1) / 2}};
    return TouchGetCalibration(targets);
}

void UICalibration::OnDraw()
{
    SetFgColor(0xFF000000);
    DrawRect(0, 0, width, height, true);
    SetFgColor(0xFFFFFFFF);
    const char* notice = GetThemeString("CalibrationNotics");
    if (notice)
        DrawTextAlign(0, 0, width, height / 2, notice, static_cast<RVX_ALIGN>(RVX_ALIGN_CENTER | RVX_ALIGN_MIDDLE));
}
