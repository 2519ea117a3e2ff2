// The G-sensor's detector: turns one reading every 50 ms into impacts and
// into requests to enter or leave parking mode. It holds no clock and
// touches no device; the G-sensor task feeds it readings with their times,
// tests feed it replayed traces.
//
// Thread contract: one detector belongs to one G-sensor run (one thread).
#pragma once

#include <cstdint>

// What a run works with, read once when the run starts.
struct GSensorConfig {
    int level[3];       // trigger levels (the "Trigger G" values)
    int threshold[3];   // level * 10 / 18, in sensor counts
    int autoEnter;      // parkingAutoEnter
    long stillMs;       // parkingTime minutes in ms
    long eventMs;       // event recording time
};

// What the recorder is doing at the moment of a reading.
struct GSensorSituation {
    bool parking;       // dvrMode 2
    int subStatus;      // Bbox sub-status (2 BUF, 9 EVT)
    bool msgReady;      // g_MsgReadyFlag
};

enum GSensorNoticeKind { GSENSOR_NONE, GSENSOR_EVENT, GSENSOR_MOVEMENT_IN, GSENSOR_MOVEMENT_OUT };

struct GSensorNotice {
    GSensorNoticeKind kind = GSENSOR_NONE;
    int eventKind = 0;        // 1 first impact, 2 continued shaking
    int range[3] = {0, 0, 0};
};

// Fills the trigger levels for the mode the recorder is in now.
void GSensorLevels(bool parking, int drivingSensitivity, const int drivingCustom[3], int parkingSensitivity,
    const int parkingCustom[3], int level[3]);

class GSensorDetector {
public:
    void start(const GSensorConfig& config, long now);
    // One good reading (-128..127 per axis). Returns true once the warm-up
    // is over, so the reading belongs in the data track. `notice` says what
    // to post; the caller posts it only while the situation's msgReady is
    // set (the detector has already moved on as if it had been posted).
    bool reading(long now, int x, int y, int z, const GSensorSituation& s, GSensorNotice* notice);

    bool silent() const { return m_silent; }

private:
    void triggered(long now, const int range[3], const GSensorSituation& s, GSensorNotice* notice);
    void untriggered(long now, const int range[3], const GSensorSituation& s, GSensorNotice* notice);

    GSensorConfig m_config{};
    long m_start = 0;
    std::uint8_t m_raw[3][3] = {};
    std::uint8_t m_avg[3][20] = {};
    int m_rawPos = 0;
    int m_avgPos = 0;
    int m_warmup = 0;
    int m_state = 3;              // 3 idle, 1 event just signalled
    bool m_eventSeen = false;
    long m_windowEnd = 0;         // event window
    long m_nextEvent = 0;
    long m_stillDeadline = 0;
    bool m_settled = false;       // parking run older than 30 s
    bool m_moving = false;        // movement window active (parking)
    long m_moveEnd = 0;
    int m_moveCount = 0;
    bool m_silent = false;
};
