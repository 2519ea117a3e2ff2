// Small helpers (see util.h).
#include "util.h"

#include "board.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The simulated board path of the rear decoder's status, read once per call by Tw9900DetectVideo.
const char* const kRearStatus = "/proc/tw9900_cif1";

// Writes until every byte is out: a short write moves on to the rest, an interrupted write is
// retried, and a write of 0 bytes or an error returns false, so the loop cannot spin on a file
// that accepts nothing.
bool WriteAll(int fd, const char* data, ssize_t size)
{
    while (size > 0) {
        ssize_t n = board_write(fd, data, static_cast<size_t>(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

}  // namespace

bool Tw9900StatusHasVideo(unsigned long status)
{
    return (status & 0xE8) == 0x68;
}

int Tw9900DetectVideo()
{
    int fd = board_open(kRearStatus, O_RDWR | O_NONBLOCK);
    if (fd < 0)
        return -1;
    // At most 10 characters are read, so the 11th byte always has room for the terminator that
    // strtoul needs.
    char text[11] = {};
    ssize_t n = board_read(fd, text, 10);
    board_close(fd);
    if (n <= 0)
        return -1;
    text[n] = '\0';
    // Parsed as hexadecimal; strtoul stops at the first character that is not a hex digit, such as
    // a trailing newline.
    unsigned long status = std::strtoul(text, nullptr, 16);
    return Tw9900StatusHasVideo(status) ? 1 : 0;
}

int GetBitCount(unsigned int value)
{
    // For example 0xB (binary 1011) gives 3.
    return __builtin_popcount(value);
}

int UtilCopyFile(const char* from, const char* to)
{
    if (!from || !to)
        return 0;
    int in = board_open(from, O_RDONLY);
    if (in < 0) {
        std::fprintf(stderr, "%s: Can't open %s: %s\n", "UtilCopyFile", from, std::strerror(errno));
        return 0;
    }
    int out = board_open(to, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) {
        std::fprintf(stderr, "%s: Can't create %s: %s\n", "UtilCopyFile", to, std::strerror(errno));
        board_close(in);
        return 0;
    }
    bool ok = true;
    char buffer[16384];
    // Copies in 16 KiB pieces: a read of 0 is the end of the file, an interrupted read is retried,
    // and any other read or write failure ends the loop with ok false.
    for (;;) {
        ssize_t n = board_read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        if (!WriteAll(out, buffer, n)) {
            ok = false;
            break;
        }
    }
    if (ok && board_fsync(out) != 0)
        ok = false;
    // The close result is checked as well, since a write error can first be reported when the file
    // is closed.
    if (board_close(out) != 0)
        ok = false;
    board_close(in);
    if (!ok)
        std::fprintf(stderr, "%s: Can't copy %s to %s: %s\n", "UtilCopyFile", from, to, std::strerror(errno));
    return ok ? 1 : 0;
}

bool UtilStartThread(pthread_t* thread, std::size_t stack, void* (*body)(void*), void* arg)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stack);
    int failed = pthread_create(thread, &attributes, body, arg);
    pthread_attr_destroy(&attributes);
    return failed == 0;
}
