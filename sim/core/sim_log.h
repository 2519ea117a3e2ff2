// The simulator's readable log of what happens on the board: power,
// resets, LEDs, the card, commands. Lines go to standard output and to
// ".sim/board.log" under the board root.
//
// Thread contract: any thread; one mutex serialises the lines.
#pragma once

#include <string>

// Starts the log's clock and opens the log file of the current board root.
void SimLogOpen();
void SimLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Lines also go to this function when set (tests read the log this way).
void SimLogCapture(void (*sink)(const std::string& line));
