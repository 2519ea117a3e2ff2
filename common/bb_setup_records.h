// The settings record and the shared status record that bbui and zvdvr map
// at the same time (g_pBbSetupInst, g_pBbAppInst). Fields sit at fixed byte
// offsets; bytes not named here belong to the settings store and are kept.
#pragma once

#include "le_field.h"

#include <cstddef>

enum {
    BB_SETUP_RECORD_SIZE = 512,
    BB_APP_RECORD_SIZE = 256,
};

// Settings record: user and factory settings, kept across power cycles.
struct BbSetupRecord {
    unsigned char storeOwned0[58];
    char versionText[20];          // 58: logged as "V%s" at power-on
    Le32 frontResolution;          // 78: 0 640x480, 1 1280x720, 2 1920x1080
    Le32 frontBitRate;             // 82: 0 8 Mbit/s, 1 10, 2 12
    Le32 frontRotate;              // 86
    Le32 frontMirror;              // 90
    Le32 rearRotate;               // 94
    Le32 rearMirror;               // 98
    Le32 voiceRecording;           // 102: 1 microphone recorded
    Le32 speakerVolume;            // 106: 0..5, volume = level x 20 %
    Le32 eventBeep;                // 110
    Le32 repeatMode;               // 114: 0..2
    Le32 timeZone;                 // 118: hours added to GPS UTC
    Le32 drivingSensitivity;       // 122: 1..10, other: custom thresholds
    Le32 drivingThresholdX;        // 126
    Le32 drivingThresholdY;        // 130
    Le32 drivingThresholdZ;        // 134
    Le32 parkingAutoEnter;         // 138
    Le32 parkingTime;              // 142: minutes, 5/10/15/20
    unsigned char storeOwned146[4];
    Le32 parkingSensitivity;       // 150: 1..3, other: custom thresholds
    Le32 parkingThresholdX;        // 154
    Le32 parkingThresholdY;        // 158
    Le32 parkingThresholdZ;        // 162
    Le32 parkingMotion;            // 166
    Le32 motionSensitivity;        // 170: 0..2
    unsigned char storeOwned174[8];
    Le32 batterySystem;            // 182: 0 12 V, 1 24 V
    Le32 voltCalibration;          // 186: 0.1 V offset
    Le32 voltGuard;                // 190
    Le32 voltCutOff;               // 194: 0.1 V
    Le32 voltWakeUp;               // 198: 0.1 V
    unsigned char storeOwned202[8];
    Le32 tempGuard;                // 210
    Le32 tempCutOff;               // 214: degrees C
    Le32 tempWakeUp;               // 218: degrees C
    Le32 lcdSleepGuard;            // 222
    Le32 lcdSleepOnTemp;           // 226
    Le32 lcdSleepOffTemp;          // 230
    Le32 lcdOffTime;               // 234: seconds, 30/60/180/300
    Le32 securityLed;              // 238
    Le32 ledOption1;               // 242: blink ms per phase
    Le32 parkingLed;               // 246
    Le32 ledOption2;               // 250: 1 LED 2, 2 LED 3, other both
    Le32 formatReminder;           // 254
    Le32 formatReminderDays;       // 258
    Le32 lastDay;                  // 262
    Le32 afterLastDay;             // 266: cleared with lastDay and dayCount
    Le32 dayCount;                 // 270
    Le32 parkingReport;            // 274
    Le32 language;                 // 278: 0 kor 1 eng 2 rus 3 chn 4 esp 5 jpn
    unsigned char storeOwned282[BB_SETUP_RECORD_SIZE - 282];
};

