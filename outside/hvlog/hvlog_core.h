// The log daemon's core: turns the records of the log channel into lines
// of the event log on the card.
//
// The log is "/mnt/mmc/hvlog.txt": plain text, one line per message,
// "YYYY-MM-DD HH:MM:SS text" in the board's local time. Each line is
// appended with one write and synced before the next message is taken, so
// a pulled card or a power cut can cost at most the line being written;
// a line cut off that way is closed with a newline when the log is opened
// again, so it never runs into the next one. Lines that arrive while
// writing is stopped (or the card is away) wait in memory, up to
// kPendingMax of them, and are written at the next start.
//
// Thread contract: one thread (the daemon's loop, or a test).
#pragma once

#include "zvbb_msg.h"

#include <ctime>
#include <deque>
#include <string>

class HvLog {
public:
    static constexpr const char* kPath = "/mnt/mmc/hvlog.txt";
    static constexpr std::size_t kPendingMax = 200;

    enum Result { Taken, Refused, Exit };

    explicit HvLog(time_t (*clock)() = nullptr) : m_clock(clock) {}
    ~HvLog();
    HvLog(const HvLog&) = delete;
    HvLog& operator=(const HvLog&) = delete;

    // Handles one record of the log channel.
    Result OnMessage(const ZVBBIpcMsg& record);
    bool Writing() const { return m_started; }
    std::size_t Pending() const { return m_pending.size(); }

private:
    void Flush();
    bool Open();
    void Close();
    bool StillOnCard() const;
    bool WriteLine(const std::string& line);
    std::string Stamp() const;

    time_t (*m_clock)();
    bool m_started = false;
    int m_fd = -1;
    std::deque<std::string> m_pending;
};
