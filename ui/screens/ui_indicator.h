// The status bar: 26 pixel rows at the top of the screen showing parking,
// GPS, rear camera, SD card, microphone and volume icons, the date and time
// and the input voltage, redrawn every second. Opaque over the screens,
// transparent (the video colour key) over the live view.
//
// Thread contract: the UI's main thread; it only reads the shared records.
#pragma once

#include "ui_base.h"

#include <ctime>

class UIIndicator : public UIBase {
public:
    UIIndicator();
    ~UIIndicator() override;
    static UIIndicator* GetInstance() { return m_globalIndicator; }

    void Stop();
    void SetTrans(bool transparent);
    bool GetTrans() const { return m_trans; }
    // The clock the bar shows (the board's wall clock unless a test sets one).
    static void SetClock(time_t (*clock)()) { m_clock = clock; }
    // The date and time text for a language code, as the bar draws it.
    static void FormatDate(int language, time_t when, char* out, size_t size);
    // Tenths of a volt as "%d.%dV" ("12.6V"); "--.-V" while no reading
    // exists (a negative value).
    static void FormatVoltage(int tenths, char* out, size_t size);
    unsigned GetDrawCount() const { return m_drawCount; }

    void OnShow() override;
    void OnExit() override;
    bool OnTimer(unsigned timerId) override;
    void OnDraw() override;
    void OnChangeLanguage() override;

private:
    enum ICON { BG, PARKING, GPS, REAR, SD_ON, SD_OFF, MIC_ON, MIC_OFF, VOL0, VOL1, VOL2, VOL3, VOL4, VOL5, ICONS };
    void LoadImages();
    void FreeImages();
    void DrawIcon(const char* place, ICON icon);

    bool m_trans = false;
    unsigned m_timer = 0;  // 0 = none
    unsigned m_images[ICONS][2];  // [icon][0 opaque, 1 transparent]
    unsigned m_drawCount = 0;

    static UIIndicator* m_globalIndicator;
    static time_t (*m_clock)();
};
