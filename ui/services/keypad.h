// The keypad service: a thread that reads "/dev/input/event0", on which the
// board reports a camera coming loose and the TV cable as key records, and
// restarts the recorder or tells it about the TV output.
//
// Thread contract: the keypad thread owns its device; it reaches the
// recorder only through the live view's control, which serialises itself,
// and writes the shared status record's camera fields without a lock.
#pragma once

#include "input_record.h"

#include <pthread.h>

#include <atomic>

struct ServicePorts;

class KeypadService {
public:
    explicit KeypadService(ServicePorts& ports) : m_ports(ports) {}
    ~KeypadService() { Stop(); }

    int Start(const char* device = "/dev/input/event0");
    void Stop();
    // The records of one read (whole records only), for the thread and tests.
    void Process(const InputRecord* records, int count);

private:
    void Run();

    ServicePorts& m_ports;
    int m_fd = -1;
    std::atomic<bool> m_run {false};
    pthread_t m_thread {};
    bool m_threadStarted = false;
};

// The program's keypad service over UiServicePorts().
int KeypadInit();
int KeypadExit();
