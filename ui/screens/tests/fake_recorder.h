// A recorder control for the screen tests: what the live view registers
// in the program, noting every command.
#pragma once

#include "service_ports.h"

#include <string>

class FakeRecorder : public RecorderControl {
public:
    // Registered as the program's recorder control for its lifetime.
    FakeRecorder();
    ~FakeRecorder() override;

    int Pid() override { return pid; }
    int Status() override { return pid > 0 ? 0 : 2; }
    int Channels() override { return 1; }
    // Command 0 starts it (a pid), 2 ends it (no pid).
    int CtrlDvr(int status, void* arg) override;
    void RestartDvr() override { calls += "RestartDvr "; }

    int pid = 0;
    std::string calls;
};
