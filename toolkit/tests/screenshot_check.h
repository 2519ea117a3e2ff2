// Exact comparison of the screen with a reference PNG and the object tree
// with its dump; see screenshot_test.cpp for how references are renewed.
#pragma once

#include <string>

// "" when the screen and the tree match tests/reference/<name>.png and
// <name>.txt (or when RVX_UPDATE_REFERENCES=1 wrote them anew); otherwise
// what differs. A differing screen is written to <name>_err.png.
std::string CheckScreenshot(const std::string& name);
