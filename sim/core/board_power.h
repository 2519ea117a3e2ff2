// The board's power and its programs: boot (card mounted, the SD monitor
// and the start-up program started, as the board's start-up scripts do),
// restart on "reboot", MCU reset or watchdog expiry, switch-off on "halt",
// MCU power-down or a released power hold without external power, and
// what switches it on again (the MCU's wake-up rules, returning power).
//
// Thread contract: step() runs on the service thread; powerOn/powerOff/
// runningPrograms may be called from command handlers; one mutex guards
// the supervisor's state.
#pragma once

#include "sim_registry.h"
#include "sim_writeback.h"

#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct BoardPowerOptions {
    // The board's start-up program and its arguments ("/usr/bin/bbui").
    std::vector<std::string> startup;
    // Stand-alone setting (the recorder starts its own SD monitor).
    bool standalone = false;
};

class BoardPower : public SimService {
public:
    explicit BoardPower(BoardPowerOptions options) : m_options(std::move(options)) {}
    ~BoardPower() override { stop(); }

    bool start() override;
    void stop() override;

    // One look at the board at CLOCK_MONOTONIC `nowMs`: pending power
    // requests, the watchdog, the power hold, wake-up rules, ended programs.
    void step(long long nowMs);

    // Starts the board (again): what start() does before its thread runs.
    void boot(const std::string& why);
    void powerOn(const std::string& why);
    void powerOff(const std::string& why, bool sudden);
    void reset(const std::string& why, bool sudden);
    // "pid name" of the board's programs still running.
    std::vector<std::string> runningPrograms();

private:
    void bootLocked(const std::string& why);
    // `sudden`: programs are killed, not asked to end, and what the card
    // had only in the page cache is lost (sim_writeback.h); `cleanHalt`
    // keeps the card whole where the board had shut down before the cut.
    void switchOffLocked(bool sudden, bool cleanHalt = false);
    pid_t spawnLocked(const std::vector<std::string>& args);
    void reapLocked();
    void killProgramsLocked(bool sudden);

    BoardPowerOptions m_options;
    std::mutex m_mutex;
    pid_t m_group = 0;            // process group of the board's programs
    pid_t m_startupPid = 0;
    std::vector<pid_t> m_children;
    int m_offCode = 0;            // MCU power-down code while off
    bool m_offByPowerLoss = false;  // off for want of power: on again when it returns
    long long m_mcuOffAtMs = 0;   // when a power-down command cuts power
    long long m_lastLookMs = 0;   // of the card model
    SimCardWriteBack m_writeBack;
    std::atomic<bool> m_running {false};
    std::thread m_thread;
};
