// Trace of the device services' calls: each call the core makes on a
// device service (an LED pattern, a report to the UI, a log line, an MCU
// command, a GPIO line) writes one trace line "device <call> -> <result>"
// at detail level (shown when "/etc/zvtrace.level" says 3), so such a run
// shows what the recorder asked of its devices. Tests may install
// an observer that sees every call and may answer another result (to make
// a service fail).
// Thread contract: any thread; the observer is set before the services
// are used and must be safe from any thread.
#pragma once

typedef long (*DvrDeviceObserver)(const char* name, const char* arguments, long result);

void DvrDeviceSetObserver(DvrDeviceObserver observer);
// Traces the call and returns `result`, or the observer's answer.
long DvrDeviceNote(const char* name, long result, const char* argumentFormat = nullptr, ...)
    __attribute__((format(printf, 3, 4)));
