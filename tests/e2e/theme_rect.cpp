// Prints where a theme places its items, so that scenarios tap what the
// theme shows rather than fixed pixels: for each NAME, "NAME X Y" with the
// centre of the item's rectangle (keys x, y, w, h) in SECTION. THEME_FILE
// is a path of the board that ZV_BOARD_ROOT names ("/usr/res/theme_eng.xml").
// usage: zv_theme_rect THEME_FILE SECTION NAME...
#include "rvx_theme.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: zv_theme_rect THEME_FILE SECTION NAME...\n");
        return 2;
    }
    RVXTheme* theme = RVXTheme::Load(argv[1]);
    if (!theme)
        return 1;
    int status = 0;
    for (int i = 3; i < argc; ++i) {
        GR_RECT rect {};
        if (!theme->GetRect(argv[2], argv[i], "x", "y", "w", "h", rect)) {
            std::fprintf(stderr, "zv_theme_rect: no rectangle %s in %s\n", argv[i], argv[2]);
            status = 1;
            continue;
        }
        std::printf("%s %d %d\n", argv[i], rect.x + rect.width / 2, rect.y + rect.height / 2);
    }
    RVXTheme::Unload(theme);
    return status;
}
