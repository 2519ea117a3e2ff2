// The board's state as text: what "boardctl state" prints and what
// scenario expectations compare against.
#include "world.h"

#include "board.h"
#include "board_power.h"
#include "sim_state.h"

#include <cstdio>
#include <ctime>

namespace {

// Entry i is the line behind "led.i"; a level of 0 there means lit.
const int kLeds[4] = {19, 20, 21, 40};
// Indexed by SimGpsModeNow() & 3, so this order must match the mode enum, the same order the gps
// command casts from.
const char* const kGpsModes[] = {"fix", "2d", "nofix", "silent"};

}  // namespace

// A std::map keeps the keys sorted as strings, so the text form comes out in key order, "gpio.10"
// before "gpio.2".
std::map<std::string, std::string> SimBoardState(BoardPower* power)
{
    std::map<std::string, std::string> state;
    state["power"] = SimPowerOn() ? "on" : "off";
    state["boot"] = std::to_string(SimBootCount());
    for (int line = 0; line < 207; ++line) {
        int direction = SimGpioDirection(line);
        // Lines with a negative direction are left out, except the three named here, which are
        // shown whatever their direction.
        if (direction >= 0 || line == 29 || line == 198 || line == 201)
            state["gpio." + std::to_string(line)] = std::to_string(SimGpioLevel(line));
    }
    for (int led = 0; led < 4; ++led)
        state["led." + std::to_string(led)] = SimGpioLevel(kLeds[led]) == 0 ? "on" : "off";
    state["backlight"] = !SimPowerOn() || (SimGpioDirection(108) == 1 && SimGpioLevel(108) == 0) ? "off" : "on";
    for (int reg = 0; reg < 9; ++reg)
        state["mcu." + std::to_string(reg)] = std::to_string(SimMcuRegister(reg));
    long long deadline = SimMcuWatchdogDeadlineMs();
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    long long nowMs = now.tv_sec * 1000LL + now.tv_nsec / 1000000;
    // Whole seconds left, truncated toward zero: 2500 ms ahead gives "2s", 1500 ms past gives
    // "-1s"; a zero deadline gives "off".
    state["watchdog"] = deadline ? std::to_string((deadline - nowMs) / 1000) + "s" : "off";
    // Without power the panel shows nothing, whatever its controller last held.
    bool powered = SimPowerOn();
    state["lcd"] = powered && SimLcdPanelOn() ? "on" : "off";
    state["lcd.display"] = powered && SimLcdDisplayOn() ? "on" : "off";
    state["lcd.sleep"] = SimLcdSleeping() ? "1" : "0";
    SimCardInfo card = SimCardState();
    state["card.present"] = card.present ? "1" : "0";
    // A card pulled while mounted stays in the mount table until unmounted,
    // but nothing is mounted from it any more.
    state["card.mounted"] = card.mounted && card.present ? "1" : "0";
    state["card.capacity"] = std::to_string(card.capacity);
    state["card.fill"] = std::to_string(card.fill);
    state["card.used"] = std::to_string(SimCardUsedBytes());
    state["rear"] = SimRearCamera() ? "on" : "off";
    state["motion"] = SimMotionDriving() ? "driving" : "parked";
    state["gps"] = kGpsModes[SimGpsModeNow() & 3];
    time_t clock = board_time();
    std::tm local {};
    localtime_r(&clock, &local);
    char text[32];
    // The underscore keeps the value free of spaces, so the "key value" line holds a single space.
    std::strftime(text, sizeof text, "%Y-%m-%d_%H:%M:%S", &local);
    state["clock"] = text;
    if (power) {
        std::string list;
        for (const auto& program : power->runningPrograms())
            list += (list.empty() ? "" : ",") + program.substr(program.find(' ') + 1);
        state["programs"] = list.empty() ? "none" : list;
    }
    return state;
}

std::string SimBoardStateText(BoardPower* power)
{
    std::string text;
    for (const auto& [key, value] : SimBoardState(power))
        text += key + " " + value + "\n";
    return text;
}
