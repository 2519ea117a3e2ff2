// The USB camera module's extension-unit protocol and start-up steps.
#include "dvr_orb_update.h"

#include "app_util.h"
#include "board.h"
#include "board_root.h"
#include "board_uvc.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Unit id sent with every get and set request; kGuid names the same unit when the controls are
// registered with the driver.
constexpr std::uint8_t kUnit = 5;
constexpr std::uint8_t kGuid[16] = {0x6E, 0x7E, 0xC2, 0x16, 0xD9, 0xB3, 0x4B, 0x3C, 0x80, 0x9D, 0x5C, 0xD0, 0x36, 0xEF,
    0x40, 0x5B};
// Every firmware transfer, including the size and CRC headers, is one 64-byte write to the
// firmware block selector.
constexpr int kBlock = 64;
// Selectors are the control's kControls index plus one: 14 is index 13 (the 64-byte control) and 8
// is index 7, the only 4-byte control besides index 14 registered with GET_CUR.
constexpr int kSelectorFirmwareBlock = 14;
constexpr int kSelectorVersion = 8;

// One extension-unit control; its position in kControls is its index, and get adds GET_CUR to its
// registered flags.
struct Control {
    const char* name;
    int size;  // bytes
    bool get;
};
const Control kControls[16] = {
    {"H.264 BITRATE", 4, false}, {"H.264 FRAMERATE", 4, false}, {"H.264 RESOLUTION", 4, false},
    {"H.264 KEYINTERVAL", 4, false}, {"ISP EFFECT", 4, false}, {"MJPEG QUALITY", 4, false},
    {"FIRMWARE UPDATE", 4, false}, {"FIRMWARE VERSION", 4, true}, {"MIRROR FLIP", 4, false}, {"ROTATE", 4, false},
    {"MOTION DETECT", 4, false}, {"UPDATE CAMCODE", 4, false}, {"PROPERTY CONTROL", 4, false},
    {"LINUX FIRMWARE UPDATE", 64, false}, {"CERT", 4, true}, {"GIOCTL CONTROL", 4, false},
};

// Registers control `index` under selector index + 1; the ioctl result is ignored, so one refused
// registration does not stop the rest.
void AddInfo(int fd, int index)
{
    BoardUvcControlInfo info{};
    std::memcpy(info.entity, kGuid, sizeof kGuid);
    info.index = static_cast<std::uint8_t>(index);
    info.selector = static_cast<std::uint8_t>(index + 1);
    info.size = static_cast<std::uint16_t>(kControls[index].size);
    info.flags = BOARD_UVC_CONTROL_SET_CUR | (kControls[index].get ? std::uint32_t{BOARD_UVC_CONTROL_GET_CUR} : 0u);
    board_ioctl(fd, BOARD_UVCIOC_CTRL_ADD, &info);  // already known controls answer EEXIST on a board
}

void AddMapping(int fd, int index)
{
    BoardUvcControlMapping mapping{};
    mapping.id = static_cast<std::uint32_t>(index);
    std::snprintf(reinterpret_cast<char*>(mapping.name), sizeof mapping.name, "%s", kControls[index].name);
    std::memcpy(mapping.entity, kGuid, sizeof kGuid);
    mapping.selector = static_cast<std::uint8_t>(index + 1);
    // Mapping size is in bits: a 4-byte control maps 32 bits, while the 64-byte control (32 bytes
    // or more) gets 0.
    mapping.size = static_cast<std::uint8_t>(kControls[index].size >= 32 ? 0 : kControls[index].size * 8);
    mapping.offset = 0;
    mapping.v4l2Type = 1;
    mapping.dataType = 2;
    board_ioctl(fd, BOARD_UVCIOC_CTRL_MAP, &mapping);
}

