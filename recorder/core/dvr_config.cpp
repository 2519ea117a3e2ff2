// Reading the configuration file: a header line, comments, and key=value
// lines matched against one table of keys, each with its log line.
#include "dvr_config.h"

#include "board_root.h"
#include "dvr_main.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Holds the recorder's settings in one global record and fills it in two ways. DvrCfgSetDefaults
// writes built-in values and runs once during static initialisation. parse_cfg then lays values
// from a file over them. parse_cfg opens only a regular file, demands the header as the first
// non-blank line, skips blank and '#' lines, and hands every other line to ParseLine. ParseLine
// splits the line at '=' and looks the key up in a table built once by Keys(), whose entries point
// straight at fields of g_DvrCfg. StoreValue converts the text by the entry's type, writes the
// field and prints the entry's log line.
DvrCfg g_DvrCfg;

namespace {

// The size given to snprintf is the array's own, so the copy is cut to N-1 characters and always
// ends in NUL. For example, a 10-byte field keeps at most 9 characters of a longer text.
template <std::size_t N>
void SetText(char (&field)[N], const char* text)
{
    std::snprintf(field, N, "%s", text);
}

}  // namespace

// Every field is zeroed first, so any field not named below, and the unused tail of each text
// buffer, stays zero. Each per-channel table below must hold DVR_CFG_CHANNELS entries, because the
// loop indexes all of them up to that count. Channel 0 gets the 1920x1080, 20 fps camera on the
// bottom layer. Channels 2 and 3 start with their display windows off.
void DvrCfgSetDefaults()
{
    DvrCfg& c = g_DvrCfg;
    std::memset(&c, 0, sizeof c);
    static const char* const kModules[] = {"/proc/video7", "/proc/video1", "/proc/video1", "/proc/video1"};
    static const char* const kDevices[] = {"/dev/video7", "/dev/video1", "/dev/video1", "/dev/video1"};
    static const int kWidth[] = {1920, 720, 1280, 1280};
    static const int kHeight[] = {1080, 480, 720, 720};
    static const int kFps[] = {20, 30, 30, 30};
    static const int kBitrate[] = {12000000, 4000000, 4000000, 4000000};
    static const int kDispOn[] = {1, 1, 0, 0};
    static const int kDispX[] = {0, 240, 360, 360};
    static const int kDispWidth[] = {480, 240, 360, 360};
    static const int kDispHeight[] = {320, 160, 240, 240};
    static const char* const kLayer[] = {"BOTTOM", "TOP", "TOP", "TOP"};
    SetText(c.displayType, "LCD");
    c.videoChannels = 2;
    for (int i = 0; i < DVR_CFG_CHANNELS; ++i) {
        SetText(c.cameraModule[i], kModules[i]);
        SetText(c.cameraDevice[i], kDevices[i]);
        c.videoWidth[i] = kWidth[i];
        c.videoHeight[i] = kHeight[i];
        c.videoFps[i] = kFps[i];
        c.videoBitrate[i] = kBitrate[i];
        c.videoQp[i] = 10;
        c.videoIntra[i] = 1000;
        c.videoUvc[i] = 0;
        SetText(c.uvcPreviewDevice[i], "/dev/video9");
        SetText(c.displayDevice[i], "/dev/fb0");
        c.displayOn[i] = kDispOn[i];
        c.displayX[i] = kDispX[i];
        c.displayY[i] = 0;
        c.displayWidth[i] = kDispWidth[i];
        c.displayHeight[i] = kDispHeight[i];
        SetText(c.displayLayer[i], kLayer[i]);
        c.jpegCap[i] = 0;
        c.chFrameType[i] = 0;
    }
    c.audioEnable = 1;
    c.evtPrvSec = 10000;
    c.evtSec = 30000;
    c.infSec = 60000;
    c.marginBufSec = 20000;
    c.motionEnable = 1;
    c.sensitivity = 2;
    c.threshold = 127;
    c.resizeRatio = 4;
    c.extProc = 0;
    c.recStart = 1;
    c.useFb = 1;
    c.useStream = 0;
    // The same value stands for a stop time that is not valid in StoreValue, and OnStop passes it
    // to DvrStop.
    c.stopTime = DVR_STOPTIME_DEFAULT;
    c.parkingScenario = 9;
    c.rawStreamOut = 0;
    c.directWrite = 0;
    c.allTimeRec = 0;
    c.integrity = 0;
    SetText(c.keyPath, "/usr/key/key.bin");
    c.backupWrite = 0;
    c.backupLimit = 0;
    SetText(c.backupPath, "/mnt/mmc/BACKUP");
    c.backupSec = 5000;
    c.backupPrvSec = 3000;
    c.ldwsEnable = 0;
    c.subRec = 0;
    c.audioExtProc = 0;
}

