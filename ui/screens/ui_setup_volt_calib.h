// The offset of the input-voltage reading.
// A screen of the system setup list: the offset in 0.1 V steps between
// -5.0 V and +5.0 V, with a preview of the reading it gives, refreshed as
// the reading changes; the right header button saves it.
//
// Thread contract: the UI's main thread.
#pragma once

#include "ui_base.h"

#include <cstddef>

class RVXButton;
class UIMenu;
class UISetup;

class UISetupVoltCalib : public UIBase {
public:
    static constexpr int kMin = -50;
    static constexpr int kMax = 50;
    static constexpr unsigned kPreviewMs = 1000;

    UISetupVoltCalib();
    ~UISetupVoltCalib() override;
    void SetMenuObj(UIMenu* target) { m_menuObj = target; }
    void SetSetupSystemObj(UISetup* target) { m_setupObj = target; }

    void OnInit() override;
    void OnHide() override;
    void OnDraw() override;
    void OnChangeLanguage() override;
    void OnSdInsert() override;
    bool OnTimer(unsigned timerId) override;
    void OnPrev(RVXButton* button);
    void OnSave(RVXButton* button);
    void OnDown(RVXButton* button);
    void OnUp(RVXButton* button);

    // The working copy, in 0.1 V.
    int GetOffset() const { return m_offset; }
    // The input voltage the offset gives, as drawn ("12.3V"); "--.-V" while
    // the reading is not known.
    void GetPreview(char* out, size_t size) const;

private:
    void Load();
    void AddControls();
    void RedrawValues();

    UIMenu* m_menuObj = nullptr;
    UISetup* m_setupObj = nullptr;
    int m_offset = 0;
    unsigned m_timer = 0;
    unsigned m_bar = 0xFFFF;
};
