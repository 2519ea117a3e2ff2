// The log daemon's core (see hvlog_core.h).
#include "hvlog_core.h"

#include "board.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

HvLog::~HvLog()
{
    Close();
}

HvLog::Result HvLog::OnMessage(const ZVBBIpcMsg& m)
{
    switch (m.id) {
    case ZVBB_LOG_START:
    case ZVBB_LOG_STOP:
    case ZVBB_LOG_EXIT:
        if (m.length != 0)
            break;
        if (m.id == ZVBB_LOG_START) {
            m_started = true;
            Flush();  // writes what waited
        } else {
            m_started = false;
            Close();
        }
        return m.id == ZVBB_LOG_EXIT ? Exit : Taken;
    case ZVBB_LOG_PUT: {
        // The text and its NUL must lie within the length.
        if (m.length < 1 || m.length > ZVBB_MSG_DATA_MAX)
            break;
        const void* end = std::memchr(m.data, '\0', static_cast<std::size_t>(m.length));
        if (!end)
            break;
        std::string text(reinterpret_cast<const char*>(m.data));
        // One message is one line, whatever it holds.
        for (char& c : text)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                c = ' ';
        m_pending.push_back(Stamp() + " " + text);
        if (m_pending.size() > kPendingMax)
            m_pending.pop_front();
        Flush();
        return Taken;
    }
    default:
        break;
    }
    std::fprintf(stderr, "hvlog: refused message %X with length %d\n", static_cast<unsigned>(m.id), m.length);
    return Refused;
}

void HvLog::Flush()
{
    if (!m_started)
        return;
    // A card pulled or swapped since the last line: the open file is no
    // longer the log on the card in the slot.
    if (m_fd >= 0 && !StillOnCard())
        Close();
    while (!m_pending.empty()) {
        if (m_fd < 0 && !Open())
            return;
        if (!WriteLine(m_pending.front())) {
            // The card went away: keep the line for the next start.
            Close();
            return;
        }
        m_pending.pop_front();
    }
}

bool HvLog::Open()
{
    m_fd = board_open(kPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (m_fd < 0)
        return false;
    // A line cut off by a power cut or a pulled card is closed first.
    off_t size = lseek(m_fd, 0, SEEK_END);
    if (size > 0) {
        int reader = board_open(kPath, O_RDONLY | O_CLOEXEC);
        char last = '\n';
        if (reader >= 0) {
            if (pread(reader, &last, 1, size - 1) != 1)
                last = '\n';
            board_close(reader);
        }
        if (last != '\n' && !WriteLine("")) {
            Close();
            return false;
        }
    }
    return true;
}

bool HvLog::StillOnCard() const
{
    struct stat open {};
    struct stat named {};
    return fstat(m_fd, &open) == 0 && board_stat(kPath, &named) == 0 && open.st_dev == named.st_dev
        && open.st_ino == named.st_ino;
}

void HvLog::Close()
{
    if (m_fd < 0)
        return;
    fsync(m_fd);
    board_close(m_fd);
    m_fd = -1;
}

bool HvLog::WriteLine(const std::string& line)
{
    std::string text = line + "\n";
    ssize_t written = board_write(m_fd, text.data(), text.size());
    if (written != static_cast<ssize_t>(text.size()))
        return false;
    return fdatasync(m_fd) == 0;
}

std::string HvLog::Stamp() const
{
    time_t now = m_clock ? m_clock() : board_time();
    std::tm local {};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}
