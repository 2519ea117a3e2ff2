// The private state block of RVXObj.
#pragma once

#include <string>

class RVXFont;

struct RVXObjPriv {
    bool destroying = false;
    std::string name;
    bool visible = false;
    bool hidden = false;
    bool dirtyUpdate = true;  // raise and map the window when next shown
    RVXFont* font = nullptr;
    bool modalQuit = false;
    int modalStatus = 0;
    bool mouseLeaveGuard = false;
    bool mouseInside = false;
    int textWidth = -1, textHeight = -1, textBase = -1;
    unsigned char* userData = nullptr;
    int userDataSize = 0;
};
