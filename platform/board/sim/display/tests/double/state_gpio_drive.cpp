// Stand-in for one function of the sim backend's board state, linked after
// zv_board so that it is used only where the backend does not provide it
// (one function per file, so each is taken on its own).
#include "sim_state.h"

void SimGpioDriveInput(int, int) {}
