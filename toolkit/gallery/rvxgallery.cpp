// rvxgallery: the toolkit's gallery. It shows what librvx draws (text in
// the six languages of the UI, buttons over a picture, a timer) and answers
// taps, so the toolkit can be seen and tried on the board or in the
// simulator before any screen of the UI exists. Without a stored touch
// calibration it asks for one first (three crosses) and stores it.
#include "gallery_touch.h"
#include "rvx_app.h"
#include "rvx_button.h"
#include "rvx_label.h"
#include "rvx_list.h"
#include "rvx_progressbar.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const kThemePath = "/usr/res/gallery/theme_gallery.xml";

// Returns the "value" attribute of the theme's "string" item with this name. It falls back when no
// theme is loaded or the attribute is absent.
const char* ThemeString(const char* name, const char* fallback)
{
    const char* value = nullptr;
    if (RVXTheme* theme = RVXApp::GetTheme())
        theme->GetString("string", name, "value", &value);
    return value ? value : fallback;
}

// The screen: a picture behind everything, labels in the six languages, a
// list of recordings with its scroll bar, buttons (plain, toggle, with
// pictures), a progress bar that runs with the clock and jumps where it is
// tapped, and a status line saying what the last tap did.
class GalleryScreen : public RVXThemeObj {
public:
    // Builds the whole widget tree in the constructor. The pictures are made first, because the
    // background and list images use their ids.
    explicit GalleryScreen(const RVXRect& rect) : RVXThemeObj(nullptr, rect, 0, nullptr, nullptr)
    {
        SetName("gallery");
        MakePictures();
        SetImage(m_background);
        m_title = new RVXLabel(this, RVXRect(6, 2, 330, 24), ThemeString("title", "librvx gallery"), nullptr, "title");
        m_clock = new RVXLabel(this, RVXRect(340, 2, 134, 24), "0 s", nullptr, "title");
        m_clock->SetTextAlign(RVX_ALIGN_RIGHT);
        // Without a theme, each label shows its own language code.
        const char* languages[] = {"kor", "eng", "rus", "chn", "esp", "jpn"};
        for (int i = 0; i < 6; ++i) {
            auto* label = new RVXLabel(this, RVXRect(6, 30 + i * 28, 222, 26), ThemeString(languages[i], languages[i]),
                nullptr, "language");
            label->SetName(languages[i]);
        }
        m_list = new RVXListBox(this, RVXRect(236, 30, 238, 168), 24, "files");
        m_list->SetName("list");
        m_list->SetImage(m_paper);
        m_list->SetIndent(4);
        // The 28 matches the width of the scroll bar made two lines below.
        m_list->SetMargin(0, 0, 0, 28);
        // Sorting is set before any item is added, so the list is ordered by name as it fills.
        m_list->SortItems(ByName, true);
        m_list->SetBuddy(new RVXScrollBar(nullptr, RVXRect(0, 0, 28, 168), 28, RVXScrollBar::VERTICAL, nullptr));
        m_list->GetBuddy()->SetBgColor(0xFF606060);
        m_list->RegTouchUpHandler(this, static_cast<RVXListBox::Handler>(&GalleryScreen::OnPick));
        const char* kinds[] = {"NORMAL", "EVENT", "PARK", "MANUAL", "정상", "事件", "Событие"};
        for (int i = 0; i < 30; ++i) {
            char name[64];
            // Example: i = 3 gives kinds[15 % 7] = "EVENT", hour 13 and minute 51, so the item
            // reads "EVENT 13:51".
            std::snprintf(name, sizeof name, "%s %02d:%02d", kinds[(i * 5) % 7], 10 + i % 13, (i * 17) % 60);
            m_list->AddItem(new RVXListBoxItem(name, static_cast<unsigned>(i), nullptr, nullptr));
        }
        m_record = new RVXButton(this, RVXRect(6, 204, 112, 44), "Record 0", "gallery");
        m_record->SetName("record");
        m_record->RegTouchUpHandler(this, static_cast<RVXButton::TouchHandler>(&GalleryScreen::OnRecord));
        m_parking = new RVXButton(this, RVXRect(124, 204, 112, 44), "Parking", "gallery");
        m_parking->SetName("parking");
        m_parking->SetToggle(true);
        m_parking->RegTouchUpHandler(this, static_cast<RVXButton::TouchHandler>(&GalleryScreen::OnParking));
        m_icons = new RVXButton(this, RVXRect(242, 204, 112, 44), "Icons", "gallery");
        m_icons->SetName("icons");
        m_icons->SetIcon(m_up, m_down, m_up);
        m_icons->SetTextColor(0xFFFFFFFF);
        m_icons->RegTouchUpHandler(this, static_cast<RVXButton::TouchHandler>(&GalleryScreen::OnIcons));
        m_top = new RVXButton(this, RVXRect(360, 204, 114, 44), "Top", "gallery");
        m_top->SetName("top");
        m_top->RegTouchUpHandler(this, static_cast<RVXButton::TouchHandler>(&GalleryScreen::OnTop));
        m_bar = new RVXProgressBar(this, RVXRect(6, 256, 468, 16), "gallery");
        m_bar->SetName("progress");
        m_bar->SetBgColor(0xFFFFFFFF);
        m_bar->SetRange(0, 60);
        m_bar->RegTouchUpHandler(this, static_cast<RVXProgressBar::Handler>(&GalleryScreen::OnSeek));
        m_status = new RVXLabel(this, RVXRect(6, 278, 468, 38), "Tap anything", nullptr, "status");
        m_status->SetName("status");
        m_status->SetTextAlign(RVX_ALIGN_MIDDLE);
    }
    // The children are removed before the pictures they draw with are freed.
    ~GalleryScreen() override
    {
        RemoveAllChilds();  // they draw with the pictures below
        // An id of 0 means the picture was never made, and 0xFFFF is what the loader returns for
        // no data; neither is freed.
        for (unsigned id : {m_background, m_paper, m_up, m_down})
            if (id && id != 0xFFFF)
                RVXApp::FreeImage(id);
    }
    // Ticks once a second; OnTimer advances the clock and the bar together.
    void OnInit() override { m_timer = SetTimer(1000, false); }
    void OnExit() override { KillTimer(m_timer); }
    bool OnTimer(unsigned) override
    {
        ++m_ticks;
        char text[32];
        std::snprintf(text, sizeof text, "%d s", m_ticks);
        m_clock->SetText(text);
        // The bar's range is 0..60, so the modulo wraps it: tick 61 shows 0 and tick 62 shows 1.
        m_bar->SetPos(static_cast<unsigned>(m_ticks % 61));
        return true;
    }

private:
    // Byte-wise comparison of the item texts. Descending order simply negates the result, so
    // multi-byte titles sort by their encoded bytes.
    static int ByName(RVXListBoxItem* a, RVXListBoxItem* b, bool ascending)
    {
        int order = a->m_text.compare(b->m_text);
        return ascending ? order : -order;
    }
    void Say(const char* what)
    {
        // The flush makes each line appear at once even when stdout is a pipe or file.
        std::printf("rvxgallery: %s\n", what);
        std::fflush(stdout);
        m_status->SetText(what);
    }
    void OnRecord(RVXButton*)
    {
        char text[32];
        // The counter is incremented before formatting, so the first tap reads "Record 1".
        std::snprintf(text, sizeof text, "Record %d", ++m_records);
        m_record->SetText(text);
        Say(text);
    }
    // The button flips its toggle state before calling this handler, so GetPressed already shows
    // the new state.
    void OnParking(RVXButton* b) { Say(b->GetPressed() ? "parking on" : "parking off"); }
    void OnIcons(RVXButton*) { Say("icons tapped"); }
    void OnTop(RVXButton*)
    {
        m_list->PageTop();
        Say("list at the top");
    }
    void OnPick(RVXListBoxItem* item)
    {
        std::string text = "picked " + item->m_text;
        Say(text.c_str());
    }
    // m_ticks takes the tapped value, so the clock and the bar carry on from there on the next
    // tick.
    void OnSeek(RVXProgressBar* bar, unsigned value)
    {
        bar->SetPos(value);
        m_ticks = static_cast<int>(value);
        char text[32];
        std::snprintf(text, sizeof text, "seek %u s", value);
        Say(text);
    }
    // Pictures made here, so the gallery needs no file of its own.
    void MakePictures()
    {
        std::vector<std::uint16_t> pixels(static_cast<size_t>(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels[static_cast<size_t>(y) * width + x] =
                    static_cast<std::uint16_t>(((x * 8 / width) << 11) | ((y * 20 / height + 4) << 5) | (12 + (x + y) % 8));
        m_background = RVXApp::LoadImageBufferRaw(pixels.data(), width, height, static_cast<int>(pixels.size() * 2),
            GR_PF_RGB565, 0);
        std::uint16_t paper[2] = {0xEF7D, 0xEF7D};
        m_paper = RVXApp::LoadImageBufferRaw(paper, 1, 2, sizeof paper, GR_PF_RGB565, 0);
        std::uint16_t up[4] = {0x04A0, 0x0320, 0x0320, 0x01A0}, down[4] = {0xA000, 0x7000, 0x7000, 0x4000};
        m_up = RVXApp::LoadImageBufferRaw(up, 2, 2, sizeof up, GR_PF_RGB565, 0);
        m_down = RVXApp::LoadImageBufferRaw(down, 2, 2, sizeof down, GR_PF_RGB565, 0);
    }

    // The ids start at 0 so the destructor can tell which pictures were never made.
    unsigned m_background = 0, m_paper = 0, m_up = 0, m_down = 0;
    RVXLabel* m_title;
    RVXLabel* m_clock;
    RVXLabel* m_status;
    RVXListBox* m_list;
    RVXButton* m_record;
    RVXButton* m_parking;
    RVXButton* m_icons;
    RVXButton* m_top;
    RVXProgressBar* m_bar;
    unsigned m_timer = 0;
    int m_ticks = 0;
    int m_records = 0;
};

// Three crosses to tap; the raw points come in as touches, since nothing is
// calibrated yet.
class GalleryCalibrate : public RVXObj {
public:
    // The object is full-screen, so its targets equal the ones main computes for the loaded file.
    GalleryCalibrate(const RVXRect& rect, GalleryTouch* touch) : RVXObj(nullptr, rect, 0), m_touch(touch)
    {
        SetName("calibrate");
        GalleryCalibrationTargets(width, height, m_display);
    }
    // Draws a 20-pixel cross at the current target, which moves as each point is taken; after the
    // third tap only the message remains.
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
        // Taps after the third are swallowed until the modal loop ends.
        if (m_done >= 3)
            return true;
        m_raw[2 * m_done] = x;
        m_raw[2 * m_done + 1] = y;
        if (++m_done == 3) {
            GalleryCalibration c;
            // Collinear taps leave the matrix unset and the file unwritten. The modal status stays
            // unset and the loop still ends.
            if (c.Compute(m_display, m_raw)) {
                m_touch->SetCalibration(c);
                GallerySaveCalibration(width, height, m_raw);
                SetModalStatus(1);
            }
            QuitModal();
            return true;
        }
        // Redraws so the cross moves on to the next target.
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
    // Without a display there is nothing to show, so the program exits with status 1.
    if (!app.Init(MW_DISP_LCD, MW_TV_NTSC))
        return 1;
    app.LoadTheme(kThemePath);
    GalleryTouch touch;
    touch.Start();
    int w = RVXApp::GetScreenWidth(), h = RVXApp::GetScreenHeight();
    int display[6], raw[6];
    // These targets must match those GalleryCalibrate uses, or a stored file would map to the
    // wrong places.
    GalleryCalibrationTargets(w, h, display);
    GalleryCalibration calibration;
    // A stored file is used only if its points yield a matrix; otherwise the user calibrates
    // again.
    if (GalleryLoadCalibration(w, h, raw) && calibration.Compute(display, raw)) {
        touch.SetCalibration(calibration);
    } else {
        auto* calibrate = new GalleryCalibrate(RVXRect(0, 0, w, h), &touch);
        calibrate->Show();
        // Capture sends every event to the calibration object first; PumpIntoEvent checks the
        // capture before anything else.
        calibrate->SetCapture();
        calibrate->RunModal();
        calibrate->ReleaseCapture();
        delete calibrate;
    }
    // A signal during calibration skips the gallery screen entirely.
    if (!RVXApp::IsEmergencyQuit()) {
        auto* screen = new GalleryScreen(RVXRect(0, 0, w, h));
        screen->Show();
        app.Run();
        delete screen;
    }
    // Stops the reader before the application object is destroyed, so no event is posted into a
    // closed window system.
    touch.Stop();
    return 0;
}
