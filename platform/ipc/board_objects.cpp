/*
 * Builds per-board names for shared objects, appends each created object as a "type name" line to
 * the board's list file, and later unlinks every listed object and deletes that list.
 */
#include "board_objects.h"

#include "board_root.h"

#include <fcntl.h>
#include <mqueue.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace {

std::string ListPath()
{
    return BoardPath("/var/run/zvbb.objects");
}

}  // namespace

std::string BoardObjectName(const char* kind, int key)
{
    char suffix[32];
    // The key is printed as unsigned hex, so 0xA000 gives "A000" and -1 gives "FFFFFFFF".
    std::snprintf(suffix, sizeof suffix, "%X", static_cast<unsigned>(key));
    return "/zvbb-" + BoardId() + "-" + kind + "-" + suffix;
}

void BoardObjectCreated(const char* type, const std::string& name)
{
    // Best effort: the list only serves clean-up, never the channels.
    int fd = open(ListPath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    std::string line = std::string(type) + " " + name + "\n";
    ssize_t written = write(fd, line.data(), line.size());
    (void)written;
    close(fd);
}

void BoardObjectsRemoveAll()
{
    std::ifstream list(ListPath());
    std::string type, name;
    while (list >> type >> name) {
        // Other types are skipped, and a name listed twice is simply unlinked twice.
        if (type == "mq")
            mq_unlink(name.c_str());
        else if (type == "shm")
            shm_unlink(name.c_str());
    }
    unlink(ListPath().c_str());
}
