// Reading a theme file with expat. The file is outside input: damaged XML
// gives a line on standard error and no theme, never a crash.
#include "rvx_theme_priv.h"

#include "board.h"

#include <expat.h>
#include <fcntl.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A theme file is a few hundred kilobytes at most; anything far larger is
// not one, and is refused before it can take the memory of the board.
constexpr long kMaxThemeFile = 16L << 20;

struct ParseState {
    int depth = 0;
    bool inTheme = false;
    RVXThemePriv* theme = nullptr;
};

void StartElement(void* data, const XML_Char* name, const XML_Char** attrs)
{
    auto* state = static_cast<ParseState*>(data);
    ++state->depth;
    if (!state->inTheme) {
        if (std::strcmp(name, "theme") == 0) {
            delete state->theme;
            state->theme = new RVXThemePriv();
            state->inTheme = true;
        }
        return;
    }
    RVXThemePriv* theme = state->theme;
    void (RVXThemePriv::*reg)(const char*) = nullptr;
    if (std::strcmp(name, "title") == 0)
        reg = &RVXThemePriv::RegTitle;
    else if (std::strcmp(name, "description") == 0)
        reg = &RVXThemePriv::RegDescription;
    else if (std::strcmp(name, "author") == 0)
        reg = &RVXThemePriv::RegAuthor;
    else if (std::strcmp(name, "email") == 0)
        reg = &RVXThemePriv::RegEmail;
    if (reg) {
        for (int i = 0; attrs[i]; i += 2)
            if (std::strcmp(attrs[i], "value") == 0)
                (theme->*reg)(attrs[i + 1]);
        return;
    }
    auto* item = new RVXThemeItem();
    const char* itemName = nullptr;
    for (int i = 0; attrs[i]; i += 2) {
        if (std::strcmp(attrs[i], "name") == 0)
            itemName = attrs[i + 1];
        else
            item->Add(attrs[i], attrs[i + 1]);
    }
    if (!theme->RegItem(name, itemName, item))
        delete item;
}

void EndElement(void* data, const XML_Char* name)
{
    auto* state = static_cast<ParseState*>(data);
    --state->depth;
    if (std::strcmp(name, "theme") == 0)
        state->inTheme = false;
}

}  // namespace

RVXTheme* RVXTheme::Load(const char* path)
{
    if (!path)
        return nullptr;
    int fd = board_open(path, O_RDONLY);
    if (fd < 0) {
        std::fprintf(stderr, "Can't open file! (%s)\n", path);
        return nullptr;
    }
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser) {
        std::fprintf(stderr, "Can't create xml parser!\n");
        board_close(fd);
        return nullptr;
    }
    ParseState state;
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, StartElement, EndElement);
    // The whole file goes to expat in one call: fed in small blocks, expat
    // rescans an unfinished token (a long attribute) at every block, which
    // makes a damaged file cost the square of its length.
    std::string text;
    char block[64 * 1024];
    bool failed = false;
    for (;;) {
        ssize_t n = board_read(fd, block, sizeof block);
        if (n < 0) {
            std::fprintf(stderr, "Can't read file! (%s)\n", path);
            failed = true;
            break;
        }
        if (n == 0)
            break;
        if (static_cast<long>(text.size()) + n > kMaxThemeFile) {
            std::fprintf(stderr, "Theme file too large! (%s)\n", path);
            failed = true;
            break;
        }
        text.append(block, static_cast<size_t>(n));
    }
    if (!failed && XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_ERROR) {
        std::fprintf(stderr, "Parse error at line %ld: %s\n", static_cast<long>(XML_GetCurrentLineNumber(parser)),
            XML_ErrorString(XML_GetErrorCode(parser)));
        failed = true;
    }
    XML_ParserFree(parser);
    board_close(fd);
    if (failed) {
        delete state.theme;
        return nullptr;
    }
    return state.theme;
}

void RVXTheme::Unload(RVXTheme* theme)
{
    delete theme;
}