// Each of the 16 controls gets its info before its mapping: info 0, then mapping i with info i + 1
// for i = 0..14, and finally mapping 15.
void RegisterControls(int fd)
{
    AddInfo(fd, 0);
    for (int i = 0; i < 15; ++i) {
        AddMapping(fd, i);
        AddInfo(fd, i + 1);
    }
    AddMapping(fd, 15);
}

// True only when the ioctl returns 0; `size` must fit the 16-bit length field.
bool SetControl(int fd, int selector, std::uint8_t* data, int size)
{
    BoardUvcControl control{kUnit, static_cast<std::uint8_t>(selector), static_cast<std::uint16_t>(size), data};
    return board_ioctl(fd, BOARD_UVCIOC_CTRL_SET, &control) == 0;
}

bool GetControl(int fd, int selector, std::uint8_t* data, int size)
{
    BoardUvcControl control{kUnit, static_cast<std::uint8_t>(selector), static_cast<std::uint16_t>(size), data};
    return board_ioctl(fd, BOARD_UVCIOC_CTRL_GET, &control) == 0;
}

// Value goes little-endian into the first four bytes of a zeroed block, e.g. 0x00012345 becomes 45
// 23 01 00 followed by 60 zero bytes.
bool SetLe32Block(int fd, std::uint32_t value)
{
    std::uint8_t block[kBlock] = {};
    for (int i = 0; i < 4; ++i)
        block[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return SetControl(fd, kSelectorFirmwareBlock, block, kBlock);
}

// The whole image, or false (with the reason printed).
bool ReadImage(const char* path, std::vector<std::uint8_t>* image, bool* exists)
{
    *exists = false;
    // `exists` turns true as soon as the file opens, even when it is rejected afterwards.
    int fd = board_open(path, O_RDONLY);
    if (fd < 0)
        return false;
    *exists = true;
    struct stat info{};
    board_stat(path, &info);
    long long size = info.st_size;
    std::printf("fp = 0x%x    size = %lld \n", static_cast<unsigned>(fd), size);
    // Accepted sizes are 1024 bytes to 16 MiB inclusive, regular files only; a rejected file is
    // left where it is.
    if (size < ORB_IMAGE_MIN || size > ORB_IMAGE_MAX || !S_ISREG(info.st_mode)) {
        std::printf(" >> fail: %s is no camera firmware (%lld bytes, %d to %d expected), not offered \n", path, size,
            ORB_IMAGE_MIN, ORB_IMAGE_MAX);
        board_close(fd);
        return false;
    }
    // A failed allocation throws bad_alloc, which is turned into a printed failure instead of
    // ending the program.
    try {
        image->resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        std::printf(" >> fail: malloc(fsize) \n");
        board_close(fd);
        return false;
    }
    size_t done = 0;
    // Reads loop over short reads and stop at end of file or error; anything short of the full
    // size is a failure.
    while (done < image->size()) {
        ssize_t got = board_read(fd, image->data() + done, image->size() - done);
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    board_close(fd);
    if (done != image->size()) {
        std::printf(" >> fail: read %s (%zu of %zu bytes) \n", path, done, image->size());
        return false;
    }
    return true;
}

// Sends `image` through the firmware block selector: size, CRC, blocks.
bool Download(int fd, const std::vector<std::uint8_t>& image)
{
    // The module is told the size first, then the CRC-16 of the whole image (low two bytes of the
    // second block), then the data.
    if (!SetLe32Block(fd, static_cast<std::uint32_t>(image.size()))) {
        std::printf(" >> fail: send file size info \n");
        return false;
    }
    std::uint16_t crc = Crc16(image.data(), image.size());
    std::printf("crc: 0x%x (%d)\n", crc, crc);
    if (!SetLe32Block(fd, crc)) {
        std::printf(" >> fail: send crc \n");
        return false;
    }
    size_t sent = 0;
    for (size_t at = 0; at < image.size(); at += kBlock) {
        std::uint8_t block[kBlock];
        // The last block is padded with 0xFF: a 1000-byte image goes as 15 full blocks and one of
        // 40 bytes plus 24 padding bytes, and `sent` prints 1024 because it counts whole blocks.
        size_t part = image.size() - at < kBlock ? image.size() - at : kBlock;
        std::memset(block, 0xFF, sizeof block);
        std::memcpy(block, image.data() + at, part);
        if (!SetControl(fd, kSelectorFirmwareBlock, block, kBlock)) {
            // A module that stops answering mid-way has not taken the
            // image; the file stays to be offered at the next start.
            std::printf(" >> fail \n");
            std::printf("total transfer: %zu\n", sent);
            return false;
        }
        sent += kBlock;
    }
    std::printf("total transfer: %zu\n", sent);
    return true;
}

// Polls every 2 s, five times (about 10 s); the outcome is only printed and does not change
// Offer's result.
void WaitReboot(const char* device)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        sleep(2);
        int fd = board_open(device, O_RDONLY);
        if (fd >= 0) {
            board_close(fd);
            std::printf("ORB reboot success !! \n");
            return;
        }
    }
    std::printf("ORB reboot fail !! \n");
}

