// Fuzz target: the theme loader on any file, then every kind of lookup on
// what it built.
#include "rvx_theme.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace {

std::string g_root;

// The run's board goes when the run ends (a replay, or libFuzzer's exit).
void RemoveRoot()
{
    std::error_code ignored;
    std::filesystem::remove_all(g_root, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The loader reads board paths; a fuzz run is its own board, in the
    // temporary folder ($TMPDIR, else /tmp).
    static const std::string& root = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/rvx_theme_fuzz_XXXXXX";
        if (!mkdtemp(folder.data()))
            std::abort();
        setenv("ZV_BOARD_ROOT", folder.c_str(), 1);
        g_root = folder;
        std::atexit(RemoveRoot);
        return std::cref(g_root);
    }();
    std::string path = root + "/theme.xml";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    RVXTheme* theme = RVXTheme::Load("/theme.xml");
    if (theme) {
        const char* text = nullptr;
        unsigned long number = 0;
        GR_RECT rect {};
        RVX_ALIGN align = RVX_ALIGN_LEFT;
        theme->GetString("font", "default", "path", &text);
        theme->GetInteger("size", "a", "value", number);
        theme->GetRect("rect", "a", "x", "y", "w", "h", rect);
        theme->GetAlignment("label", "a", "align", align);
        RVXTheme::Unload(theme);
    }
    return 0;
}
