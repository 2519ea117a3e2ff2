// boardctl commands that change the world around the board. Each checks
// all of its words before it changes anything.
#include "world.h"

#include "board_power.h"
#include "board.h"
#include "registry.h"
#include "sim_log.h"
#include "sim_state.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

namespace {

using Words = std::vector<std::string>;

// Tap and drag accept 0 to 479 for x and 0 to 319 for y, which keeps every injected touch inside
// the panel.
constexpr int kLcdWidth = 480, kLcdHeight = 320;

// Plain decimal numbers only: digits, one '.' with digits on both sides
// where fractions are allowed, a leading '-' where negatives are. No signs
// otherwise, no exponents, no hexadecimal, no "inf" or "nan".
bool PlainDecimal(const std::string& text, bool negative, bool fraction)
{
    // A leading '-' is skipped only when negatives are allowed. Digits then begin at that point,
    // so a dot cannot come first: "-.5" fails and "-0.5" passes.
    size_t i = negative && !text.empty() && text[0] == '-' ? 1 : 0;
    size_t digits = 0;
    bool dot = false;
    for (size_t start = i; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9') {
            ++digits;
        } else if (text[i] == '.' && fraction && !dot && i > start && i + 1 < text.size()) {
            dot = true;
        } else {
            return false;
        }
    }
    // The count covers the digits on both sides of the dot. An empty text or a lone '-' has no
    // digits and fails, and the 18-digit cap keeps any value below 10^18.
    return digits > 0 && digits <= 18;
}

bool ParseInt(const std::string& text, long low, long high, long* value)
{
    // A '-' is admitted only when the range reaches below zero, so "button -1 press" already fails
    // here rather than at the range check.
    if (!PlainDecimal(text, low < 0, false))
        return false;
    char* end = nullptr;
    // errno is reset so that only strtol's own ERANGE on overflow rejects the text, never a value
    // left from an earlier call.
    errno = 0;
    long parsed = std::strtol(text.c_str(), &end, 10);
    // The bounds are inclusive: "button 4" passes and "button 5" fails.
    if (text.empty() || *end || errno || parsed < low || parsed > high)
        return false;
    *value = parsed;
    return true;
}

bool ParseNumber(const std::string& text, double low, double high, double* value)
{
    if (!PlainDecimal(text, low < 0, true))
        return false;
    char* end = nullptr;
    double parsed = std::strtod(text.c_str(), &end);
    // PlainDecimal has already excluded exponents, hex and "inf". The range is inclusive, so
    // "shock 16" passes and "shock 16.5" fails.
    if (text.empty() || *end || !std::isfinite(parsed) || parsed < low || parsed > high)
        return false;
    *value = parsed;
    return true;
}

// "on"/"off" -> true/false.
bool ParseSwitch(const Words& args, bool* on)
{
    // Exactly one word is required, and it must be lowercase "on" or "off".
    if (args.size() != 1 || (args[0] != "on" && args[0] != "off"))
        return false;
    *on = args[0] == "on";
    return true;
}

SimCommandResult Usage(const std::string& usage)
{
    return SimError("usage: " + usage);
}

// A world input line, with the key event the board sends alongside.
SimCommandHandler LineSwitch(const std::string& usage, int line, bool onLevel, const char* what)
{
    // The handler captures usage, line, onLevel and what by copy. `what` is a pointer, so its text
    // must outlive the command; the string literals passed below do.
    return [=](const Words& args) {
        bool on = false;
        if (!ParseSwitch(args, &on))
            return Usage(usage);
        if (SimCheckOnly())
            return SimOk();
        // onLevel maps the switch to a pin level: "acc on" drives GPIO 201 to 1, while "dc on"
        // drives GPIO 198 to 0, since 1 there means external power is absent.
        SimGpioDriveInput(line, on == onLevel ? 1 : 0);
        // The log shows the level read back from the line, not the level requested.
        SimLog("world: %s %s (GPIO %d = %d)", what, on ? "on" : "off", line, SimGpioLevel(line));
        return SimOk();
    };
}

// These are the only codes "key" accepts, matching its help text; IsBoardKey scans this list
// linearly.
const int kBoardKeys[] = {3, 4, 5, 6, 116, 183, 184, 206, 218, 227};

bool IsBoardKey(long code)
{
    for (int key : kBoardKeys)
        if (key == code)
            return true;
    return false;
}