// Reads four little-endian bytes, e.g. 05 02 01 00 gives 0x00010205, version 1.2.5; the top byte
// is ignored. Returns 0 only when the read fails, 1 even without `argument`.
int Version(int fd, void* argument)
{
    std::uint8_t value[4] = {};
    if (!GetControl(fd, kSelectorVersion, value, sizeof value)) {
        std::printf("get version fail\n");
        return 0;
    }
    std::uint32_t version = value[0] | value[1] << 8 | value[2] << 16 | static_cast<std::uint32_t>(value[3]) << 24;
    int major = (version >> 16) & 0xFF, minor = (version >> 8) & 0xFF, patch = version & 0xFF;
    std::printf("##############################\n");
    std::printf("ORB FIRMWARE VERSION : %d.%d.%d\n", major, minor, patch);
    std::printf("##############################\n");
    if (!argument) {
        std::printf("FirmwareInfo Parameter is NULL!!\n");
        return 1;
    }
    auto* out = static_cast<std::uint8_t*>(argument);
    out[0] = static_cast<std::uint8_t>(major);
    out[1] = static_cast<std::uint8_t>(minor);
    out[2] = static_cast<std::uint8_t>(patch);
    return 1;
}

// Controls are registered on every open, so each operation starts with a descriptor whose mappings
// are in place.
int OpenDevice(const char* device)
{
    int fd = board_open(device, O_RDONLY);
    if (fd < 0)
        std::printf("error: open %s \n", device);
    else
        RegisterControls(fd);
    return fd;
}

// The image is read before the device is opened, so a missing or rejected file never touches the
// module; the file is deleted only after every block was accepted.
int Offer(const char* device, const char* imagePath)
{
    std::vector<std::uint8_t> image;
    bool exists = false;
    if (!imagePath || !ReadImage(imagePath, &image, &exists))
        return 0;
    int fd = OpenDevice(device);
    if (fd < 0)
        return 0;
    bool taken = Download(fd, image);
    board_close(fd);
    if (!taken)
        return 0;
    // A failed delete is only printed: the module took the image, so the result stays 1.
    if (std::remove(BoardPath(imagePath).c_str()) != 0)
        std::printf("ORB: cannot delete %s: %s\n", imagePath, std::strerror(errno));
    WaitReboot(device);
    return 1;
}

bool Exists(const char* path)
{
    struct stat info{};
    return board_stat(path, &info) == 0;
}

// The first existing "/dev/video%d" of 12 or 13, then 14 .. 254.
int FirstNode(int first)
{
    char path[32];
    for (int n = first; n <= 254; n = n == first ? 14 : n + 1) {
        std::snprintf(path, sizeof path, "/dev/video%d", n);
        if (Exists(path))
            return n;
    }
    return -1;
}