// Built-in values hold from load on, before any file is read.
static const bool s_defaultsSet = (DvrCfgSetDefaults(), true);

// Builds the value from the last character back, with a weight that grows by a factor of 16 at
// each step. For example, "1aF" gives 15*1 + 10*16 + 1*256 = 431. Text longer than eight digits
// returns 2 before any digit is read, since eight hex digits already fill a 32-bit unsigned value.
// *out is written only on success, so after a return of 0, 2 or 4 the caller's variable is
// unchanged. A null out still lets the text be checked.
int xtoi(const char* text, unsigned int* out)
{
    if (!text || !*text)
        return 0;
    std::size_t length = std::strlen(text);
    if (length > 8)
        return 2;
    unsigned int value = 0;
    unsigned int weight = 1;
    // From the last character towards the first, as the value is built.
    for (std::size_t i = length; i-- > 0; weight <<= 4) {
        char c = text[i];
        unsigned int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return 4;
        value += digit * weight;
    }
    if (out)
        *out = value;
    return 1;
}

namespace {

// Each type picks one branch of StoreValue and fixes what target points to: an int, a char buffer
// or a uint64_t. StopTime is the one key that also accepts hexadecimal text.
enum class KeyType { Int, Text, U64, StopTime };

// StoreValue casts target back according to type, so type and target must agree. capacity is read
// only for Text entries. The conversion in log must match the type: %d, %s or %llu.
struct CfgKey {
    std::string name;
    KeyType type;
    void* target;
    std::size_t capacity;  // text buffers, NUL included
    std::string log;       // printf format of the log line
};

// The log patterns double their '%' so that one '%' survives this pass. For example, "DVR Cfg
// Video %d FPS : %%d\n" with 2 becomes "DVR Cfg Video 2 FPS : %d\n", which is still a format
// waiting for the value.
std::string WithDigit(const char* pattern, int digit)
{
    char text[128];
    std::snprintf(text, sizeof text, pattern, digit);
    return text;
}

// The keys in the order they are compared. Families carry the channel or
// window digit in the key and in the log line.
const std::vector<CfgKey>& Keys()
{
    // Built once, on the first call, from the addresses of g_DvrCfg's fields. DvrCfgSetDefaults
    // only rewrites the contents of that same object, so the addresses stay valid. ParseLine
    // searches the table in this order and stops at the first name that is equal.
    static const std::vector<CfgKey> keys = [] {
        DvrCfg& c = g_DvrCfg;
        std::vector<CfgKey> k;
        auto addInt = [&k](std::string name, int* target, std::string log) {
            k.push_back({std::move(name), KeyType::Int, target, 0, std::move(log)});
        };
        auto addText = [&k](std::string name, char* target, std::size_t capacity, std::string log) {
            k.push_back({std::move(name), KeyType::Text, target, capacity, std::move(log)});
        };
        addText("displaytype", c.displayType, sizeof c.displayType, "DVR Cfg Display Device : %s\n");
        addInt("videochannels", &c.videoChannels, "DVR Cfg Video Channel : %d\n");
        for (int i = 0; i < DVR_CFG_CHANNELS; ++i) {
            // Channel digits start at 0 here, so the file names camera0module through
            // camera3module.
            addText(WithDigit("camera%dmodule", i), c.cameraModule[i], DVR_CFG_PATH_TEXT,
                WithDigit("DVR Cfg Camera %d Module : %%s\n", i));
            addText(WithDigit("camera%ddevice", i), c.cameraDevice[i], DVR_CFG_PATH_TEXT,
                WithDigit("DVR Cfg Camera %d Device : %%s\n", i));
            addInt(WithDigit("video%dwidth", i), &c.videoWidth[i], WithDigit("DVR Cfg Video %d Width : %%d\n", i));
            addInt(WithDigit("video%dheight", i), &c.videoHeight[i], WithDigit("DVR Cfg Video %d Height : %%d\n", i));
            addInt(WithDigit("video%dfps", i), &c.videoFps[i], WithDigit("DVR Cfg Video %d FPS : %%d\n", i));
            addInt(WithDigit("video%dbitrate", i), &c.videoBitrate[i],
                WithDigit("DVR Cfg Video %d Bitrate : %%d\n", i));
            addInt(WithDigit("video%dqp", i), &c.videoQp[i], WithDigit("DVR Cfg Video %d Qp Value : %%d\n", i));
            addInt(WithDigit("video%dintra", i), &c.videoIntra[i],
                WithDigit("DVR Cfg Video %d Intra rate : %%d\n", i));
            addInt(WithDigit("video%duvc", i), &c.videoUvc[i], WithDigit("DVR Cfg Video %d Use UVC : %%d\n", i));
            addText(WithDigit("uvcpview%ddevice", i), c.uvcPreviewDevice[i], DVR_CFG_PATH_TEXT,
                WithDigit("DVR Cfg Video %d Use UVC Preview Device: %%s\n", i));
        }
        for (int i = 0; i < DVR_CFG_CHANNELS; ++i) {
            // The file must spell these keys exactly as here, e.g. "diplay1width". Matching is
            // exact and case-sensitive.
            addText(WithDigit("diplay%ddevice", i), c.displayDevice[i], DVR_CFG_PATH_TEXT,
                WithDigit("DVR Cfg Display %d Deivce : %%s\n", i));
            addInt(WithDigit("diplay%don", i), &c.displayOn[i], WithDigit("DVR Cfg Display %d On : %%d\n", i));
            addInt(WithDigit("diplay%dx", i), &c.displayX[i], WithDigit("DVR Cfg Display %d StartX : %%d\n", i));
            addInt(WithDigit("diplay%dy", i), &c.displayY[i], WithDigit("DVR Cfg Display %d StartY : %%d\n", i));
            addInt(WithDigit("diplay%dwidth", i), &c.displayWidth[i],
                WithDigit("DVR Cfg Display %d Width : %%d\n", i));
            addInt(WithDigit("diplay%dheight", i), &c.displayHeight[i],
                WithDigit("DVR Cfg Display %d Height : %%d\n", i));
            addText(WithDigit("diplay%dlayer", i), c.displayLayer[i], DVR_CFG_SHORT_TEXT,
                WithDigit("DVR Cfg Display %d Layer : %%s\n", i));
        }
        addInt("audioenable", &c.audioEnable, "DVR Cfg Audio Enable : %d\n");
        addInt("evtprvsec", &c.evtPrvSec, "DVR Cfg REC Previous Event Buf Sec : %d(ms)\n");
        addInt("evtsec", &c.evtSec, "DVR Cfg REC Event Rec Sec : %d(ms)\n");
        addInt("infsec", &c.infSec, "DVR Cfg REC Infinte Rec Sec : %d(ms)\n");
        addInt("marginbufsec", &c.marginBufSec, "DVR Cfg REC Margin buf Sec : %d(ms)\n");
        addInt("motionenable", &c.motionEnable, "DVR Cfg REC Motion Eanble : %d\n");
        addInt("sensitivity", &c.sensitivity, "DVR Cfg REC Motion Sensitivity : %d\n");
        addInt("threshold", &c.threshold, "DVR Cfg REC Motion Threshold : %d\n");
        addInt("resizeratio", &c.resizeRatio, "DVR Cfg REC Motion ResizeRatio : %d\n");
        addInt("extproc", &c.extProc, "DVR Cfg External Proc Enable : %d\n");
        addInt("recstart", &c.recStart, "DVR Cfg Rec Start : %d\n");
        addInt("usefb", &c.useFb, "DVR Cfg Use Internal FB ctrl : %d\n");
        // The key carries 0 to 3, but the log line shows the channel as 1 to 4. For example,
        // jpegcap0 logs as "1CH".
        for (int i = 0; i < DVR_CFG_CHANNELS; ++i)
            addInt(WithDigit("jpegcap%d", i), &c.jpegCap[i], WithDigit("DVR Cfg %dCH JPEG capture : %%d\n", i + 1));
        addInt("usestream", &c.useStream, "DVR Cfg Use Streaming : %d\n");
        // Neither helper builds StopTime or U64 entries, so these two entries are pushed directly.
        k.push_back({"stoptime", KeyType::StopTime, &c.stopTime, 0, "DVR Cfg Direct Stop : %d\n"});
        // These keys count from 1, so ch1ftype fills chFrameType[0].
        for (int i = 0; i < DVR_CFG_CHANNELS; ++i)
            addInt(WithDigit("ch%dftype", i + 1), &c.chFrameType[i],
                WithDigit("DVR Cfg CH%d Frame Type : %%d\n", i + 1));
        addInt("parkingscenario", &c.parkingScenario, "DVR Cfg Parking Mode Scenario Type : %d\n");
        addInt("rawstreamout", &c.rawStreamOut, "DVR Cfg raw frame output Type : %d\n");
        addInt("directwrite", &c.directWrite, "DVR Cfg direct write enable : %d\n");
        addInt("alltimerec", &c.allTimeRec, "DVR Cfg all time recording enable : %d\n");
        addInt("integrity", &c.integrity, "DVR Cfg Integrity enable : %d\n");
        addText("keypath", c.keyPath, sizeof c.keyPath, "DVR Cfg Integrity keypath : %s\n");
        addInt("backupwrite", &c.backupWrite, "DVR Cfg backup write enable : %d\n");
        k.push_back({"backuplimit", KeyType::U64, &c.backupLimit, 0, "DVR Cfg backup storage limit(byte): %llu\n"});
        addText("backuppath", c.backupPath, sizeof c.backupPath, "DVR Cfg backup path : %s\n");
        addInt("backupsec", &c.backupSec, "DVR Cfg backup file sec : %d\n");
        addInt("backupprvsec", &c.backupPrvSec, "DVR Cfg backup file previous sec : %d\n");
        addInt("ldwsenable", &c.ldwsEnable, "DVR Cfg LDWS Enable : (%d)\n");
        addInt("subrec", &c.subRec, "DVR Cfg Sub Rec Enable : (%d)\n");
        addInt("audioextproc", &c.audioExtProc, "DVR Cfg Audio External Proc Enable : %d\n");
        return k;
    }();
    return keys;
}

// The formats of the log lines come from the table above, never from the file.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
void StoreValue(const CfgKey& key, const char* value)
{
    switch (key.type) {
    case KeyType::Int: {
        int* target = static_cast<int*>(key.target);
        *target = static_cast<int>(std::strtol(value, nullptr, 10));
        std::printf(key.log.c_str(), *target);
        break;
    }
    case KeyType::Text: {
        // A value longer than its buffer is cut to the buffer; the log line
        // shows what was kept.
        char* target = static_cast<char*>(key.target);
        std::snprintf(target, key.capacity, "%s", value);
        std::printf(key.log.c_str(), target);
        break;
    }
    case KeyType::U64: {
        auto* target = static_cast<std::uint64_t*>(key.target);
        *target = static_cast<std::uint64_t>(std::strtoll(value, nullptr, 10));
        std::printf(key.log.c_str(), static_cast<unsigned long long>(*target));
        break;
    }
    case KeyType::StopTime: {
        int* target = static_cast<int*>(key.target);
        // When the second character is x or X, the text after the first two characters is read as
        // hexadecimal. Any other text is read as decimal.
        if (value[0] && (value[1] == 'x' || value[1] == 'X')) {
            unsigned int hex = 0;
            // Any result but 1 falls back to DVR_STOPTIME_DEFAULT: nothing after the prefix, more
            // than eight digits, or a character that is not a hex digit. For example, "0x1F4"
            // stores 500, while "0xZZ" prints the message and stores the default.
            if (xtoi(value + 2, &hex) == 1) {
                *target = static_cast<int>(hex);
            } else {
                std::printf("DVR Cfg Direct Stop time is not valid\n");
                *target = DVR_STOPTIME_DEFAULT;
            }
        } else {
            *target = static_cast<int>(std::strtol(value, nullptr, 10));
        }
        std::printf(key.log.c_str(), *target);
        break;
    }
    }
}
#pragma GCC diagnostic pop

// Cuts the line at the first '=', so line keeps the key and the value is all the rest, '=' signs
// included. For example, "backuppath=/mnt/a=b" gives the value "/mnt/a=b". Nothing is trimmed, so
// "evtsec = 5000" has the key "evtsec " and matches no entry. A key the table lacks is dropped
// without a message.
void ParseLine(char* line)
{
    char* equal = std::strchr(line, '=');
    if (!equal)
        return;  // a key without '=' carries no value
    *equal = '\0';
    const char* value = equal + 1;
    for (const CfgKey& key : Keys()) {
        if (key.name == line) {
            StoreValue(key, value);
            return;
        }
    }
}

}  // namespace

