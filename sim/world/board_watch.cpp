// Logs what one would see on the board: the four LEDs (steady or
// blinking), the backlight and the LCD panel, the card, and what the
// board's programs tell the MCU (watchdog, power-down, wake-up limits).
//
// Thread contract: one watcher thread owns all of its fields.
#include "world.h"

#include "led_tracker.h"

#include "sim_log.h"
#include "sim_state.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

const int kLeds[4] = {19, 20, 21, 40};

long long NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class BoardWatch : public SimService {
public:
    ~BoardWatch() override { stop(); }
    bool start() override
    {
        m_cardMounted = SimCardState().mounted;
        for (int reg = 6; reg <= 8; ++reg)
            m_mcu[reg - 6] = SimMcuRegister(reg);
        m_running = true;
        m_thread = std::thread([this] { run(); });
        return true;
    }
    void stop() override
    {
        if (m_running.exchange(false))
            m_thread.join();
    }

private:
    void run()
    {
        while (m_running) {
            look(NowMs());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    void look(long long now)
    {
        if (!SimPowerOn())
            return;
        for (int i = 0; i < 4; ++i) {
            std::string change = m_leds[i].update(SimGpioLevel(kLeds[i]), now);
            if (!change.empty())
                SimLog("led: LED%d %s", i, change.c_str());
        }
        bool panel = SimLcdPanelOn();
        if (panel != m_panel) {
            m_panel = panel;
            SimLog("lcd: panel %s", panel ? "on" : "off (display off / asleep)");
        }
        bool backlight = !(SimGpioDirection(108) == 1 && SimGpioLevel(108) == 0);
        if (backlight != m_backlight) {
            m_backlight = backlight;
            SimLog("lcd: backlight %s", backlight ? "on" : "off");
        }
        bool watchdog = SimMcuWatchdogDeadlineMs() != 0;
        if (watchdog != m_watchdog) {
            m_watchdog = watchdog;
            SimLog("mcu: watchdog %s", watchdog ? "running" : "stopped");
        }
        for (int reg = 6; reg <= 8; ++reg) {
            int value = SimMcuRegister(reg);
            if (value != m_mcu[reg - 6]) {
                m_mcu[reg - 6] = value;
                static const char* const names[] = {"power-down code", "wake-up temperature", "wake-up voltage"};
                SimLog("mcu: %s %d", names[reg - 6], value);
            }
        }
        SimCardInfo card = SimCardState();
        if (card.mounted != m_cardMounted) {
            m_cardMounted = card.mounted;
            SimLog("card: %s", card.mounted ? "mounted on /mnt/mmc" : "unmounted");
        }
    }

    LedTracker m_leds[4];
    bool m_panel = true;
    bool m_backlight = true;
    bool m_cardMounted = false;
    bool m_watchdog = false;
    int m_mcu[3] = {0, 0, 0};  // registers 6, 7, 8
    std::atomic<bool> m_running {false};
    std::thread m_thread;
};

}  // namespace

void RegisterBoardWatch(SimRegistry& registry)
{
    registry.addService(std::make_unique<BoardWatch>());
}