void Drag(int x1, int y1, int x2, int y2)
{
    // Nine pressed samples run from the start point to the end point inclusive, using integer
    // division, and a release at the end point follows. For example, (0,0) to (80,0) presses at x
    // = 0, 10, …, 80.
    const int steps = 8;
    for (int i = 0; i <= steps; ++i)
        SimInjectTouch(x1 + (x2 - x1) * i / steps, y1 + (y2 - y1) * i / steps, true);
    SimInjectTouch(x2, y2, false);
}

}  // namespace

bool SimParseSize(const std::string& text, unsigned long long* bytes)
{
    // The number is split from its unit at the first character that is neither a digit nor a dot:
    // "1.5M" gives "1.5" and "M", and "8g" fails because units are case-sensitive.
    size_t unitAt = text.find_first_not_of("0123456789.");
    std::string digits = text.substr(0, unitAt);
    if (!PlainDecimal(digits, false, true))
        return false;
    double number = std::strtod(digits.c_str(), nullptr);
    std::string unit = unitAt == std::string::npos ? "" : text.substr(unitAt);
    double scale = 1;
    if (unit == "" || unit == "B")
        scale = 1;
    else if (unit == "K" || unit == "KiB")
        scale = 1024.0;
    else if (unit == "M" || unit == "MiB")
        scale = 1024.0 * 1024;
    else if (unit == "G" || unit == "GiB")
        scale = 1024.0 * 1024 * 1024;
    else if (unit == "T" || unit == "TiB")
        scale = 1024.0 * 1024 * 1024 * 1024;
    else
        return false;
    double value = number * scale;
    // The check happens in double before conversion, and the cast drops fractions of a byte: "1.5"
    // becomes 1 byte, "1.5K" becomes 1536.
    if (value > static_cast<double>(kSimMaxSize))
        return false;
    *bytes = static_cast<unsigned long long>(value);
    return true;
}

