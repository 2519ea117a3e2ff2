// What ties the screens to the device threads: the power-down popup that
// the watch thread shows, the buffers that travel with user events, and the
// services as the screens call them where a service's own form differs.
//
// Thread contract: BbuiWireScreens runs on the main thread before the
// device threads start.
#pragma once

void BbuiWireScreens();
