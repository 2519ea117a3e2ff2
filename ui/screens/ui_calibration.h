// The touch calibration: three crosses to tap, then a question whether to
// keep the result. Runs at start when no calibration is stored, and from
// the setup list; its caller runs it modally and the answer ends the loop.
//
// While the crosses are shown the touch service posts raw controller
// units, which this screen takes whatever their value (it holds the touch
// capture). The points are used at once for the question, so that its
// buttons can be hit, and saved only on OK; Cancel goes back to the
// stored calibration, or to raw units when none is stored.
//
// Thread contract: the UI's main thread.
#pragma once

#include "ui_base.h"
#include "ui_devices.h"

class UIPopup;

class UICalibration : public UIBase {
public:
    UICalibration();
    // Loads the stored calibration for this screen's targets: 1 when one
    // was loaded.
    int Init();

    // The display targets: (W/10, H/10), (W-1-W/10, H/2), (W/2, (H-1)/2).
    const TouchPoint& GetTarget(int index) const { return m_targets[index]; }
    const TouchPoint& GetRaw(int index) const { return m_raw[index]; }
    // Targets touched so far (0 to 3).
    int GetDone() const { return m_done; }
    // The question, while it is asked.
    UIPopup* GetPopup();

    bool ProcessEvent(rvx_event* ev, bool descend) override;
    void OnShow() override;
    void OnInit() override;
    void OnHide() override;
    void OnDraw() override;
    bool OnTouchDown(int x, int y) override;
    void OnSave(UIPopup* popup);
    void OnCancel(UIPopup* popup);
    void OnChangeLanguage() override { Redraw(false); }

    // The cross of a target: white arms from 2 to 10 pixels off the centre
    // and dark blue corner brackets 9 pixels off it.
    void DrawCross(int x, int y);

private:
    void Restart();
    void Finish();

    TouchPoint m_targets[3];
    TouchPoint m_raw[3];
    int m_done = 0;
    UIPopup* m_popup = nullptr;
};
