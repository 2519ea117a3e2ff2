/*
 * Registers itself as the recorder control while it lives; CtrlDvr logs each command, setting pid
 * 4242 on 0 and clearing it on 2.
 */
#include "fake_recorder.h"

#include "service_wiring.h"

FakeRecorder::FakeRecorder() { UiSetRecorderControl(this); }

FakeRecorder::~FakeRecorder() { UiSetRecorderControl(nullptr); }

int FakeRecorder::CtrlDvr(int status, void*)
{
    calls += "CtrlDvr(" + std::to_string(status) + ") ";
    if (status == 0)
        pid = 4242;
    else if (status == 2)
        pid = 0;
    return 1;
}
