#include "install.h"

#include "board_root.h"
#include "hvbbsetup.h"
#include "gps_receiver.h"
#include "sim_log.h"
#include "sim_state.h"
#include "world.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const char* const kPrograms[] = {"bbui", "zvdvr", "zvmp", "hvlog", "dev_control", "chk_fs_frag", "rvxgallery"};

constexpr std::uintmax_t kMaxConfigBytes = 64 * 1024;

const char* const kDefaultConfig =
    "# The simulated board's hardware. Read at every start of boardsim.\n"
    "# accelerometer: bma250, bma250-f9, bma150 or none\n"
    "accelerometer = bma250\n"
    "# watchdog: on lets an MCU watchdog that runs out reset the board\n"
    "watchdog = on\n"
    "# card_capacity: size of the SD card (8G, 100M ...)\n"
    "card_capacity = 8G\n"
    "# rear_camera: on when the rear camera delivers video\n"
    "rear_camera = on\n"
    "# uvc_camera: none, or the USB camera's stream and preview devices\n"
    "uvc_camera = none\n"
    "# gps_start: hot (first fix a few seconds after power-on) or cold (tens of seconds)\n"
    "gps_start = hot\n";

std::string FindProgram(const fs::path& buildDir, const std::string& name)
{
    std::error_code error;
    fs::recursive_directory_iterator it(buildDir, fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (it.depth() > 3) {
            it.disable_recursion_pending();
            continue;
        }
        std::string folder = it->path().filename().string();
        if (it->is_directory() && (folder == "CMakeFiles" || folder == "board-files" || folder == "tests"))
            it.disable_recursion_pending();
        else if (folder == name && it->is_regular_file() && access(it->path().c_str(), X_OK) == 0)
            return fs::absolute(it->path()).string();
    }
    return "";
}

// A copy of `source` (a regular file, already open) at host path
// `destination`: a clone of its blocks where the file system can share
// them copy-on-write, else a plain copy; made beside the destination and
// renamed over it, with the source's time so that an unchanged file is not
// copied again at the next start.
bool CopyInto(int source, const struct stat& info, const std::string& destination)
{
    std::string fresh = destination + ".install-new";
    unlink(fresh.c_str());
    int out = open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, info.st_mode & 0755);
    if (out < 0)
        return false;
    bool good = ioctl(out, FICLONE, source) == 0;
    if (!good) {
        good = true;
        char buffer[1 << 16];
        for (off_t at = 0; good;) {
            ssize_t got = pread(source, buffer, sizeof buffer, at);
            if (got == 0)
                break;
            good = got > 0 && write(out, buffer, static_cast<size_t>(got)) == got;
            at += got;
        }
    }
    timespec times[2] = {info.st_atim, info.st_mtim};
    good = good && fchmod(out, info.st_mode & 0755) == 0 && futimens(out, times) == 0;
    good = close(out) == 0 && good;
    if (good && rename(fresh.c_str(), destination.c_str()) == 0)
        return true;
    unlink(fresh.c_str());
    return false;
}

// Puts a built file at a board path as a file of the board's own: a copy
// (never a link of either kind), because the board may change its files (an
// upgrade replaces programs, sounds and keys) and those changes must never
// reach the build tree or other boards made from it. A build file that is a
// link to a host file (a system font) is copied from its target. A
// destination that a link on the board would carry outside is refused.
bool Place(const std::string& source, const std::string& boardPath)
{
    std::string destination = BoardPath(boardPath);
    if (destination.rfind(BoardRoot() + "/", 0) != 0) {
        SimLog("install: %s leads out of the board root; not installed", boardPath.c_str());
        return false;
    }
    std::error_code error;
    fs::create_directories(fs::path(destination).parent_path(), error);
    int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {}, present {};
    if (in < 0 || fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        SimLog("install: cannot place %s: %s is not a readable file", boardPath.c_str(), source.c_str());
        if (in >= 0)
            close(in);
        return false;
    }
    // The board's own copy from an earlier start, unchanged since: kept. A
    // second name of the build's file (boards made by older simulators) is
    // replaced by a copy.
    bool current = lstat(destination.c_str(), &present) == 0 && S_ISREG(present.st_mode)
        && !(present.st_dev == info.st_dev && present.st_ino == info.st_ino) && present.st_size == info.st_size
        && present.st_mtim.tv_sec == info.st_mtim.tv_sec && present.st_mtim.tv_nsec == info.st_mtim.tv_nsec;
    bool placed = current || CopyInto(in, info, destination);
    close(in);
    if (!placed)
        SimLog("install: cannot place %s: %s", boardPath.c_str(), std::strerror(errno));
    return placed;
}

