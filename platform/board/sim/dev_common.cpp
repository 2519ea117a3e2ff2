/*
 * Descriptors for simulated device models: an eventfd that is never signalled, and an anonymous
 * memory file that is filled with fixed text and rewound to its start. From the open flags, only
 * O_CLOEXEC is carried over.
 */
#include "dev_common.h"

#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

int SimQuietDescriptor(int flags)
{
    return eventfd(0, (flags & O_CLOEXEC) ? EFD_CLOEXEC : 0);
}

int SimTextDescriptor(const std::string& text, int flags)
{
    int fd = memfd_create("board-status", (flags & O_CLOEXEC) ? MFD_CLOEXEC : 0);
    if (fd < 0)
        return -1;
    size_t done = 0;
    // Short writes are resumed where they stopped; a failed or zero-length write closes the file
    // and returns -1.
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        done += static_cast<size_t>(n);
    }
    lseek(fd, 0, SEEK_SET);
    return fd;
}
