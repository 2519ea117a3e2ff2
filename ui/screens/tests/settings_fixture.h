// The settings screens' tests: the screens fixture with what the settings
// store holds on the board's storage, a power cycle of the store, and taps
// at points of a screen.
#pragma once

#include "screens_fixture.h"

#include "bb_setup_records.h"

class SettingsTest : public ScreensTest {
protected:
    void SetUp() override;
    // The settings record as stored in "/mnt/userdata/setup.dat" right now.
    BbSetupRecord Stored() const;
    // The store detached and its shared records dropped, as at a power cut,
    // then attached and loaded again.
    void PowerCycle();
    // A tap at a point given relative to `screen`, handled at once.
    void TapAt(RVXObj& screen, int x, int y);
    // A tap at the centre of a 49 x 49 arrow (or any box) at (x, y) of `screen`.
    void TapBox(RVXObj& screen, int x, int y, int w = 49, int h = 49) { TapAt(screen, x + w / 2, y + h / 2); }
};
