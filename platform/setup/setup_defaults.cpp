// Factory settings of the camera; README.md lists them in one table.
#include "setup_defaults.h"

#include <cstring>

// Zeroes the whole record first, so every field not set below is 0, including text and reserved
// bytes; SetupLoad falls back to this when storage holds nothing valid, and the tests use
// speakerVolume 3 as the sign that defaults were filled.
void SetupFillDefaults(BbSetupRecord* s)
{
    std::memset(s, 0, sizeof *s);
    BbSetText(s->versionText, "1.0.0");
    s->frontResolution = 2;       // 1920 x 1080
    s->frontBitRate = 1;          // 10 Mbit/s
    s->voiceRecording = 1;
    s->speakerVolume = 3;
    s->eventBeep = 1;
    s->timeZone = 0;
    s->drivingSensitivity = 5;
    s->drivingThresholdX = 80;
    s->drivingThresholdY = 80;
    s->drivingThresholdZ = 80;
    s->parkingAutoEnter = 1;
    s->parkingTime = 5;
    s->parkingSensitivity = 2;
    s->parkingThresholdX = 26;
    s->parkingThresholdY = 26;
    s->parkingThresholdZ = 26;
    s->parkingMotion = 1;
    s->motionSensitivity = 1;
    s->batterySystem = 0;         // 12 V vehicle
    s->voltCalibration = 0;
    s->voltGuard = 1;
    s->voltCutOff = 118;
    s->voltWakeUp = 123;
    s->tempGuard = 1;
    s->tempCutOff = 85;
    s->tempWakeUp = 40;
    s->lcdSleepGuard = 1;
    s->lcdSleepOnTemp = 80;
    s->lcdSleepOffTemp = 70;
    s->lcdOffTime = 60;
    s->securityLed = 1;
    s->ledOption1 = 500;
    s->parkingLed = 1;
    s->ledOption2 = 0;            // both LEDs
    s->formatReminder = 1;
    s->formatReminderDays = 15;
    s->parkingReport = 1;
    s->language = 1;              // English
}

// Fills the shared status record the same way, zeroed first, but mcuVersion, batteryVoltage,
// temperature and dcVoltage start at -1, which keeps them apart from a measured 0.
void SetupFillStatusDefaults(BbAppRecord* a)
{
    std::memset(a, 0, sizeof *a);
    BbSetText(a->productText, "Zelvra DVR ZV-2CH");
    BbSetText(a->swVersionText, "1.0.0");
    BbSetText(a->hwVersionText, "ZV-BB-2CH rev.A");
    a->audioMode = 0;             // 22050 Hz
    a->parkEntryCause = 1;
    a->mcuVersion = -1;
    a->batteryVoltage = -1;
    a->temperature = -1;
    a->dcVoltage = -1;
}
