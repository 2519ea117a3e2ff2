// rvxgallery: the toolkit's gallery. It shows what librvx draws (text in
// the six languages of the UI, buttons over a picture, a timer) and answers
// taps, so the toolkit can be seen and tried on the board or in the
// simulator before any screen of the UI exists. Without a stored touch
// calibration it asks for one first (three crosses) and stores it.
#include "gallery_touch.h"
#include "rvx_app.h"
#include "rvx_obj.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const kThemePath = "/usr/res/gallery/theme_gallery.xml";

unsigned ThemeColour(const char* name, unsigned fallback)
{
    unsigned long value = fallback;
    if (RVXTheme* theme = RVXApp::GetTheme())
        theme->GetInteger("color", name, "value", value);
    return static_cast<unsigned>(value);
}

const char* ThemeString(const char* name, const char* fallback)
{
    const char* value = nullptr;
    if (RVXTheme* theme = RVXApp::GetTheme())
        theme->GetString("string", name, "value", &value);
    return value ? value : fallback;
}

// A labelled button: lit while pressed, counts its taps.
class GalleryButton : public RVXObj {
public:
    GalleryButton(RVXObj* parent, const RVXRect& rect, const char* label) : RVXObj(parent, rect, 0)
    {
        SetText(label);
        SetBgColor(ThemeColour("button", 0xFF806040));
    }
    void OnDraw() override
    {
        SetFgColor(m_down ? ThemeColour("buttonDown", 0xFF20A0F0) : GetBgColor());
        DrawRect(0, 0, width, height, true);
        SetFgColor(0xFFFFFFFF);
        DrawRect(0, 0, width, height, false);
        RVX_ALIGN align = static_cast<RVX_ALIGN>(RVX_ALIGN_CENTER | RVX_ALIGN_MIDDLE);
        if (RVXTheme* theme = RVXApp::GetTheme())
            theme->GetAlignment("align", "button", "value", align);
        char label[64];
        std::snprintf(label, sizeof label, "%s %d", GetText(), m_taps);
        DrawTextAlign(0, 0, width, height, label, align);
    }
    bool OnTouchDown(int, int) override
    {
        m_down = true;
        SetCapture();
        Redraw(false);
        return true;
    }
    bool OnTouchUp(int px, int py) override
    {
        ReleaseCapture();
        if (!m_down)
            return true;
        m_down = false;
        if (Contains(px, py))
            ++m_taps;
        std::printf("rvxgallery: %s tapped (%d)\n", GetName(), m_taps);
        std::fflush(stdout);
        Redraw(false);
        return true;
    }

private:
    bool m_down = false;
    int m_taps = 0;
};

