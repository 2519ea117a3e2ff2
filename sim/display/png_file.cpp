// Screenshot files through libpng's simplified API.
#include "png_file.h"

#include <png.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

bool SimWritePng(const std::string& path, const SimFrame& frame, std::string* error)
{
    // Each pixel is held as 0xRRGGBB and is split into three bytes by shifting, with the cast to a
    // byte dropping the higher bits; for example 0x12ABCD becomes 0x12, 0xAB, 0xCD.
    std::vector<std::uint8_t> rgb(std::size_t(frame.width) * frame.height * 3);
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
        rgb[i * 3] = frame.pixels[i] >> 16;
        rgb[i * 3 + 1] = frame.pixels[i] >> 8;
        rgb[i * 3 + 2] = frame.pixels[i];
    }
    png_image image;
    // The simplified API needs the struct zeroed before use, and its message buffer is read later
    // on failure.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = frame.width;
    image.height = frame.height;
    image.format = PNG_FORMAT_RGB;
    // Never waits: a FIFO or a device named as the file is refused, not
    // written (the simulator's commands would all wait behind it).
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    // The file is truncated only after fstat shows a regular file, because open has no O_TRUNC; an
    // existing file's old bytes beyond the new PNG are removed this way.
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ftruncate(fd, 0) != 0) {
        if (error)
            *error = "cannot write " + path + ": " + (fd < 0 ? std::strerror(errno) : "not a regular file");
        if (fd >= 0)
            close(fd);
        return false;
    }
    // Once fdopen succeeds, the stream owns the descriptor, and fclose below closes both.
    FILE* file = fdopen(fd, "wb");
    if (!file) {
        close(fd);
        return false;
    }
    // A row stride of 0 lets libpng derive the stride from the width and the RGB format.
    bool written = png_image_write_to_stdio(&image, file, 0, rgb.data(), 0, nullptr) != 0;
    // fclose flushes buffered data, so a late write error shows up only here and must fail the
    // call too.
    written = std::fclose(file) == 0 && written;
    if (!written && error)
        *error = std::string("cannot write ") + path + ": " + (image.message[0] ? image.message : std::strerror(errno));
    return written;
}

bool SimReadPng(const std::string& path, SimFrame* frame)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    // This reads only the header, which fills in the width, the height and the file's own format.
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    // Asking for RGB here makes libpng convert whatever the file holds into the three-byte layout
    // unpacked below.
    image.format = PNG_FORMAT_RGB;
    // PNG_IMAGE_SIZE is the height times the row stride for the format just chosen.
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr))
        return false;
    frame->width = image.width;
    frame->height = image.height;
    frame->pixels.resize(std::size_t(image.width) * image.height);
    // This repacks the bytes into 0xRRGGBB, the reverse of what SimWritePng does.
    for (std::size_t i = 0; i < frame->pixels.size(); ++i)
        frame->pixels[i] = (std::uint32_t(rgb[i * 3]) << 16) | (std::uint32_t(rgb[i * 3 + 1]) << 8) | rgb[i * 3 + 2];
    return true;
}