// Values are laid over whatever g_DvrCfg already holds, so keys missing from the file keep their
// earlier values. A wrong header is found before any value is stored. A file holding only blank
// lines returns 1 without ever seeing a header.
int parse_cfg(const char* path)
{
    // The path is the board's own ("/usr/dvr_....cfg"), mapped to where the
    // board's files lie.
    // Only a regular file, opened without waiting: a FIFO or a device named
    // as the configuration must not hang the start-up.
    FILE* file = nullptr;
    int fd = path ? ::open(BoardPath(path).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) : -1;
    struct stat info;
    if (fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        file = fdopen(fd, "r");
    // Once fdopen succeeds, fclose closes the descriptor. If the file is not regular or fdopen
    // fails, the descriptor is still open and is closed here.
    if (!file && fd >= 0)
        ::close(fd);
    if (!file) {
        std::printf("parse_cfg configuration file open failed (%s)\n", path ? path : "(null)");
        // g_hascfg is cleared only when the file cannot be opened. A wrong header returns 0 and
        // leaves g_hascfg unchanged.
        g_hascfg = 0;
        return 0;
    }
    // A line of more than 99 bytes arrives in several fgets pieces, and each piece is handled as a
    // line of its own.
    char line[DVR_CFG_LINE_BUFFER];
    bool headerSeen = false;
    while (std::fgets(line, sizeof line, file)) {
        std::size_t length = std::strlen(line);
        if (length == 0)
            continue;
        // The last character read is taken to be the newline, even when the
        // file's last line has none.
        line[length - 1] = '\0';
        if (line[0] == '\0')
            continue;
        if (!headerSeen) {
            // The header must be the first non-blank line. A '#' comment placed before it fails
            // this check.
            if (std::strcmp(line, DVR_CFG_HEADER) != 0) {
                std::printf("Invalid DVR Configuration File\n");
                std::fclose(file);
                return 0;
            }
            headerSeen = true;
            continue;
        }
        // Only a '#' in the first column marks a comment.
        if (line[0] == '#')
            continue;
        ParseLine(line);
    }
    std::fclose(file);
    return 1;
}
