// What the simulated board carries: its folders, copies of the programs
// built so far, files other parts of the build lay out
// for the board, and the board configuration.
#pragma once

#include <string>

// Creates the board's folders under the current board root and copies the
// programs found in `buildDir` into "/usr/bin". Files under
// "<buildDir>/board-files/" are copied to the same place under the root
// (".../board-files/usr/res/x.xml" -> "/usr/res/x.xml"). The board's files
// never share storage with the build tree: a file the board changes (an
// upgrade) stays the board's own. A new board (no ".sim/board.conf" yet)
// leaves the factory with its touch calibration and settings stored.
void SimInstallBoard(const std::string& buildDir);

// Reads ".sim/board.conf" (written with its defaults when missing) into
// the board state: accelerometer, watchdog, card_capacity, rear_camera,
// uvc_camera. Returns false with `error` for a bad line.
bool SimLoadBoardConfig(std::string* error);