// The screen: a picture behind everything, texts, buttons, a ticking clock.
class GalleryScreen : public RVXObj {
public:
    explicit GalleryScreen(const RVXRect& rect) : RVXObj(nullptr, rect, 0)
    {
        SetName("gallery");
        // The background picture is made here, so the gallery needs no file.
        std::vector<std::uint16_t> pixels(static_cast<size_t>(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels[static_cast<size_t>(y) * width + x] = static_cast<std::uint16_t>(
                    ((x * 31 / width) << 11) | ((y * 40 / height + 8) << 5) | (16 + (x + y) % 16));
        m_image = RVXApp::LoadImageBufferRaw(pixels.data(), width, height,
            static_cast<int>(pixels.size() * 2), GR_PF_RGB565, 0);
        const char* labels[] = {"Record", "Event", "Parking", "Menu", "Setup", "Play"};
        for (int i = 0; i < 6; ++i) {
            auto* b = new GalleryButton(this, RVXRect(10 + (i % 3) * 155, 222 + (i / 3) * 48, 150, 44), labels[i]);
            char name[16];
            std::snprintf(name, sizeof name, "button%d", i + 1);
            b->SetName(name);
        }
    }
    ~GalleryScreen() override
    {
        if (m_image && m_image != 0xFFFF)
            RVXApp::FreeImage(m_image);
    }
    void OnInit() override { m_timer = SetTimer(1000, false); }
    void OnExit() override { KillTimer(m_timer); }
    void OnDraw() override
    {
        DrawImage(0, 0, width, height, m_image);
        SetFgColor(ThemeColour("text", 0xFFFFFFFF));
        DrawTextAlign(10, 4, 300, 44, ThemeString("title", "librvx gallery"), RVX_ALIGN_LEFT);
        const char* languages[] = {"kor", "eng", "rus", "chn", "esp", "jpn"};
        for (int i = 0; i < 6; ++i)
            DrawText(10 + (i % 2) * 235, 56 + (i / 2) * 26, ThemeString(languages[i], languages[i]));
        DrawTicks();
        char touch[48];
        std::snprintf(touch, sizeof touch, "touch %d,%d", m_touchX, m_touchY);
        DrawText(10, 186, touch);
        SetFgColor(0xFF00FFFF);
        DrawLine(10, 212, 470, 212);
    }
    bool OnTimer(unsigned) override
    {
        ++m_ticks;
        Redraw(RVXRect(330, 4, 140, 26), false);
        return true;
    }
    bool OnTouchDown(int x, int y) override
    {
        m_touchX = x;
        m_touchY = y;
        Redraw(RVXRect(0, 184, 240, 26), false);
        return true;
    }

private:
    void DrawTicks()
    {
        char ticks[32];
        std::snprintf(ticks, sizeof ticks, "%d s", m_ticks);
        SetFgColor(0xFF00FFFF);
        DrawTextAlign(330, 4, 140, 26, ticks, RVX_ALIGN_RIGHT);
    }
    unsigned m_image = 0;
    unsigned m_timer = 0;
    int m_ticks = 0;
    int m_touchX = -1, m_touchY = -1;
};

// Three crosses to tap; the raw points come in as touches, since nothing is
// calibrated yet.
class GalleryCalibrate : public RVXObj {
public:
    GalleryCalibrate(const RVXRect& rect, GalleryTouch* touch) : RVXObj(nullptr, rect, 0), m_touch(touch)
    {
        SetName("calibrate");
        GalleryCalibrationTargets(width, height, m_display);
    }
    void OnDraw() override
    {
        SetFgColor(0xFF000000);
        DrawRect(0, 0, width, height, true);
        SetFgColor(0xFFFFFFFF);
        DrawTextAlign(0, 0, width, height / 2, "Touch the cross", static_cast<RVX_ALIGN>(RVX_ALIGN_CENTER | RVX_ALIGN_MIDDLE));
        if (m_done < 3) {
            int x = m_display[2 * m_done], y = m_display[2 * m_done + 1];
            DrawLine(x - 10, y, x + 10, y);
            DrawLine(x, y - 10, x, y + 10);
        }
    }
    bool OnTouchDown(int x, int y) override
    {
        if (m_done >= 3)
            return true;
        m_raw[2 * m_done] = x;
        m_raw[2 * m_done + 1] = y;
        if (++m_done == 3) {
            GalleryCalibration c;
            if (c.Compute(m_display, m_raw)) {
                m_touch->SetCalibration(c);
                GallerySaveCalibration(width, height, m_raw);
                SetModalStatus(1);
            }
            QuitModal();
            return true;
        }
        Redraw(false);
        return true;
    }

private:
    GalleryTouch* m_touch;
    int m_display[6] = {};
    int m_raw[6] = {};
    int m_done = 0;
};

}  // namespace

int main()
{
    RVXApp app;
    if (!app.Init(MW_DISP_LCD, MW_TV_NTSC))
        return 1;
    app.LoadTheme(kThemePath);
    GalleryTouch touch;
    touch.Start();
    int w = RVXApp::GetScreenWidth(), h = RVXApp::GetScreenHeight();
    int display[6], raw[6];
    GalleryCalibrationTargets(w, h, display);
    GalleryCalibration calibration;
    if (GalleryLoadCalibration(w, h, raw) && calibration.Compute(display, raw)) {
        touch.SetCalibration(calibration);
    } else {
        auto* calibrate = new GalleryCalibrate(RVXRect(0, 0, w, h), &touch);
        calibrate->Show();
        calibrate->SetCapture();
        calibrate->RunModal();
        calibrate->ReleaseCapture();
        delete calibrate;
    }
    if (!RVXApp::IsEmergencyQuit()) {
        auto* screen = new GalleryScreen(RVXRect(0, 0, w, h));
        screen->Show();
        app.Run();
        delete screen;
    }
    touch.Stop();
    return 0;
}
