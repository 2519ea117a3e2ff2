// Logs what one would see on the board: the four LEDs (steady or
// blinking), the backlight and the LCD panel, the card slot.
//
// Thread contract: one watcher thread owns all of its fields.
#include "world.h"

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
    struct Led {
        int level = 1;
        long long lastChangeMs = 0;
        int toggles = 0;          // changes within the last second or so
        bool blinking = false;
        bool reported = true;
    };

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
        for (int i = 0; i < 4; ++i)
            lookAtLed(i, now);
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
        SimCardInfo card = SimCardState();
        if (card.mounted != m_cardMounted) {
            m_cardMounted = card.mounted;
            SimLog("card: %s", card.mounted ? "mounted on /mnt/mmc" : "unmounted");
        }
    }

    // A LED that changes again within 1.5 s is reported once as blinking;
    // it is reported steady when it has kept its level for 1.5 s.
    void lookAtLed(int i, long long now)
    {
        Led& led = m_leds[i];
        int level = SimGpioLevel(kLeds[i]);
        if (level != led.level) {
            bool quick = now - led.lastChangeMs < 1500;
            led.level = level;
            led.lastChangeMs = now;
            if (quick && !led.blinking) {
                led.blinking = true;
                SimLog("led: LED%d blinking", i);
            }
            led.reported = led.blinking;
            if (!led.blinking) {
                SimLog("led: LED%d %s", i, level == 0 ? "on" : "off");
                led.reported = true;
            }
            return;
        }
        if (led.blinking && now - led.lastChangeMs >= 1500) {
            led.blinking = false;
            SimLog("led: LED%d %s", i, level == 0 ? "on" : "off");
        }
    }

    Led m_leds[4];
    bool m_panel = true;
    bool m_backlight = true;
    bool m_cardMounted = false;
    std::atomic<bool> m_running {false};
    std::thread m_thread;
};

}  // namespace

void RegisterBoardWatch(SimRegistry& registry)
{
    registry.addService(std::make_unique<BoardWatch>());
}
