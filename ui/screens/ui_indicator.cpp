/*
 * Draws the top status bar, one instance per process. The constructor loads an opaque and a
 * transparent picture for each icon. OnShow starts a one-second timer whose ticks only call
 * Redraw, and OnDraw repaints the background, the icons chosen from the global setup and app
 * records, the date from m_clock and the voltage. SetTrans switches both the text colour and which
 * picture of each pair is drawn, while Stop and the destructor end the timer.
 */
#include "ui_indicator.h"

#include "board.h"
#include "hvbbsetup.h"
#include "rvx_app.h"

#include <cstdio>
#include <cstdlib>

UIIndicator* UIIndicator::m_globalIndicator = nullptr;
// SetClock can replace this; OnDraw calls it on every repaint for the date text.
time_t (*UIIndicator::m_clock)() = board_time;

namespace {

// Opaque and transparent image of each icon, in the order of UIIndicator::ICON.
const char* const kImages[][2] = {
    {"/usr/res/images/in-bg.bmp", "/usr/res/images/in-bg-1.bmp"},
    {"/usr/res/images/p-03.bmp", "/usr/res/images/p-04.bmp"},
    {"/usr/res/images/gps-03.bmp", "/usr/res/images/gps-04.bmp"},
    {"/usr/res/images/back-03.bmp", "/usr/res/images/back-04.bmp"},
    {"/usr/res/images/sd-03.bmp", "/usr/res/images/sd-04.bmp"},
    {"/usr/res/images/sd-01.bmp", "/usr/res/images/sd-02.bmp"},
    {"/usr/res/images/m-03.bmp", "/usr/res/images/m-04.bmp"},
    {"/usr/res/images/m-01.bmp", "/usr/res/images/m-02.bmp"},
    {"/usr/res/images/s-01.bmp", "/usr/res/images/s-02.bmp"},
    {"/usr/res/images/v-1-1.bmp", "/usr/res/images/v-1-2.bmp"},
    {"/usr/res/images/v-2-1.bmp", "/usr/res/images/v-2-2.bmp"},
    {"/usr/res/images/v-3-1.bmp", "/usr/res/images/v-3-2.bmp"},
    {"/usr/res/images/v-4-1.bmp", "/usr/res/images/v-4-2.bmp"},
    {"/usr/res/images/v-5-1.bmp", "/usr/res/images/v-5-2.bmp"},
};

// Both 0xFFFF, the value the class stores for an empty slot, and 0 count as no picture, so
// DrawIcon, OnDraw and FreeImages skip them.
bool HasImage(unsigned id) { return id != 0xFFFF && id != 0; }

// Dark red and green of the debug texts in the window system's byte order.
unsigned DarkRed()
{
    GR_SCREEN_INFO info {};
    GrGetScreenInfo(&info);
    // The screen's rgb_format picks which of the two values is returned, so the same colour shows
    // in either byte order.
    return info.rgb_format ? 0xFF800000 : 0xFF000080;
}

}  // namespace

UIIndicator::UIIndicator() : UIBase(nullptr, RVXRect(0, 0, RVXApp::GetScreenWidth(), 26))
{
    // A second bar ends the process, because GetInstance and the destructor rely on a single
    // global pointer.
    if (m_globalIndicator) {
        std::fprintf(stderr, "UIIndicator Object already exists!\n");
        std::exit(1);
    }
    m_globalIndicator = this;
    SetName("Indicator");
    for (auto& pair : m_images)
        pair[0] = pair[1] = 0xFFFF;
    LoadImages();
    SetFgColor(GetThemeColor("IndTextColor"));
    int size = GetThemeSize("IndFontSize");
    if (size > 0)
        SetFontSize(size);
}

UIIndicator::~UIIndicator()
{
    // The timer is stopped before the pictures are freed, and the global pointer is cleared only
    // if it still names this bar.
    Stop();
    FreeImages();
    if (m_globalIndicator == this)
        m_globalIndicator = nullptr;
}

void UIIndicator::LoadImages()
{
    for (int i = 0; i < ICONS; ++i)
        for (int v = 0; v < 2; ++v)
            m_images[i][v] = RVXApp::LoadImage(kImages[i][v], 0);
}

void UIIndicator::FreeImages()
{
    for (auto& pair : m_images)
        for (unsigned& id : pair) {
            if (HasImage(id))
                RVXApp::FreeImage(id);
            // Each slot is reset after freeing, so a second FreeImages call frees nothing twice.
            id = 0xFFFF;
        }
}

void UIIndicator::Stop()
{
    if (!m_timer)
        return;
    KillTimer(m_timer);
    m_timer = 0;
}

void UIIndicator::SetTrans(bool transparent)
{
    if (m_trans == transparent)
        return;
    m_trans = transparent;
    SetFgColor(GetThemeColor(transparent ? "IndTextColor2" : "IndTextColor"));
    Redraw(false);
}

