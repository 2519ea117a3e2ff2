// The simulated world around the board: what boardctl can change (power
// inputs, buttons, touches, motion, GPS, MCU readings, the card, cameras)
// and what "state" shows.
#pragma once

#include "sim_registry.h"

#include <map>
#include <string>

class BoardPower;

// Adds the world's commands; `power` answers "power" and the program list.
void RegisterWorldCommands(SimRegistry& registry, BoardPower* power);
// Adds the GPS receiver (a pty fed at 1 Hz) and its "gps" command.
void RegisterGpsReceiver(SimRegistry& registry);
// Adds the watcher that logs LEDs, backlight, panel and card changes.
void RegisterBoardWatch(SimRegistry& registry);

// Every line level that is set up, LEDs, MCU registers, panel, card,
// world inputs: "key value" per line.
std::map<std::string, std::string> SimBoardState(BoardPower* power);
std::string SimBoardStateText(BoardPower* power);

// "8G", "100M", "512K", "4096" -> bytes; false for anything else.
// Sizes of the world: at most 2 TiB (the largest SD card); a card holds
// at least 32 MiB.
constexpr unsigned long long kSimMaxSize = 2ull << 40;
constexpr unsigned long long kSimMinCardSize = 32ull << 20;
bool SimParseSize(const std::string& text, unsigned long long* bytes);
