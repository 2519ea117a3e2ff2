// rvx_bench: what a full redraw of a UI screen costs next to the least any
// full-screen redraw must do, and how long text layout takes per language.
//
// - FullRedraw: a picture over the whole 480 x 320 screen, a title and ten
//   labelled buttons, redrawn with their children (what the application
//   does on an exposure).
// - BareBlend: one alpha blend of a 32-bit picture over every RGB565 pixel
//   of the screen, with no window system at all.
// The goal is a redraw at most 4 times the blend; the ratio is printed last.
// - TextLayout/<language>: measuring a 40-character line (glyphs cached).
// - A list box of 10,000 rows (a card of recordings): filling it in
//   arrival order, filling it sorted by name from shuffled names, and
//   turning a page with its redraw and the events it causes (the thumb's
//   exposures), handled as the application's loop does (goal at most 5 ms).
// - ThemeLoadLongAttribute: a damaged theme whose attribute runs to the end
//   of the file, 4 and 8 MiB (linear: twice the size, twice the time).
#include "rvx_app.h"
#include "rvx_list.h"
#include "rvx_theme.h"
#include "sample_screen.h"
#include "temp_board.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kW = 480, kH = 320;

struct Toolkit {
    zvtest::TempBoardRoot root;
    std::unique_ptr<RVXApp> app;
    std::unique_ptr<SampleScreen> screen;
    Toolkit()
    {
        std::filesystem::create_directories(root.host("/usr/res/fonts"));
        // The board follows no link out of its root: a hard link, else a copy.
        std::error_code error;
        const char* font = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
        std::filesystem::create_hard_link(font, root.host("/usr/res/fonts/NotoSansCJK-Regular.ttc"), error);
        if (error)
            std::filesystem::copy_file(font, root.host("/usr/res/fonts/NotoSansCJK-Regular.ttc"));
        GsUseMemoryScreen(kW, kH);
        app = std::make_unique<RVXApp>();
        app->Init(MW_DISP_LCD, MW_TV_NTSC);
        app->LoadDefaultFont("/usr/res/fonts/NotoSansCJK-Regular.ttc", 18);
        const char* labels[10] = {"Recording", "Event", "Parking", "Sound", "G-sensor", "Display", "Time",
            "Language", "Format", "Information"};
        screen = std::make_unique<SampleScreen>("Settings", labels);
        screen->Show();
    }
};

Toolkit& TheToolkit()
{
    static Toolkit toolkit;
    return toolkit;
}

// Handles every queued window-system event as the application's loop does.
int DrainEvents()
{
    RVXApp* app = TheToolkit().app.get();
    int handled = 0;
    for (;;) {
        GR_EVENT ev {};
        GrCheckNextEvent(&ev);
        if (ev.type == GR_EVENT_TYPE_NONE)
            return handled;
        ++handled;
        rvx_event out = app->EventHandler(&ev);
        if (out.type != RVX_EVENT_NONE)
            app->PumpIntoEvent(&out);
    }
}