// Every handler validates all of its words first. Under SimCheckOnly() it returns SimOk before
// touching the world, so a checked script changes nothing.
void RegisterWorldCommands(SimRegistry& registry, BoardPower* power)
{
    // Each handler checks every word first; SimCheckOnly() stops it there.
    registry.addCommand("acc", "acc on|off            ignition (GPIO 201)", LineSwitch("acc on|off", 201, true, "ignition"));
    registry.addCommand("dc", "dc on|off             external power (GPIO 198, 1 = absent)",
        LineSwitch("dc on|off", 198, false, "external power"));
    // GPIO 29 is low while the cable is present. Key 227 carries the same state as a single value
    // (1 when plugged, 0 when unplugged), not as a press-release pair.
    registry.addCommand("tvout", "tvout on|off          TV cable (GPIO 29, 0 = present; key 227)", [](const Words& args) {
        bool on = false;
        if (!ParseSwitch(args, &on))
            return Usage("tvout on|off");
        if (SimCheckOnly())
            return SimOk();
        SimGpioDriveInput(29, on ? 0 : 1);
        SimInjectKey(227, on ? 1 : 0);
        SimLog("world: TV cable %s", on ? "plugged" : "unplugged");
        return SimOk();
    });
    registry.addCommand("rear", "rear on|off           rear camera video at the TW9900", [](const Words& args) {
        bool on = false;
        if (!ParseSwitch(args, &on))
            return Usage("rear on|off");
        if (SimCheckOnly())
            return SimOk();
        SimSetRearCamera(on);
        SimLog("world: rear camera %s", on ? "connected" : "without video");
        return SimOk();
    });
    registry.addCommand("button", "button N press|release  buttons 1-4 (keys 3-6)", [](const Words& args) {
        long n = 0;
        if (args.size() != 2 || !ParseInt(args[0], 1, 4, &n) || (args[1] != "press" && args[1] != "release"))
            return Usage("button 1-4 press|release");
        if (SimCheckOnly())
            return SimOk();
        // Buttons 1-4 become key codes 3-6 by adding 2: button 1 gives key 3, button 4 gives key
        // 6.
        SimInjectKey(static_cast<int>(n) + 2, args[1] == "press" ? 1 : 0);
        return SimOk();
    });
    registry.addCommand("key", "key CODE VALUE        key record on event0 (3-6 116 183 184 206 218 227)", [](const Words& args) {
        long code = 0, value = 0;
        if (args.size() != 2 || !ParseInt(args[0], 0, 1023, &code) || !ParseInt(args[1], 0, 3, &value))
            return Usage("key CODE VALUE (VALUE 0-3)");
        // A code that parses but is not a board key gets its own message listing the valid keys,
        // separate from the usage error.
        if (!IsBoardKey(code))
            return SimError("the board has no key " + args[0] + " (keys: 3-6 116 183 184 206 218 227)");
        if (SimCheckOnly())
            return SimOk();
        SimInjectKey(static_cast<int>(code), static_cast<int>(value));
        return SimOk();
    });
    registry.addCommand("tap", "tap X Y               touch at an LCD pixel", [](const Words& args) {
        long x = 0, y = 0;
        if (args.size() != 2 || !ParseInt(args[0], 0, kLcdWidth - 1, &x) || !ParseInt(args[1], 0, kLcdHeight - 1, &y))
            return Usage("tap X Y (0-479 0-319)");
        if (SimCheckOnly())
            return SimOk();
        SimInjectTouch(static_cast<int>(x), static_cast<int>(y), true);
        SimInjectTouch(static_cast<int>(x), static_cast<int>(y), false);
        return SimOk();
    });
    registry.addCommand("drag", "drag X1 Y1 X2 Y2      touch, move, release", [](const Words& args) {
        long v[4] = {};
        bool good = args.size() == 4;
        for (int i = 0; good && i < 4; ++i)
            good = ParseInt(args[i], 0, (i % 2 ? kLcdHeight : kLcdWidth) - 1, &v[i]);
        if (!good)
            return Usage("drag X1 Y1 X2 Y2 (0-479 0-319)");
        if (SimCheckOnly())
            return SimOk();
        Drag(static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3]));
        return SimOk();
    });
    registry.addCommand("shock", "shock G [x|y|z]       an impact of G g (default along x)", [](const Words& args) {
        double g = 0;
        int axis = 0;
        if (args.empty() || args.size() > 2 || !ParseNumber(args[0], -16, 16, &g))
            return Usage("shock G [x|y|z] (G -16..16)");
        if (args.size() == 2) {
            if (args[1] != "x" && args[1] != "y" && args[1] != "z")
                return Usage("shock G [x|y|z]");
            // The axis index comes from the letter: 'x' gives 0, 'y' gives 1, 'z' gives 2. Without
            // a second word the axis stays 0, which is x.
            axis = args[1][0] - 'x';
        }
        if (SimCheckOnly())
            return SimOk();
        SimMotionShock(g, axis);
        SimLog("world: shock %.2f g along %c", g, 'x' + axis);
        return SimOk();
    });
    // Drive and park share one handler that differs only in `driving`. `name` points at the
    // literal from this list, which lives for the whole program.
    for (const char* name : {"drive", "park"}) {
        bool driving = std::string(name) == "drive";
        registry.addCommand(name, driving ? "drive                 a door closes, then road vibration and bumps" : "park                  the car stands still",
            [driving, name](const Words& args) {
                if (!args.empty())
                    return Usage(name);
                if (SimCheckOnly())
                    return SimOk();
                // Pulling away from a stop starts with the driver's door
                // closing: a jolt across the car.
                if (driving && !SimMotionDriving())
                    SimMotionShock(0.4, 1);
                // The door jolt comes only on the change from parked to driving; a repeated
                // "drive" sets the state again without a second shock.
                SimMotionSetDriving(driving);
                SimLog("world: %s", driving ? "driving" : "parked");
                return SimOk();
            });
    }
    registry.addCommand("temp", "temp C                board temperature (MCU register 2)", [](const Words& args) {
        long c = 0;
        if (args.size() != 1 || !ParseInt(args[0], -40, 125, &c))
            return Usage("temp C (-40..125)");
        if (SimCheckOnly())
            return SimOk();
        // Masking stores the two's-complement byte: -40 becomes 216 (0xD8), and 125 stays 125.
        SimMcuSetRegister(2, static_cast<int>(c) & 0xFF);  // the MCU's signed byte
        SimLog("world: temperature %ld C", c);
        return SimOk();
    });
    struct Volt {
        const char* name;
        const char* usage;
        int reg;
    };
    // The battery and dcvolt commands share one handler; each lambda keeps its own copy of its
    // Volt entry.
    for (Volt volt : {Volt {"battery", "battery V             backup battery (MCU register 1)", 1},
             Volt {"dcvolt", "dcvolt V              DC input voltage (MCU register 3)", 3}}) {
        registry.addCommand(volt.name, volt.usage, [volt](const Words& args) {
            double v = 0;
            if (args.size() != 1 || !ParseNumber(args[0], 0, 25.5, &v))
                return Usage(std::string(volt.name) + " V (0-25.5)");
            if (SimCheckOnly())
                return SimOk();
            // The register holds tenths of a volt, rounded: 12.34 V gives 123, and the top of the
            // range, 25.5 V, gives 255.
            SimMcuSetRegister(volt.reg, static_cast<int>(std::lround(v * 10)));
            SimLog("world: %s %.1f V", volt.name, v);
            return SimOk();
        });
    }
    registry.addCommand("card", "card insert|remove|capacity SIZE|fill SIZE", [](const Words& args) {
        const char* usage = "card insert|remove|capacity SIZE|fill SIZE (SIZE like 8G, 100M)";
        // "insert" and "remove" are matched before any size is parsed; only "capacity" and "fill"
        // take a SIZE.
        if (args.size() == 1 && args[0] == "insert") {
            if (SimCheckOnly())
                return SimOk();
            SimCardInsert();
            SimLog("card: inserted");
            return SimOk();
        }
        if (args.size() == 1 && args[0] == "remove") {
            if (SimCheckOnly())
                return SimOk();
            SimCardRemove();
            SimLog("card: removed");
            return SimOk();
        }
        unsigned long long bytes = 0;
        if (args.size() != 2 || (args[0] != "capacity" && args[0] != "fill") || !SimParseSize(args[1], &bytes))
            return Usage(usage);
        // Capacity must lie between kSimMinCardSize and kSimMaxSize inclusive; SimParseSize
        // already refused anything above kSimMaxSize.
        if (args[0] == "capacity" && (bytes < kSimMinCardSize || bytes > kSimMaxSize))
            return SimError("a card holds 32M to 2T");
        // This check is skipped under check-only, where earlier "capacity" commands in the same
        // script have not taken effect, so comparing against the live capacity would be
        // misleading.
        if (args[0] == "fill" && !SimCheckOnly() && bytes > SimCardState().capacity)
            return SimError("the card holds only " + std::to_string(SimCardState().capacity) + " bytes");
        if (SimCheckOnly())
            return SimOk();
        if (args[0] == "capacity") {
            SimCardSetCapacity(bytes);
            SimLog("card: capacity %s", args[1].c_str());
        } else {
            SimCardFill(bytes);
            SimLog("card: filled with %s", args[1].c_str());
        }
        return SimOk();
    });
    registry.addCommand("cam", "cam unplug front|rear  camera disconnect notice (key 183 / 206)", [](const Words& args) {
        if (args.size() != 2 || args[0] != "unplug" || (args[1] != "front" && args[1] != "rear"))
            return Usage("cam unplug front|rear");
        if (SimCheckOnly())
            return SimOk();
        // The front camera uses key 183 and the rear uses 206. Each notice is a press followed at
        // once by a release, unlike tvout's single value.
        int code = args[1] == "front" ? 183 : 206;
        SimInjectKey(code, 1);
        SimInjectKey(code, 0);
        SimLog("world: %s camera unplugged", args[1].c_str());
        return SimOk();
    });
    registry.addCommand("power", "power on|off|reset     the board's power", [power](const Words& args) {
        if (args.size() != 1 || (args[0] != "on" && args[0] != "off" && args[0] != "reset"))
            return Usage("power on|off|reset");
        // A missing power control is reported even under check-only, because this test comes
        // before the check-only return.
        if (!power)
            return SimError("no power control in this simulator");
        if (SimCheckOnly())
            return SimOk();
        if (args[0] == "on")
            power->powerOn("power switched on");
        else if (args[0] == "off")
            power->powerOff("power cut", true);
        else
            power->reset("reset", true);
        return SimOk();
    });
    registry.addCommand("expect", "expect KEY VALUE      succeeds when the state's KEY is VALUE", [power](const Words& args) {
        if (args.size() != 2)
            return Usage("expect KEY VALUE (keys as \"state\" prints them)");
        // Under check-only the state is not read, so an unknown KEY only fails on a real run.
        if (SimCheckOnly())
            return SimOk();
        auto state = SimBoardState(power);
        auto found = state.find(args[0]);
        if (found == state.end())
            return SimError("no state '" + args[0] + "'");
        if (found->second != args[1])
            return SimError(args[0] + " is " + found->second + ", not " + args[1]);
        return SimOk();
    });
    registry.addCommand("state", "state                 lines, LEDs, MCU, panel, card, programs", [power](const Words& args) {
        if (!args.empty())
            return Usage("state");
        if (SimCheckOnly())
            return SimOk();
        return SimOk(SimBoardStateText(power));
    });
    // All nineteen commands registered above are marked checkable here.
    for (const char* name : {"acc", "dc", "tvout", "rear", "button", "key", "tap", "drag", "shock", "drive", "park", "temp",
             "battery", "dcvolt", "card", "cam", "power", "state", "expect"})
        registry.markCheckable(name);
}