std::string Trim(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A board leaves the factory calibrated: its touch panel's calibration
// (the three targets of the calibration screen as the panel reports them)
// and settings stored, so that its first start goes straight to the first
// screen. Removing "/mnt/userdata/setup.dat" brings the calibration screen
// back at the next start.
void FactoryPrepare()
{
    std::string calibration = BoardPath("/usr/res/data/calibration_tsc2007_480x320.dat");
    std::error_code ignored;
    if (!fs::exists(calibration, ignored)) {
        const int w = 480, h = 320;
        const int targets[3][2] = {{w / 10, h / 10}, {w - 1 - w / 10, h / 2}, {w / 2, (h - 1) / 2}};
        std::int32_t raw[6];
        for (int i = 0; i < 3; ++i)
            SimTouchRaw(targets[i][0], targets[i][1], &raw[2 * i], &raw[2 * i + 1]);
        std::ofstream out(calibration, std::ios::binary);
        out.write(reinterpret_cast<const char*>(raw), sizeof raw);
        SimLog("install: factory touch calibration stored");
    }
    if (!fs::exists(BoardPath("/mnt/userdata/setup.dat"), ignored) && SetupInit() == 0) {
        SetupLoad();
        if (SetupSave() == 0)
            SimLog("install: factory settings stored");
        SetupExit();
        SetupRemoveShared();
    }
}

}  // namespace

void SimInstallBoard(const std::string& buildDir)
{
    bool newBoard = !fs::exists(BoardRoot() + "/.sim/board.conf");
    std::error_code ignored;
    for (const char* dir : {"/usr/bin", "/usr/res/data", "/usr/pcm", "/mnt/userdata", "/etc", "/dev/input", "/proc/sys/vm",
             "/var/run", "/root", "/tmp"}) {
        std::string host = BoardPath(dir);
        if (host.rfind(BoardRoot() + "/", 0) == 0)
            fs::create_directories(host, ignored);
        else
            SimLog("install: %s leads out of the board root; left alone", dir);
    }
    for (const char* name : kPrograms) {
        std::string found = FindProgram(buildDir, name);
        if (found.empty()) {
            SimLog("install: %s is not built yet", name);
            continue;
        }
        if (Place(found, std::string("/usr/bin/") + name))
            SimLog("install: /usr/bin/%s from %s", name, found.c_str());
    }
    fs::path files = fs::path(buildDir) / "board-files";
    int count = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(files, error); !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (!it->is_regular_file())
            continue;
        // Lexically: fs::relative would resolve a file that is a link and
        // place it at its target's path, outside the board root.
        fs::path place = it->path().lexically_relative(files);
        if (place.empty() || *place.begin() == "..")
            continue;
        if (Place(fs::absolute(it->path()).string(), "/" + place.string()))
            ++count;
    }
    if (count)
        SimLog("install: %d board files from %s", count, files.c_str());
    if (newBoard)
        FactoryPrepare();
}

bool SimLoadBoardConfig(std::string* error)
{
    std::string path = BoardRoot() + "/.sim/board.conf";
    std::error_code statError;
    if (!fs::exists(fs::symlink_status(path, statError)))
        std::ofstream(path) << kDefaultConfig;
    if (!fs::is_regular_file(fs::symlink_status(path, statError))) {
        *error = path + ": not a regular file";
        return false;
    }
    // A few lines of settings: anything bigger is not a configuration (a
    // sparse file of gigabytes would be read into memory for seconds).
    if (fs::file_size(path, statError) > kMaxConfigBytes || statError) {
        *error = path + ": larger than " + std::to_string(kMaxConfigBytes / 1024) + " KiB";
        return false;
    }
    SimGpsSetTimeToFix(kGpsHotStartSeconds);  // when the file does not say
    std::ifstream in(path);
    std::string raw;
    for (int number = 1; std::getline(in, raw); ++number) {
        std::string line = Trim(raw.substr(0, raw.find('#')));
        if (line.empty())
            continue;
        size_t equals = line.find('=');
        std::string key = Trim(line.substr(0, equals));
        std::string value = equals == std::string::npos ? "" : Trim(line.substr(equals + 1));
        bool good = true;
        if (key == "accelerometer") {
            if (value == "bma250")
                SimSetAccelChip(SimAccelBma250);
            else if (value == "bma250-f9")
                SimSetAccelChip(SimAccelBma250F9);
            else if (value == "bma150")
                SimSetAccelChip(SimAccelBma150);
            else if (value == "none")
                SimSetAccelChip(SimAccelNone);
            else
                good = false;
        } else if (key == "watchdog" && (value == "on" || value == "off")) {
            SimSetWatchdogEnabled(value == "on");
        } else if (key == "gps_start" && (value == "hot" || value == "cold")) {
            SimGpsSetTimeToFix(value == "hot" ? kGpsHotStartSeconds : kGpsColdStartSeconds);
        } else if (key == "rear_camera" && (value == "on" || value == "off")) {
            SimSetRearCamera(value == "on");
        } else if (key == "card_capacity") {
            unsigned long long bytes = 0;
            good = SimParseSize(value, &bytes) && bytes >= 32ull * 1024 * 1024;
            if (good)
                SimCardSetCapacity(bytes);
        } else if (key == "uvc_camera") {
            // "none", or the stream and preview devices: "/dev/video1 /dev/video9"
            std::istringstream devices(value);
            std::string stream, preview;
            devices >> stream >> preview;
            if (value == "none")
                SimUvcConfigure(false);
            else if (stream.rfind("/dev/video", 0) == 0 && preview.rfind("/dev/video", 0) == 0)
                SimUvcConfigure(true, stream, preview);
            else
                good = false;
        } else {
            good = false;
        }
        if (!good) {
            *error = path + ":" + std::to_string(number) + ": cannot use \"" + line + "\"";
            return false;
        }
    }
    return true;
}
