// What the screens read from a theme, and where each text is shown: the
// theme tests check every theme against these lists.
#pragma once

#include <vector>

struct ThemeItem {
    const char* section;  // "color", "size", "rect", "path", "string", "font" or a widget section
    const char* name;
};

// Every item a screen of bbui reads (the screens' own and those of the
// later screens, which exist in every theme before the screens do).
const std::vector<ThemeItem>& ThemeItems();

// A text and the box it is drawn in: each line must fit the width, the
// lines (one font size apart) the height. The font size is the theme size
// `sizeName`, or `size` when no name is given.
struct TextPlace {
    const char* name;
    int width;
    int height;
    const char* sizeName;
    int size;
    const char* prefix;  // drawn before the text in the same box ("20 " + unit)
};
const std::vector<TextPlace>& TextPlaces();

// Every picture the screens and the theme name, as board paths.
const std::vector<const char*>& ImageFiles();
