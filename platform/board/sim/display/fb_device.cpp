// The frame-buffer and scaler device models of the simulated display.
#include "fb_device.h"

#include "board_fb.h"
#include "board_pp.h"
#include "display_shared.h"
#include "pixels.h"

#include <fcntl.h>
#include <linux/fb.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace {

// The single-int requests take a pointer; a small value in place of the
// pointer is the value itself (no valid pointer lies in the first page).
bool IntArgument(void* argument, int* value)
{
    // A null argument converts to 0 and takes the first branch, which is what lets ioctl accept
    // null for the int requests.
    auto raw = reinterpret_cast<std::uintptr_t>(argument);
    if (raw < 4096) {
        *value = static_cast<int>(raw);
        return true;
    }
    std::memcpy(value, argument, sizeof *value);
    return true;
}

int Fail(int error)
{
    errno = error;
    return -1;
}

// Reports a 16-bit RGB565 buffer whose visible and virtual sizes are equal, both taken from
// SimFbGeometry for this buffer's current state.
void FillVar(const SimFbState& state, int fb, fb_var_screeninfo* info)
{
    int width = 0, height = 0;
    SimFbGeometry(state, fb, &width, &height);
    std::memset(info, 0, sizeof *info);
    info->xres = info->xres_virtual = width;
    info->yres = info->yres_virtual = height;
    info->bits_per_pixel = 16;
    info->red = {11, 5, 0};
    info->green = {5, 6, 0};
    info->blue = {0, 5, 0};
    info->activate = FB_ACTIVATE_NOW;
    info->height = info->width = 0xFFFFFFFF;
}

void FillFix(const SimFbState& state, int fb, fb_fix_screeninfo* info)
{
    static const char* names[kSimFbCount] = {"zvfb lcd", "zvfb tv", "zvfb hdmi"};
    int width = 0, height = 0;
    SimFbGeometry(state, fb, &width, &height);
    std::memset(info, 0, sizeof *info);
    std::strncpy(info->id, names[fb], sizeof info->id - 1);
    // Two bytes per pixel and no row padding: 480 x 320 gives line_length 960 and smem_len 307200.
    info->smem_len = width * height * 2;
    info->type = FB_TYPE_PACKED_PIXELS;
    info->visual = FB_VISUAL_TRUECOLOR;
    info->line_length = width * 2;
}

// Each entry must lie in 0..4 and appear once: {4, 1, 2, 0, 3} passes, while an order naming 3
// twice fails when the second 3 is met.
bool ValidOrder(const ZvFbPlaneOrder& order)
{
    bool seen[5] = {};
    for (int plane : order.planes) {
        if (plane < 0 || plane > 4 || seen[plane])
            return false;
        seen[plane] = true;
    }
    return true;
}

}  // namespace

// Fails with ENODEV until the shared state and this buffer's graphics plane exist; a read-only
// open stays read-only, and any other access mode becomes read-write.
int SimFbDevice::open(const std::string&, int flags)
{
    SimDisplayShared* state = SimDisplayState();
    if (!state || !SimGraphicsPlane(m_index))
        return Fail(ENODEV);
    int mode = (flags & O_ACCMODE) == O_RDONLY ? O_RDONLY : O_RDWR;
    return ::open(SimGraphicsPlanePath(m_index).c_str(), mode | O_CLOEXEC);
}

ssize_t SimFbDevice::read(int fd, void* buffer, size_t size)
{
    return ::read(fd, buffer, size);
}

ssize_t SimFbDevice::write(int fd, const void* buffer, size_t size)
{
    return ::write(fd, buffer, size);
}

void* SimFbDevice::mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset)
{
    return ::mmap(address, length, protection, flags, fd, offset);
}