void UIIndicator::OnShow()
{
    // Only one timer runs: a new one starts only while m_timer is 0, and Stop resets it to 0, so
    // repeated showings do not stack ticks.
    if (!m_timer)
        m_timer = SetTimer(1000, false);
}

void UIIndicator::OnExit() { Stop(); }

bool UIIndicator::OnTimer(unsigned timerId)
{
    // Ticks of other timers return false so the caller can handle them.
    if (!m_timer || timerId != m_timer)
        return false;
    Redraw(false);
    return true;
}

void UIIndicator::OnChangeLanguage()
{
    SetFgColor(GetThemeColor(m_trans ? "IndTextColor2" : "IndTextColor"));
    int size = GetThemeSize("IndFontSize");
    if (size > 0)
        SetFontSize(size);
    Redraw(false);
}

void UIIndicator::FormatDate(int language, time_t when, char* out, size_t size)
{
    struct tm local {};
    localtime_r(&when, &local);
    // Language codes 1, 2 and 4 get day/month/year and all others year/month/day, both followed by
    // 24-hour time with seconds.
    bool dayFirst = language == 1 || language == 2 || language == 4;
    std::strftime(out, size, dayFirst ? "%d/%m/%Y %H:%M:%S" : "%Y/%m/%d %H:%M:%S", &local);
}

void UIIndicator::FormatVoltage(int tenths, char* out, size_t size)
{
    // The watch service keeps a negative value until the MCU has answered:
    // no reading yet, which the bar shows as such rather than as "-0.1V".
    if (tenths < 0) {
        std::snprintf(out, size, "--.-V");
        return;
    }
    // Example: 126 gives "12.6V" and 5 gives "0.5V", since / and % split the whole volts from the
    // tenths.
    std::snprintf(out, size, "%d.%dV", tenths / 10, tenths % 10);
}

void UIIndicator::DrawIcon(const char* place, ICON icon)
{
    unsigned id = m_images[icon][m_trans ? 1 : 0];
    if (!HasImage(id))
        return;
    RVXRect rect = GetThemeRect(place);
    if (rect.width > 0 && rect.height > 0)
        DrawImage(rect.x, rect.y, rect.width, rect.height, id);
}

void UIIndicator::OnDraw()
{
    // Counted on every call, even when the records are absent, for GetDrawCount.
    ++m_drawCount;
    unsigned bg = m_images[BG][m_trans ? 1 : 0];
    if (HasImage(bg))
        DrawImage(0, 0, 480, 26, bg);
    BbSetupRecord* setup = g_pBbSetupInst;
    BbAppRecord* app = g_pBbAppInst;
    // Without the shared records only the background is drawn.
    if (!setup || !app)
        return;
    if (app->dvrMode == 2)
        DrawIcon("IndPm", PARKING);
    if (app->gpsExist && app->gpsFix)
        DrawIcon("IndGps", GPS);
    if (app->rearCamera == 1)
        DrawIcon("IndRc", REAR);
    DrawIcon("IndSd", app->sdMounted ? SD_ON : SD_OFF);
    DrawIcon("IndMic", setup->voiceRecording ? MIC_ON : MIC_OFF);
    int volume = setup->speakerVolume;
    // Volume 0 to 5 picks VOL0 to VOL5, so 3 gives VOL3; any other value draws no speaker icon.
    if (volume >= 0 && volume <= 5)
        DrawIcon("IndSpk", static_cast<ICON>(VOL0 + volume));

    const char* volt = GetThemeString("IndicatorVolt");
    if (volt)
        DrawText(GetThemeSize("IndVoltX"), GetThemeSize("IndVoltY"), volt);
    char text[40];
    FormatDate(setup->language, m_clock(), text, sizeof text);
    DrawText(20, 5, text);
    FormatVoltage(app->dcVoltage, text, sizeof text);
    DrawText(442, 5, text);
    if (app->debugDisplay) {
        // The current text colour is saved here and restored at the end, because the debug texts
        // change it.
        unsigned colour = GetFgColor();
        int battery = app->batteryVoltage;
        SetFgColor(app->charging ? DarkRed() : 0xFF008000);
        char volts[16];
        FormatVoltage(battery, volts, sizeof volts);
        std::snprintf(text, sizeof text, "bat. %s", volts);
        DrawText(150, 5, text);
        // Dark red when the temperature is above the setup's cut-off, green otherwise.
        SetFgColor(app->temperature > setup->tempCutOff ? DarkRed() : 0xFF008000);
        std::snprintf(text, sizeof text, "%02d\u2103", static_cast<int>(app->temperature));
        DrawText(210, 5, text);
        SetFgColor(colour);
    }
}
