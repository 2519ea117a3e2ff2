// The service screen: factory settings, power tests, recorder start and
// stop and the log copy, reached by a tap sequence on the information
// screen. Its changes stay in the settings record until "Close" saves
// them; the watch thread's power checks pause while it is open.
//
// Thread contract: the UI's main thread. The recorder is reached through
// the recorder control the live view registers (UiServicePorts), which
// serialises itself.
#pragma once

#include "ui_base.h"

class RVXButton;

class UIAdmin : public UIBase {
public:
    static constexpr int m_colorCnt = 18;
    // The entry of the video colour key, which lets the video show through.
    static constexpr int kColorKey = 17;
    // GPIO line 19 ("GPB_03"): the test output of a touch with the
    // backlight off.
    static constexpr int kTestLine = 19;

    UIAdmin();
    // The screen to return to (the information screen).
    void SetReturnObj(RVXObj* target) { m_returnObj = target; }

    // The background colours, in the window system's byte order.
    static unsigned GetColor(int index);
    int GetColorIndex() const { return m_color; }
    // The build line at the bottom; tests give a fixed one.
    static void SetBuildLine(const char* text);

    void OnShow() override;
    void OnInit() override;
    void OnHide() override;
    void OnDraw() override;
    bool OnTouchDown(int x, int y) override;
    void OnSdInsert() override;
    void OnSdRemove() override;

    void OnReset(RVXButton* button);
    void OnPowerDownVolt(RVXButton* button);
    void OnPowerDownTemp(RVXButton* button);
    void OnReboot(RVXButton* button);
    void OnHalt(RVXButton* button);
    void OnTestMode(RVXButton* button);
    void OnVideoQuality(RVXButton* button);
    void OnFrontCameraRotate(RVXButton* button);
    void OnFrontCameraFlip(RVXButton* button);
    void OnRearCameraRotate(RVXButton* button);
    void OnRearCameraFlip(RVXButton* button);
    void OnRepeatMode(RVXButton* button);
    void OnPmAutoEnterEnable(RVXButton* button);
    void OnDvr(RVXButton* button);
    void OnFileLogCopy(RVXButton* button);
    void OnClose(RVXButton* button);

private:
    static void FillColors();
    RVXButton* AddButton(int x, int y, const char* name, const char* label, void (UIAdmin::*handler)(RVXButton*));
    RVXButton* AddToggle(int x, int y, const char* name, int value, void (UIAdmin::*handler)(RVXButton*));
    // 0, 1, 2, 0: the next value, shown on the button.
    static int Cycle(RVXButton* button, int value);

    static unsigned m_colorTbl[m_colorCnt];
    RVXObj* m_returnObj = nullptr;
    int m_color = 0;
    bool m_testLevel = false;
    bool m_testLineRequested = false;
};
