// Product, software and hardware versions; a tap sequence opens the service screen.
// A screen of the system setup list with only the way back: ten quick taps
// on the hardware-version bar, each within 500 ms of the one before, open
// the admin screen.
//
// Thread contract: the UI's main thread.
#pragma once

#include "ui_base.h"

#include <cstdint>

class RVXButton;
class UIAdmin;
class UIMenu;
class UISetup;

class UISetupInfo : public UIBase {
public:
    static constexpr int kTaps = 10;
    static constexpr std::uint32_t kTapGapMs = 500;

    UISetupInfo();
    ~UISetupInfo() override;
    void SetMenuObj(UIMenu* target) { m_menuObj = target; }
    void SetSetupSystemObj(UISetup* target) { m_setupObj = target; }
    void SetAdminObj(UIAdmin* target) { m_adminObj = target; }
    // The 32-bit millisecond clock the taps are timed by (null: the
    // board's uptime); spans are taken across its wrap.
    static void SetClock(std::uint32_t (*clock)()) { m_clock = clock; }

    void OnInit() override;
    void OnHide() override;
    void OnDraw() override;
    void OnChangeLanguage() override;
    bool OnTouchDown(int x, int y) override;
    void OnPrev(RVXButton* button);

    int GetTapCount() const { return m_taps; }

private:
    void AddControls();

    UIMenu* m_menuObj = nullptr;
    UISetup* m_setupObj = nullptr;
    UIAdmin* m_adminObj = nullptr;
    int m_taps = 0;
    std::uint32_t m_lastTap = 0;
    unsigned m_bar = 0xFFFF;
    static std::uint32_t (*m_clock)();
};
