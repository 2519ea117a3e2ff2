// The bbui stand-in of the tests (see ui_standin.h).
#include "ui_standin.h"

#include <chrono>
#include <cstring>

namespace zvtest {

// Both channels are created here; a failed creation leaves a zero handle, which ok() reports and
// the destructor skips.
UiStandIn::UiStandIn()
    : m_commands(ZVBBIpcCreate(ZVBB_KEY_DVR)), m_reports(ZVBBIpcCreate(ZVBB_KEY_UI))
{
}

UiStandIn::~UiStandIn()
{
    if (m_commands)
        ZVBBIpcDestroy(m_commands);
    if (m_reports)
        ZVBBIpcDestroy(m_reports);
}

int UiStandIn::CommandId(Control control)
{
    static const int kIds[] = {ZVBB_DVR_START, ZVBB_DVR_STOP, ZVBB_DVR_EXIT, ZVBB_DVR_DISPLAY_SET, ZVBB_DVR_MIC_ON,
        ZVBB_DVR_MIC_OFF, ZVBB_DVR_VOL_UP, ZVBB_DVR_VOL_DOWN, ZVBB_DVR_PARKING_IN, ZVBB_DVR_PARKING_OUT,
        ZVBB_DVR_TVOUT_DETECTED, ZVBB_DVR_TVOUT_REMOVED, ZVBB_DVR_REMINDER_ACK};
    // kIds is indexed by Control, so its order must follow the enum's order; a value outside
    // Start..ReminderAck gives id 0.
    return control >= Start && control <= ReminderAck ? kIds[control] : 0;
}

bool UiStandIn::Send(Control control, const void* data, int length)
{
    return SendId(CommandId(control), data, length);
}

bool UiStandIn::SendId(int id, const void* data, int length)
{
    ZVBBIpcMsg record;
    std::memset(&record, 0, sizeof record);
    record.id = id;
    record.length = length;
    // Data is copied only when it is non-null and fits ZVBB_MSG_DATA_MAX; the length field is sent
    // as given either way.
    if (length > 0 && length <= ZVBB_MSG_DATA_MAX && data)
        std::memcpy(record.data, data, static_cast<std::size_t>(length));
    return ZVBBIpcSend(m_commands, &record, 0) != 0;
}

bool UiStandIn::WaitFor(int id, int timeoutMs, ZVBBIpcMsg* out)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < until) {
        ZVBBIpcMsg record;
        std::memset(&record, 0, sizeof record);
        // Each receive waits at most 100 ms, so the deadline is checked about every 100 ms and the
        // total wait can overrun by up to one slice.
        if (!ZVBBIpcRecv(m_reports, &record, 100))
            continue;
        // Every report received is kept, the matching one included, so reports() shows everything
        // that arrived before the match.
        m_seen.push_back(record);
        if (record.id == id) {
            if (out)
                *out = record;
            return true;
        }
    }
    return false;
}

void UiStandIn::Collect(int timeoutMs)
{
    for (;;) {
        ZVBBIpcMsg record;
        std::memset(&record, 0, sizeof record);
        // Collect returns at the first gap of timeoutMs with nothing received; a steady stream of
        // reports keeps it looping.
        if (!ZVBBIpcRecv(m_reports, &record, timeoutMs))
            return;
        m_seen.push_back(record);
    }
}

std::vector<int> UiStandIn::reportIds() const
{
    std::vector<int> ids;
    for (const ZVBBIpcMsg& r : m_seen)
        ids.push_back(r.id);
    return ids;
}

int UiStandIn::EventNumber(int id)
{
    switch (id) {
    case ZVBB_SD_REMOVED: return 1;
    case ZVBB_SD_INSERTED: return 2;
    case ZVBB_UI_REC_START: return 3;
    case ZVBB_UI_REC_STOP: return 4;
    case ZVBB_UI_DVR_EXIT: return 5;
    case ZVBB_UI_REC_ERROR: return 6;
    case ZVBB_UI_EVENT_START: return 7;
    case ZVBB_UI_EVENT_DONE: return 8;
    case ZVBB_UI_PARKING_IN: return 9;
    case ZVBB_UI_PARKING_OUT: return 10;
    case ZVBB_UI_TVOUT_DETECTED: return 11;
    case ZVBB_UI_TVOUT_REMOVED: return 12;
    case ZVBB_UI_SETUP_CHANGED: return 13;
    case ZVBB_UI_FILE_MADE: return 14;
    case ZVBB_UI_FORMAT_REMINDER: return 15;
    default:
        // Media-player ids from ZVMP_MSG_PLAYING onward map to 16 upward: ZVMP_MSG_PLAYING gives
        // 16 and the next id gives 17.
        if (id >= ZVMP_MSG_PLAYING && id <= ZVMP_MSG_PROGRAM_ENDED)
            return 16 + (id - ZVMP_MSG_PLAYING);
        return -1;
    }
}

std::string UiStandIn::FileMadeName(const ZVBBIpcMsg& report)
{
    // The length is clamped to 0..ZVBB_MSG_DATA_MAX before the bytes are read.
    int length = report.length < 0 ? 0 : report.length > ZVBB_MSG_DATA_MAX ? ZVBB_MSG_DATA_MAX : report.length;
    std::string path(reinterpret_cast<const char*>(report.data), static_cast<std::size_t>(length));
    // A path longer than 8 characters loses its first nine: a 20-character path gives the 11
    // characters from position 9. A shorter path is returned whole.
    return length > 8 ? path.substr(9) : path;
}

}  // namespace zvtest
