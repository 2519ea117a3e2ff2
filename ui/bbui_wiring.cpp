// The screens' side of the device threads (see bbui_wiring.h).
#include "bbui_wiring.h"

#include "program_ports.h"
#include "touch.h"
#include "ui_base.h"
#include "ui_event_data.h"
#include "ui_popup.h"

#include <cstdlib>

// The screens ask for the stored calibration with their own point record
// (ui_devices.h), laid out as the touch service's.
struct UiTouchPoint {
    int x;
    int y;
};

int TouchGetCalibration(const UiTouchPoint display[3])
{
    TouchPoint points[3];
    for (int i = 0; i < 3; ++i)
        points[i] = {display[i].x, display[i].y};
    return TouchGetCalibration(points);
}

namespace {

void ReleaseEventData(unsigned ticket)
{
    std::free(UiEventDataTake(ticket));
}

// Shown by the watch thread just before the board powers down; the program
// ends right after, so the popup is never destroyed.
void ShowPowerDownPopup(int x, int y, const char* key)
{
    const char* text = UIBase::GetThemeString(key);
    auto* popup = new UIPopup(nullptr, x, y, text ? text : "", nullptr, UIPopup::STYLE_NONE, 0);
    popup->Show();
}

}  // namespace

void BbuiWireScreens()
{
    UIBase::SetEventDataRelease(ReleaseEventData);
    UiSetPowerDownPopup(ShowPowerDownPopup);
}
