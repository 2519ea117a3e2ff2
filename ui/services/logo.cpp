// The boot logo (see logo.h).
#include "logo.h"

#include "board.h"
#include "util.h"

#include <fcntl.h>
#include <json-c/json.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char* const kMarker = "/mnt/userdata/logo.json";
const char* const kLogo = "/mnt/userdata/logo.bin";
const char* const kSetPattern = "/usr/res/logo/logo_%s.bin";
const char* const kModel = "X52";
// The marker is a few dozen bytes; anything far larger is not ours.
const long kMarkerMax = 4096;

std::string ReadMarker()
{
    int fd = board_open(kMarker, O_RDONLY);
    if (fd < 0)
        return {};
    std::string text;
    char buffer[512];
    for (;;) {
        ssize_t n = board_read(fd, buffer, sizeof buffer);
        if (n <= 0 || static_cast<long>(text.size() + n) > kMarkerMax)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    board_close(fd);
    return text;
}

// Copies at most `max` - 1 characters of a string member into `out`.
void Member(json_object* object, const char* key, char* out, size_t max)
{
    json_object* value = nullptr;
    if (!json_object_object_get_ex(object, key, &value) || !json_object_is_type(value, json_type_string))
        return;
    std::snprintf(out, max, "%s", json_object_get_string(value));
}

bool WriteAll(const char* path, const std::string& text)
{
    int fd = board_open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    bool ok = board_write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = board_fsync(fd) == 0 && ok;
    return board_close(fd) == 0 && ok;
}

}  // namespace

const char* LogoSetForLanguage(int language)
{
    return language >= 1 && language <= 5 ? "eng" : "kor";
}

bool LogoIsInstalled(const char* set)
{
    char model[20] = "";
    char lang[10] = "kor";
    std::string text = ReadMarker();
    if (!text.empty()) {
        json_tokener* tokener = json_tokener_new();
        json_object* root = tokener ? json_tokener_parse_ex(tokener, text.c_str(), static_cast<int>(text.size())) : nullptr;
        if (root && json_object_is_type(root, json_type_object)) {
            Member(root, "model", model, sizeof model);
            Member(root, "lang", lang, sizeof lang);
        }
        if (root)
            json_object_put(root);
        if (tokener)
            json_tokener_free(tokener);
    }
    return set && std::strcmp(model, kModel) == 0 && std::strcmp(lang, set) == 0;
}

int LogoInstall(const char* set)
{
    // The set names a file: only the two sets there are.
    if (!set || (std::strcmp(set, "kor") != 0 && std::strcmp(set, "eng") != 0))
        return 0;
    // The logo first, the marker after it: a power cut in between leaves a
    // marker that still names the old set, so the next start copies again,
    // never a marker that claims a logo which is not in place.
    char source[64];
    std::snprintf(source, sizeof source, kSetPattern, set);
    int ok = UtilCopyFile(source, kLogo);
    if (ok) {
        json_object* root = json_object_new_object();
        json_object_object_add(root, "model", json_object_new_string(kModel));
        json_object_object_add(root, "lang", json_object_new_string(set));
        std::string text = json_object_to_json_string_ext(root, JSON_C_TO_STRING_PLAIN);
        json_object_put(root);
        if (!WriteAll(kMarker, text)) {
            std::fprintf(stderr, "%s: Can't write %s: %s\n", "LogoInstall", kMarker, std::strerror(errno));
            ok = 0;
        }
    }
    board_sync();
    return ok;
}
