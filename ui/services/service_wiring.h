// The program's wiring of the device threads: which devices, toolkit,
// channel, clock and records the touch, keypad and watch services use, and
// the recorder and player controls that the screens register once they
// exist. `main` fills it before TouchInit, KeypadInit and WatchInit; tests
// fill one of their own.
//
// Thread contract: the plain members are set once before any thread starts;
// the two controls are atomic, because the live view and the player screen
// are created after the watch thread runs.
#pragma once

#include "bb_setup_records.h"
#include "service_ports.h"
#include "ui_timer.h"

#include <atomic>

class TouchService;

struct ServicePorts {
    ServiceDevices* devices = nullptr;
    UiPort* ui = nullptr;
    UiEventChannel* channel = nullptr;
    UiClock* clock = &UiProgramClock();
    BbSetupRecord* setup = nullptr;
    BbAppRecord* app = nullptr;
    TouchService* touch = nullptr;
    std::atomic<RecorderControl*> recorder {nullptr};
    std::atomic<PlayerControl*> player {nullptr};

    RecorderControl& Recorder()
    {
        RecorderControl* control = recorder.load();
        return control ? *control : NoRecorderControl();
    }
    PlayerControl& Player()
    {
        PlayerControl* control = player.load();
        return control ? *control : NoPlayerControl();
    }
};

// The program's own wiring, used by the Init/Exit functions of the services.
ServicePorts& UiServicePorts();
// The live view and the player screen register their controls here.
void UiSetRecorderControl(RecorderControl* control);
void UiSetPlayerControl(PlayerControl* control);
