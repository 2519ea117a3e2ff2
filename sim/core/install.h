// What the simulated board carries: its folders, the programs built so far
// (linked into the build tree), files other parts of the build lay out
// for the board, and the board configuration.
#pragma once

#include <string>

// Creates the board's folders under the current board root and links the
// programs found in `buildDir` into "/usr/bin". Files under
// "<buildDir>/board-files/" are linked at the same place under the root
// (".../board-files/usr/res/x.xml" -> "/usr/res/x.xml"). A new board (no
// ".sim/board.conf" yet) leaves the factory with its touch calibration and
// settings stored.
void SimInstallBoard(const std::string& buildDir);

// Reads ".sim/board.conf" (written with its defaults when missing) into
// the board state: accelerometer, watchdog, card_capacity, rear_camera,
// uvc_camera. Returns false with `error` for a bad line.
bool SimLoadBoardConfig(std::string* error);
