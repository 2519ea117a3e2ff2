// The simulated board's live state, shared by all processes of one board
// (the simulator, bbui, zvdvr, the outside programs) through one
// shared-memory file under the board root. Device models read and write it;
// the simulator's world model drives the inputs.
#pragma once

#include <cstdint>
#include <string>

// GPIO lines 0..206. Inputs driven by the simulator: 198 DC detect,
// 201 ACC, 29 TV-out (0 = cable present). LEDs 19, 20, 21, 40 (lit at 0);
// 108 LCD backlight.
int SimGpioLevel(int line);                 // -1 for a bad line
void SimGpioDriveInput(int line, int level);

// LCD panel on "/dev/spidev1.0": display on and not asleep.
bool SimLcdPanelOn();

// Board power: true while the board is switched on.
bool SimPowerOn();

// Injects a key record on "/dev/input/event0" (codes 3-6, 116, 183, 184,
// 206, 218, 227; value 1 press, 0 release).
void SimInjectKey(int code, int value);
// Injects a touch on "/dev/input/event1" at LCD pixel (x, y), converted to
// raw TSC2007 units through the panel's inverse calibration; pressed false
// sends the release.
void SimInjectTouch(int x, int y, bool pressed);

// ---------------------------------------------------------------------
// The rest of the board's shared state, used by the simulator (boardsim,
// boardctl commands), the device models and tests.

// Board power and the requests that switch it.
enum SimPowerRequest {
    SimPowerNone = 0,
    SimPowerReboot = 1,     // "reboot" run on the board
    SimPowerHalt = 2,       // "halt" run on the board
    SimPowerMcuReset = 3,   // MCU CPU reset command, or watchdog expiry
    SimPowerMcuOff = 4,     // MCU power-down command
    SimPowerMcuOffHalt = 5, // MCU power-down command, then "halt" or "reboot"
};
void SimSetPower(bool on);
// Records a request; the simulator acts on it (restart or switch off).
void SimRequestPower(SimPowerRequest request);
// Takes (and clears) the pending request.
SimPowerRequest SimTakePowerRequest();
// Counts the board's start-ups (the simulator raises it at each boot).
int SimBootCount();
void SimCountBoot();

// Which GPIO lines are outputs driven by the board's programs (1), inputs
// (0) or never set up (-1).
int SimGpioDirection(int line);

// MCU registers 0..8 as the board's programs read them back. Registers 0-3
// (version, backup battery, temperature, DC voltage) are set by the world.
int SimMcuRegister(int reg);
void SimMcuSetRegister(int reg, int value);
// Makes the MCU lose the next `count` command frames (-1: every frame
// until called again with 0), to exercise the read-back retries.
void SimMcuDropCommands(int count);
// Milliseconds of CLOCK_MONOTONIC at which the MCU watchdog runs out;
// 0 while the watchdog is not running.
long long SimMcuWatchdogDeadlineMs();
void SimMcuStopWatchdog();

// Holds the simulated devices' clock (the accelerometer's samples and
// shocks, the watchdog, restarts) at `ms` in this process; a test steps it
// by setting it again. 0 gives the host's monotonic clock back.
void SimSetTestClockMs(long long ms);

// The board's clock offset from the host clock, in microseconds.
long long SimClockOffsetUs();
void SimSetClockOffsetUs(long long offset);
// The board's uptime (board_uptime_ms) offset from the host's monotonic
// clock, in milliseconds; kept across the board's restarts.
long long SimUptimeOffsetMs();
void SimSetUptimeOffsetMs(long long offset);

// LCD panel controller state (commands on "/dev/spidev1.0").
bool SimLcdDisplayOn();
bool SimLcdSleeping();

// The board configuration (".sim/board.conf" under the board root, loaded
// by the simulator at power-on; tests set it directly).
enum SimAccelChip { SimAccelNone = 0, SimAccelBma250 = 1, SimAccelBma250F9 = 2, SimAccelBma150 = 3 };
void SimSetAccelChip(SimAccelChip chip);
SimAccelChip SimAccelChipFitted();
void SimSetWatchdogEnabled(bool on);
bool SimWatchdogEnabled();
// The rear camera behind the TW9900 ("/proc/tw9900_cif1" reads "68" with
// video, "E8" without).
void SimSetRearCamera(bool present);
bool SimRearCamera();

// Accelerometer world model: driving adds road vibration, parked is still;
// a shock of `g` along axis 0 (x), 1 (y) or 2 (z) lasts 150 ms.
void SimMotionSetDriving(bool driving);
bool SimMotionDriving();
void SimMotionShock(double g, int axis);
// The acceleration (in g) the model gives on `axis` at CLOCK_MONOTONIC
// time `ms`; what the chip samples.
double SimMotionSample(int axis, long long ms);

// GPS receiver: the simulator feeds the pty whose slave path is stored here.
enum SimGpsMode { SimGpsFix = 0, SimGps2D = 1, SimGpsNoFix = 2, SimGpsSilent = 3 };
void SimGpsSetMode(SimGpsMode mode);
SimGpsMode SimGpsModeNow();
void SimGpsSetPtyPath(const std::string& slavePath);
std::string SimGpsPtyPath();

// SD card in the slot. Its contents live in ".sim/card" under the board
// root; "/mnt/mmc" shows them while the card is mounted.
struct SimCardInfo {
    bool present = false;
    bool mounted = false;
    unsigned long long capacity = 0;  // bytes
    unsigned long long fill = 0;      // bytes taken by "card fill"
};
SimCardInfo SimCardState();
// Insert and remove change the card device nodes; a removed card that is
// still mounted stays in the mount table until unmounted, as on a board.
void SimCardInsert();
void SimCardRemove();
void SimCardSetCapacity(unsigned long long bytes);
// Takes `bytes` of the card as if files filled them (0 frees it again).
void SimCardFill(unsigned long long bytes);
// Bytes used on the card: clusters of its files and folders plus the fill.
unsigned long long SimCardUsedBytes();

// Last touch injected: whether the pen is down.
bool SimTouchDown();
// The panel's raw TSC2007 units for LCD pixel (x, y) (the inverse of the
// calibration the product computes).
void SimTouchRaw(int x, int y, int* rawX, int* rawY);

// The external USB camera with the vendor extension unit: absent unless
// configured with its two video devices (stream, preview), which then
// exist under "/dev". After a firmware download it restarts for
// kSimUvcRestartMs, during which its devices cannot be opened.
constexpr int kSimUvcRestartMs = 3000;
void SimUvcConfigure(bool present, const std::string& streamDevice = "/dev/video1",
    const std::string& previewDevice = "/dev/video9");
bool SimUvcHasDevice(const std::string& path);
unsigned SimUvcFirmwareVersion();
void SimUvcSetFirmwareVersion(unsigned version);
// Complete downloads with a good CRC since the board state was made.
int SimUvcDownloads();