int SimFbDevice::ioctl(int, unsigned long request, void* argument)
{
    SimDisplayShared* shared = SimDisplayState();
    if (!shared)
        return Fail(ENODEV);
    // Only the three int requests accept null, which IntArgument reads as 0; an unknown request
    // with a null argument therefore fails with EFAULT rather than ENOTTY.
    if (!argument && request != ZVFB_SET_DISPLAY_DEV && request != ZVFB_DISPLAY_UPDATE
        && request != ZVFB_SET_GLOBAL_ALPHA)
        return Fail(EFAULT);
    SimDisplayLock lock(shared);
    SimFbState& state = shared->fb[m_index];
    int value = 0;
    switch (request) {
    case ZVFB_GET_VSCREENINFO:
        FillVar(state, m_index, static_cast<fb_var_screeninfo*>(argument));
        return 0;
    case ZVFB_GET_FSCREENINFO:
        FillFix(state, m_index, static_cast<fb_fix_screeninfo*>(argument));
        return 0;
    case ZVFB_SET_DISPLAY_DEV:
        IntArgument(argument, &value);
        // OFF clears both flags and ON sets both; ENABLE sets only enabled. Any other value
        // changes nothing.
        if (value == ZVFB_DISPLAY_OFF) {
            state.on = state.enabled = 0;
        } else if (value == ZVFB_DISPLAY_ON) {
            state.on = state.enabled = 1;
        } else if (value == ZVFB_DISPLAY_ENABLE) {
            state.enabled = 1;
        } else {
            return Fail(EINVAL);
        }
        return 0;
    case ZVFB_SET_TV_MODE:
        IntArgument(argument, &value);
        if (m_index != 1 || (value != ZVFB_TV_NTSC && value != ZVFB_TV_PAL))
            return Fail(EINVAL);
        state.tvMode = value;
        return 0;
    case ZVFB_SET_CHROMAKEY: {
        ZvFbChromaKey key;
        std::memcpy(&key, argument, sizeof key);
        if (key.plane != ZVFB_GRAPHICS_PLANE || key.format != 0)
            return Fail(EINVAL);
        // The colour is taken as unsigned: 0..0xFFFF turns keying on with that colour, and
        // anything larger, such as 0x10000 or a negative int, turns it off; key keeps the low 16
        // bits either way.
        state.keyOn = static_cast<std::uint32_t>(key.colour) <= 0xFFFF;
        state.key = static_cast<std::uint32_t>(key.colour) & 0xFFFF;
        return 0;
    }
    case ZVFB_SET_PLANE_ORDER: {
        ZvFbPlaneOrder order;
        std::memcpy(&order, argument, sizeof order);
        // The order is checked before copying, so a refused order leaves the old one in place.
        if (!ValidOrder(order))
            return Fail(EINVAL);
        std::copy(order.planes, order.planes + 5, state.order);
        return 0;
    }
    case ZVFB_SET_GLOBAL_ALPHA:
        IntArgument(argument, &value);
        if (value < 0 || value > 255)
            return Fail(EINVAL);
        state.alpha = value;
        return 0;
    case ZVFB_DISPLAY_UPDATE:
        IntArgument(argument, &value);
        // 0 holds the picture and any other value releases it; the time is stamped either way.
        state.held = value == 0;
        state.heldSinceNs = SimMonotonicNs();
        return 0;
    default:
        return Fail(ENOTTY);
    }
}

// ---- scaler ----

namespace {

// Recorded by board_pp_map without taking ownership; unmapping only drops the record.
struct PpBuffer {
    std::uint8_t* data;
    std::size_t size;
};

struct PpMap {
    std::mutex mutex;
    std::map<std::uint32_t, PpBuffer> buffers;  // by bus address
    // Starts above zero and only grows, so 0 never names a buffer and can signal failure.
    std::uint32_t next = 0x10000000;
};

PpMap& ThePpMap()
{
    static PpMap map;
    return map;
}

// The host address of `bytes` bytes at bus address `bus`, or null.
std::uint8_t* Resolve(std::uint32_t bus, std::size_t bytes)
{
    PpMap& map = ThePpMap();
    std::lock_guard<std::mutex> guard(map.mutex);
    // upper_bound finds the first buffer starting above bus; the one before it is the only one
    // that can contain bus.
    auto it = map.buffers.upper_bound(bus);
    if (it == map.buffers.begin())
        return nullptr;
    --it;
    std::size_t offset = bus - it->first;
    // Checked in two steps so that offset + bytes cannot overflow: in a 48-byte buffer, offset 8
    // with 4 bytes passes (4 <= 40), while offset 48 with 1 byte fails.
    if (offset > it->second.size || bytes > it->second.size - offset)
        return nullptr;
    return it->second.data + offset;
}

}  // namespace