// The old path is saved before `path` is overwritten, so channels whose preview or stream device
// still names it can be moved to the new node.
void Rewrite(char* path, int node, DvrMediaParam* media, bool preview)
{
    char old[DVR_CFG_PATH_TEXT];
    std::snprintf(old, sizeof old, "%s", path);
    std::snprintf(path, DVR_CFG_PATH_TEXT, "/dev/video%d", node);
    if (!media)
        return;
    for (auto& channel : media->channel) {
        char* field = preview ? channel.uvcPreviewDevice : channel.device;
        if (std::strncmp(field, old, sizeof channel.device) == 0)
            std::snprintf(field, sizeof channel.device, "%s", path);
    }
}

}  // namespace

int DevUpdateViaUSB(const char* device, int operation, int value, void* argument)
{
    if (!device)
        return 0;
    if (operation == ORB_OP_FIRMWARE_DOWNLOAD) {
        // Offer's result is returned, while the version read below runs on a separate open whether
        // the offer succeeded or not.
        int offered = Offer(device, static_cast<const char*>(argument));
        // The module's version after the offer (new when it took the image).
        int fd = OpenDevice(device);
        if (fd >= 0) {
            Version(fd, nullptr);
            board_close(fd);
        }
        return offered;
    }
    int fd = OpenDevice(device);
    if (fd < 0)
        return 0;
    int result = 0;
    if (operation == ORB_OP_FIRMWARE_VERSION) {
        result = Version(fd, argument);
    } else if (operation >= 1 && operation <= 16 && operation != kSelectorFirmwareBlock) {
        // Four bytes are copied from `argument` when given, otherwise `value` is spread
        // little-endian.
        std::uint8_t data[4];
        if (argument)
            std::memcpy(data, argument, sizeof data);
        else
            for (int i = 0; i < 4; ++i)
                data[i] = static_cast<std::uint8_t>(static_cast<unsigned>(value) >> (8 * i));
        result = SetControl(fd, operation, data, sizeof data) ? 1 : 0;
        if (!result)
            std::printf("ORB: set %s failed\n", kControls[operation - 1].name);
    }
    board_close(fd);
    return result;
}

int OrbGetDeviceNum(char* previewPath, char* streamPath, DvrMediaParam* media)
{
    if (!previewPath || !streamPath)
        return 0;
    bool preview = Exists(previewPath);
    bool stream = Exists(streamPath);
    // Both configured nodes present: paths and media are left as they are.
    if (preview && stream)
        return 1;
    int a = preview ? -1 : FirstNode(12);
    int b = stream ? -1 : FirstNode(13);
    // Both missing: the lower found node becomes the preview, e.g. a = 14 and b = 13 give preview
    // 13 and stream 14.
    if (!preview && !stream && a >= 0 && b >= 0) {
        int low = a < b ? a : b;
        int high = a < b ? b : a;
        Rewrite(previewPath, low, media, true);
        Rewrite(streamPath, high, media, false);
        return 1;
    }
    // Only one missing: just that path is rewritten, and the result is 1 only if both are known
    // afterwards.
    if (!preview && a >= 0) {
        Rewrite(previewPath, a, media, true);
        preview = true;
    }
    if (!stream && b >= 0) {
        Rewrite(streamPath, b, media, false);
        stream = true;
    }
    return preview && stream ? 1 : 0;
}

int OrbConnectWait(const char* streamPath)
{
    if (!streamPath)
        return 0;
    // Sleeps 1 s before each of five attempts, so even a present device costs a second.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (attempt > 0)
            std::printf("Wait ORB connect...  \n");
        sleep(1);
        int fd = board_open(streamPath, O_RDONLY);
        if (fd >= 0) {
            board_close(fd);
            std::printf("ORB Connected \n");
            return 1;
        }
    }
    std::printf("ORB not connected !! \n");
    std::printf("Check usb connect !! \n");
    return 0;
}