void FullRedraw(benchmark::State& state)
{
    Toolkit& t = TheToolkit();
    for (auto _ : state) {
        t.screen->Redraw(true);
        benchmark::DoNotOptimize(GsScreenPixels()[kW * kH / 2]);
    }
    state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(FullRedraw)->Unit(benchmark::kMicrosecond);

void BareBlend(benchmark::State& state)
{
    std::vector<std::uint16_t> plane(kW * kH, 0x39E7);
    std::vector<std::uint32_t> picture(kW * kH);
    for (int i = 0; i < kW * kH; ++i)
        picture[i] = 0x80000000u | static_cast<std::uint32_t>(i * 2654435761u) >> 8;
    for (auto _ : state) {
        for (int i = 0; i < kW * kH; ++i) {
            std::uint32_t c = picture[i];
            unsigned a = c >> 24, inv = 255 - a;
            std::uint16_t under = plane[i];
            unsigned ur = (under >> 11) << 3, ug = ((under >> 5) & 0x3F) << 2, ub = (under & 0x1F) << 3;
            unsigned r = (((c >> 16) & 0xFF) * a + ur * inv) / 255, g = (((c >> 8) & 0xFF) * a + ug * inv) / 255,
                     b = ((c & 0xFF) * a + ub * inv) / 255;
            plane[i] = static_cast<std::uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
        }
        benchmark::DoNotOptimize(plane.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BareBlend)->Unit(benchmark::kMicrosecond);

// Forty characters in each language of the UI.
const std::pair<const char*, const char*> kLines[] = {
    {"kor", "녹화 중입니다 카드를 빼지 마십시오 충격 녹화가 시작되었습니다 주차 모드"},
    {"eng", "Recording now, do not remove the SD card"},
    {"rus", "Идёт запись, не извлекайте карту памяти!"},
    {"chn", "正在录像请勿取出存储卡碰撞录像已经开始停车模式已开启请注意安全驾驶谢谢您的使用本"},
    {"esp", "Grabando ahora, no retire la tarjeta SD."},
    {"jpn", "録画中ですカードを抜かないでください衝撃録画が始まりました駐車モードが有効です。"},
};

void TextLayout(benchmark::State& state)
{
    Toolkit& t = TheToolkit();
    const char* line = kLines[state.range(0)].second;
    GR_GC_ID gc = t.screen->GetGcId();
    GR_SIZE w = 0, h = 0, base = 0;
    for (auto _ : state) {
        GrGetGCTextSize(gc, line, -1, GR_TFUTF8, &w, &h, &base);
        benchmark::DoNotOptimize(w);
    }
    state.SetLabel(kLines[state.range(0)].first);
    state.counters["width_px"] = w;
}
BENCHMARK(TextLayout)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

constexpr unsigned kRows = 10000;

// Recording names in shuffled order.
std::vector<std::string> RowNames()
{
    std::vector<std::string> names;
    unsigned seed = 12345;
    for (unsigned i = 0; i < kRows; ++i) {
        seed = seed * 1103515245u + 12345u;
        char name[64];
        std::snprintf(name, sizeof name, "NORMAL/2026_12_%02u_%02u%02u%02u_F.avi", 1 + (seed >> 8) % 28,
            (seed >> 12) % 24, (seed >> 16) % 60, i % 60);
        names.push_back(name);
    }
    return names;
}

int ByName(RVXListBoxItem* a, RVXListBoxItem* b, bool ascending)
{
    int order = a->m_text.compare(b->m_text);
    return ascending ? order : -order;
}

void ListFill(benchmark::State& state)
{
    TheToolkit();
    std::vector<std::string> names = RowNames();
    bool sorted = state.range(0) != 0;
    for (auto _ : state) {
        RVXListBox list(nullptr, RVXRect(0, 0, 440, 260), 26, nullptr);
        if (sorted)
            list.SortItems(ByName, true);
        for (const std::string& name : names)
            list.AddItem(new RVXListBoxItem(name.c_str(), 0, nullptr, nullptr));
        benchmark::DoNotOptimize(list.GetCount());
    }
    state.SetLabel(sorted ? "sorted by name" : "arrival order");
}
BENCHMARK(ListFill)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void ListPageTurn(benchmark::State& state)
{
    TheToolkit();
    RVXListBox list(nullptr, RVXRect(0, 0, 440, 260), 26, nullptr);
    auto* bar = new RVXScrollBar(nullptr, RVXRect(0, 0, 30, 260), 30, RVXScrollBar::VERTICAL, nullptr);
    list.SetBuddy(bar);
    for (const std::string& name : RowNames())
        list.AddItem(new RVXListBoxItem(name.c_str(), 0, nullptr, nullptr));
    list.Show();
    int exposures = DrainEvents();
    for (auto _ : state) {
        unsigned before = list.GetTopIndex();
        list.PageDown(1);
        if (list.GetTopIndex() == before)
            list.PageTop();
        list.Redraw(false);
        // The thumb's move exposes what it uncovered: the application
        // repaints that too before the page has turned on the screen.
        exposures += DrainEvents();
    }
    state.counters["events_per_turn"] =
        benchmark::Counter(static_cast<double>(exposures), benchmark::Counter::kAvgIterations);
    state.SetLabel("page down, redraw, events handled");
}
BENCHMARK(ListPageTurn)->Unit(benchmark::kMicrosecond);

// Loading a damaged theme: one attribute that runs over most of the file
// (its closing quote lost). Linear in the file's size: 8 MiB should cost
// about twice 4 MiB.
void ThemeLoadLongAttribute(benchmark::State& state)
{
    Toolkit& t = TheToolkit();
    const size_t size = static_cast<size_t>(state.range(0)) << 20;
    std::string xml = "<theme><item name=\"a\" value=\"";
    xml.append(size, 'x');
    {
        FILE* file = std::fopen(t.root.host("/damaged.xml").c_str(), "wb");
        std::fwrite(xml.data(), 1, xml.size(), file);
        std::fclose(file);
    }
    std::fflush(stderr);
    for (auto _ : state) {
        RVXTheme* theme = RVXTheme::Load("/damaged.xml");
        benchmark::DoNotOptimize(theme);
        RVXTheme::Unload(theme);
    }
    state.SetLabel(std::to_string(state.range(0)) + " MiB, load to refusal");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
}
BENCHMARK(ThemeLoadLongAttribute)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(2);

// Keeps each run's time so the ratio can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            times[run.benchmark_name()] = run.GetAdjustedCPUTime();  // the machine is shared
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto redraw = reporter.times.find("FullRedraw"), blend = reporter.times.find("BareBlend");
    if (redraw != reporter.times.end() && blend != reporter.times.end() && blend->second > 0)
        std::printf("full redraw of ten buttons over a picture = %.2f x a bare full-screen blend (goal <= 4)\n",
            redraw->second / blend->second);
    benchmark::Shutdown();
    return 0;
}
