// A recording engine for tests of the recorder's core: each call notes
// itself in the stand-in call log ("ZVDVR_Record", "ZVDVR_Stop 0") and
// returns the result set with standin::SetResult (success by default).
// FakeEngine installs it for its lifetime.
#pragma once

#include "dvr.h"

namespace zvtest {

class FakeEngine {
public:
    FakeEngine();
    ~FakeEngine();
    FakeEngine(const FakeEngine&) = delete;
    FakeEngine& operator=(const FakeEngine&) = delete;

    // The callback record of the last ZVDVR_Create.
    static const ZVDVR_CALLBACK& Callbacks();

private:
    const DvrEngineCalls* m_previous;
};

}  // namespace zvtest
