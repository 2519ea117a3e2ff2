// A test stand-in for bbui on the recorder's channels: sends every
// command bbui sends (by its recorder control codes or by id) on 0xA000,
// and collects the reports that arrive on 0xA003. Test code, not a UI.
// Thread contract: one thread per stand-in.
#pragma once

#include "zvbb_msg.h"
#include "zvbbipc.h"

#include <string>
#include <vector>

namespace zvtest {

class UiStandIn {
public:
    // bbui's recorder control codes and the commands they send.
    enum Control {
        Start = 0, Stop, Exit, DisplaySet, MicOn, MicOff, VolumeUp, VolumeDown, ParkingIn, ParkingOut,
        TvoutDetected, TvoutRemoved, ReminderAck
    };

    UiStandIn();
    ~UiStandIn();
    UiStandIn(const UiStandIn&) = delete;
    UiStandIn& operator=(const UiStandIn&) = delete;

    bool ok() const { return m_commands && m_reports; }
    static int CommandId(Control control);
    bool Send(Control control, const void* data = nullptr, int length = 0);
    bool SendId(int id, const void* data = nullptr, int length = 0);

    // Waits up to `timeoutMs` for a report with `id`; every report received
    // meanwhile is kept in reports(). The report through `out` when given.
    bool WaitFor(int id, int timeoutMs, ZVBBIpcMsg* out = nullptr);
    // Takes whatever arrives within `timeoutMs` of silence.
    void Collect(int timeoutMs);
    const std::vector<ZVBBIpcMsg>& reports() const { return m_seen; }
    std::vector<int> reportIds() const;
    void clear() { m_seen.clear(); }

    // The event number under which bbui hands a report to its screens (-1
    // for ids it does not know), and the file name it shows for
    // ZVBB_UI_FILE_MADE.
    static int EventNumber(int id);
    static std::string FileMadeName(const ZVBBIpcMsg& report);

private:
    ZVBBIpcHandle m_commands = 0;
    ZVBBIpcHandle m_reports = 0;
    std::vector<ZVBBIpcMsg> m_seen;
};

}  // namespace zvtest
