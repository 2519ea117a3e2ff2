// What ties the screens to the device threads: the power-down popup that
// the watch thread shows, and the buffers that travel with user events.
//
// Thread contract: BbuiWireScreens runs on the main thread before the
// device threads start.
#pragma once

void BbuiWireScreens();