std::uint32_t board_pp_map(void* data, std::size_t size)
{
    if (!data || size == 0 || size > 0x4000000)
        return 0;
    PpMap& map = ThePpMap();
    std::lock_guard<std::mutex> guard(map.mutex);
    std::uint32_t bus = map.next;
    if (std::uint64_t(bus) + size + 4096 > 0xFFFFFFFFull)
        return 0;
    // Buses addresses are page aligned and never reused within a process.
    map.next = bus + static_cast<std::uint32_t>((size + 4095) / 4096 * 4096 + 4096);
    // A 48-byte buffer advances next by 8192: its size rounded up to 4096, plus a 4096-byte gap,
    // so the address just past a buffer resolves to nothing.
    map.buffers[bus] = PpBuffer{static_cast<std::uint8_t*>(data), size};
    return bus;
}

void board_pp_unmap(std::uint32_t busAddress)
{
    PpMap& map = ThePpMap();
    std::lock_guard<std::mutex> guard(map.mutex);
    map.buffers.erase(busAddress);
}

int SimPpDevice::open(const std::string&, int)
{
    return ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

ssize_t SimPpDevice::read(int, void*, size_t)
{
    return Fail(EINVAL);
}

ssize_t SimPpDevice::write(int, const void*, size_t)
{
    return Fail(EINVAL);
}

void* SimPpDevice::mmap(void*, size_t, int, int, int, off_t)
{
    errno = ENODEV;
    return MAP_FAILED;
}

int SimPpDevice::ioctl(int, unsigned long request, void* argument)
{
    if (request != ZV_PP_IOC_SCALE)
        return Fail(ENOTTY);
    if (!argument)
        return Fail(EFAULT);
    ZvPpScaleRecord r;
    std::memcpy(&r, argument, sizeof r);
    if (r.srcFormat != ZV_PP_FORMAT_YUV420 || r.dstFormat != ZV_PP_FORMAT_YUV420)
        return Fail(EINVAL);
    int sw = r.srcWidth, sh = r.srcHeight, dw = r.dstWidth, dh = r.dstHeight;
    // Destination sizes must be even so that each chroma plane is exactly half size in each
    // direction.
    if (sw < 2 || sh < 2 || dw < 2 || dh < 2 || (dw & 1) || (dh & 1))
        return Fail(EINVAL);
    // I420 takes 1.5 bytes per pixel: an 8 x 4 source needs 48 mapped bytes, and a 4 x 2
    // destination needs 8 luma bytes plus 2 per chroma plane.
    std::size_t srcBytes = std::size_t(sw) * sh * 3 / 2;
    const std::uint8_t* src = Resolve(r.srcAddrY, srcBytes);
    std::uint8_t* dstY = Resolve(r.dstAddrY, std::size_t(dw) * dh);
    std::uint8_t* dstU = Resolve(r.dstAddrU, std::size_t(dw / 2) * (dh / 2));
    std::uint8_t* dstV = Resolve(r.dstAddrV, std::size_t(dw / 2) * (dh / 2));
    if (!src || !dstY || !dstU || !dstV)
        return Fail(EFAULT);
    // The scaler writes one packed frame; the U and V addresses of the
    // record must follow the luma plane as the callers lay them out.
    if (dstU != dstY + std::size_t(dw) * dh || dstV != dstU + std::size_t(dw / 2) * (dh / 2))
        return Fail(EINVAL);
    // The source chroma follows its luma, U then V, with strides of the width and half the width.
    const std::uint8_t* srcU = src + std::size_t(sw) * sh;
    const std::uint8_t* srcV = srcU + std::size_t(sw / 2) * (sh / 2);
    SimScaleI420(src, srcU, srcV, sw, sh, sw, sw / 2, dstY, dw, dh);
    return 0;
}

void SimDisplayRegisterDevices()
{
    for (int i = 0; i < kSimFbCount; ++i)
        SimRegisterDevice("/dev/fb" + std::to_string(i), std::make_shared<SimFbDevice>(i));
    SimRegisterDevice("/dev/zv_pp", std::make_shared<SimPpDevice>());
}