// Shared status record: live values between the two programs.
struct BbAppRecord {
    char productText[58];          // 0
    char swVersionText[10];        // 58
    char hwVersionText[18];        // 68
    Le32 audioMode;                // 86: 3 16000 Hz, other 22050 Hz
    Le32 dcDetect;                 // 90: 1 external power lost
    Le32 accInput;                 // 94
    Le32 rearCamera;               // 98
    Le32 tvoutInput;               // 102
    Le32 sdMounted;                // 106
    unsigned char storeOwned110[4];
    Le64 storageReserveDelta;      // 114: bytes off the storage reserve
    Le32 gpsExist;                 // 122
    Le32 gpsFix;                   // 126
    Le32 dvrMode;                  // 130: 0 ready, 1 recording, 2 parking
    Le32 osdStatus;                // 134
    Le32 parkEntryCause;           // 138
    Le32 parkStartTime;            // 142
    Le32 parkEndTime;              // 146
    Le32 parkEventCount;           // 150
    Le32 parkMotionCount;          // 154
    Le32 mcuVersion;               // 158
    Le32 batteryVoltage;           // 162: 0.1 V
    Le32 temperature;              // 166: degrees C
    Le32 dcVoltage;                // 170: 0.1 V, calibrated
    Le32 charging;                 // 174
    Le32 lcdSleep;                 // 178
    Le32 engineStopReported;       // 182
    Le32 silentRestart;            // 186
    Le32 debugDisplay;             // 190
    unsigned char storeOwned194[BB_APP_RECORD_SIZE - 194];
};

static_assert(sizeof(BbSetupRecord) == BB_SETUP_RECORD_SIZE, "settings record size");
static_assert(sizeof(BbAppRecord) == BB_APP_RECORD_SIZE, "status record size");
static_assert(alignof(BbSetupRecord) == 1 && alignof(BbAppRecord) == 1, "records are packed");

#define BB_CHECK_OFFSET(record, field, offset) \
    static_assert(offsetof(record, field) == (offset), #field " at " #offset)
BB_CHECK_OFFSET(BbSetupRecord, versionText, 58);
BB_CHECK_OFFSET(BbSetupRecord, frontResolution, 78);
BB_CHECK_OFFSET(BbSetupRecord, voiceRecording, 102);
BB_CHECK_OFFSET(BbSetupRecord, drivingSensitivity, 122);
BB_CHECK_OFFSET(BbSetupRecord, parkingTime, 142);
BB_CHECK_OFFSET(BbSetupRecord, parkingSensitivity, 150);
BB_CHECK_OFFSET(BbSetupRecord, motionSensitivity, 170);
BB_CHECK_OFFSET(BbSetupRecord, batterySystem, 182);
BB_CHECK_OFFSET(BbSetupRecord, voltWakeUp, 198);
BB_CHECK_OFFSET(BbSetupRecord, tempGuard, 210);
BB_CHECK_OFFSET(BbSetupRecord, lcdOffTime, 234);
BB_CHECK_OFFSET(BbSetupRecord, formatReminderDays, 258);
BB_CHECK_OFFSET(BbSetupRecord, lastDay, 262);
BB_CHECK_OFFSET(BbSetupRecord, dayCount, 270);
BB_CHECK_OFFSET(BbSetupRecord, language, 278);
BB_CHECK_OFFSET(BbAppRecord, swVersionText, 58);
BB_CHECK_OFFSET(BbAppRecord, hwVersionText, 68);
BB_CHECK_OFFSET(BbAppRecord, audioMode, 86);
BB_CHECK_OFFSET(BbAppRecord, sdMounted, 106);
BB_CHECK_OFFSET(BbAppRecord, storageReserveDelta, 114);
BB_CHECK_OFFSET(BbAppRecord, gpsExist, 122);
BB_CHECK_OFFSET(BbAppRecord, dvrMode, 130);
BB_CHECK_OFFSET(BbAppRecord, mcuVersion, 158);
BB_CHECK_OFFSET(BbAppRecord, dcVoltage, 170);
BB_CHECK_OFFSET(BbAppRecord, debugDisplay, 190);
#undef BB_CHECK_OFFSET

// Copies a text into a fixed-size text field, cut to fit and always ended.
template <std::size_t N>
void BbSetText(char (&field)[N], const char* text)
{
    std::size_t i = 0;
    for (; text && text[i] && i + 1 < N; ++i)
        field[i] = text[i];
    for (; i < N; ++i)
        field[i] = '\0';
}
