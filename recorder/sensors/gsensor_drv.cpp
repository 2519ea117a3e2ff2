// Driver of the Bosch BMA150 / BMA250 accelerometers on SPI.
#include "gsensor_drv.h"

#include "board.h"

#include <linux/spi/spidev.h>

#include <cstdio>
#include <cstring>

// Null until virtual_drv_select() points it at g_bosch, the only driver defined here.
GSensorDrv* cur_gsensor_drv = nullptr;
char str_gsensor[GSENSOR_TEXT_SIZE];
int len_gsensor = 0;

namespace {

// Built from the kernel's SPI_IOC_MESSAGE macro; the static_assert pins the request number that
// board_ioctl receives.
constexpr unsigned long kSpiMessage1 = SPI_IOC_MESSAGE(1);
static_assert(kSpiMessage1 == 0x40206B00, "one-transfer SPI request");
// A read moves at most 10 data bytes, so Transfer never needs more than 11 bytes: the register
// address plus the data.
constexpr int kMaxRead = 10;
constexpr int kUnidentified = 2;

// Fields follow GSensorDrv in order; handle stays -1 and chipId stays kUnidentified until
// BOSCH_motion_enable runs.
GSensorDrv g_bosch = {
    10, "Bosch", "Bosch motion", kUnidentified, -1,
    BOSCH_motion_enable, nullptr, BOSCH_motion_read, BOSCH_motion_write,
    BOSCH_motion_reset, BOSCH_motion_selftest, BOSCH_motion_checkid, BOSCH_motion_read_xyz,
};

// Latest 10-bit value per axis and which axes have reported new data.
std::uint16_t g_axis[3];
// Bit n is set once axis n has shown new data. Bits are never cleared except by
// BOSCH_motion_forget, so after the first full set an axis without new data keeps reporting its
// previous value.
unsigned g_seen = 0;
// Whether the chip answered with an id this driver knows; an unknown chip
// is left alone and gives no readings, so it can never raise an event.
bool g_known = false;

// Op 0 ends a table, op 1 reads and prints the register, and any other op writes `value` to `reg`.
struct Step {
    int op;  // 0 end, 1 read and print, else write
    int reg;
    std::uint8_t value;
};

const Step kBma250[] = {{2, 0x14, 0xB6}, {2, 0x0F, 0x03}, {2, 0x10, 0x0F}, {0, 0, 0}};

// One full-duplex transfer of `length` bytes in `buffer` (sent and received).
bool Transfer(std::uint8_t* buffer, int length)
{
    // The same buffer is sent and received, so the chip's reply overwrites it in place: byte 0
    // carries the address out, and bytes 1.. carry the data back.
    spi_ioc_transfer transfer{};
    transfer.tx_buf = reinterpret_cast<std::uintptr_t>(buffer);
    transfer.rx_buf = reinterpret_cast<std::uintptr_t>(buffer);
    transfer.len = static_cast<unsigned>(length);
    return board_ioctl(g_bosch.handle, kSpiMessage1, &transfer) >= 0;
}

// Write results are ignored, and a failed op 1 read prints 00.
void RunTable(const Step* table)
{
    for (const Step* s = table; s->op != 0; ++s) {
        if (s->op == 1) {
            std::uint8_t value = 0;
            BOSCH_motion_read(s->reg, 1, &value);
            std::printf("BOSCH: Read: %02X = %02X\n", s->reg, value);
        } else {
            BOSCH_motion_write(s->reg, 1, s->value);
        }
    }
}

}  // namespace

void virtual_drv_select()
{
    cur_gsensor_drv = &g_bosch;
}

// Bit 7 of the address marks a read. Reading 2 bytes from 0x02 sends 0x82 and two pad bytes in one
// 3-byte transfer. The result is 0 for a non-positive length, a null destination or a failed
// transfer, and otherwise the number of bytes copied.
int BOSCH_motion_read(int reg, int length, std::uint8_t* destination)
{
    if (length > kMaxRead)
        length = kMaxRead;
    if (length <= 0 || !destination)
        return 0;
    std::uint8_t buffer[kMaxRead + 1] = {};
    buffer[0] = static_cast<std::uint8_t>(reg | 0x80);
    if (!Transfer(buffer, length + 1))
        return 0;
    std::memcpy(destination, buffer + 1, static_cast<size_t>(length));
    return length;
}

// Bit 7 is cleared to mark a write. Exactly one byte is written whatever the length argument is,
// and the result is 1 even if the transfer fails.
int BOSCH_motion_write(int reg, int, std::uint8_t value)
{
    std::uint8_t buffer[2] = {static_cast<std::uint8_t>(reg & 0x7F), value};
    Transfer(buffer, 2);
    return 1;
}

int BOSCH_motion_reset()
{
    return 0;
}

int BOSCH_motion_selftest()
{
    return 0;
}

// Id and revision come from one 2-byte read. If that read fails, both bytes stay 0 and the id is
// 0, which BOSCH_motion_enable treats as unknown.
int BOSCH_motion_checkid(int* id)
{
    std::uint8_t bytes[2] = {};
    BOSCH_motion_read(0x00, 2, bytes);
    std::printf("BOSCH: ID = %02X, REV = %02X\n", bytes[0], bytes[1]);
    if (id)
        *id = bytes[0];
    return bytes[0];
}

int BOSCH_motion_enable(int handle)
{
    // The handle must be stored before checkid, because Transfer sends through g_bosch.handle.
    g_bosch.handle = handle;
    int id = BOSCH_motion_checkid(nullptr);
    g_bosch.chipId = id;
    if (id == 0x03 || id == 0xF9) {
        g_known = true;
        RunTable(kBma250);
    } else if ((id & 3) == 2) {
        g_known = true;
        g_bosch.chipId = 2;
        std::uint8_t reg14 = 0;
        BOSCH_motion_read(0x14, 1, &reg14);
        // Bits 7..5 of register 0x14 hold factory data and must be kept.
        const Step bma150[] = {{2, 0x0A, 0x40},
            {2, 0x14, static_cast<std::uint8_t>(0x02 | (reg14 & 0xE0))},
            {2, 0x15, 0x81},
            {0, 0, 0}};
        RunTable(bma150);
    } else {
        // Returns 1 anyway, but read_xyz will give no readings.
        g_known = false;
        std::printf("BOSCH: unknown chip id %02X, not programmed\n", id);
    }
    return 1;
}

int BOSCH_motion_read_xyz(int* x, int* y, int* z, char* text)
{
    int* out[3] = {x, y, z};
    // Outputs are zeroed first, so every return of 0 leaves 0 on each axis given.
    for (int* o : out)
        if (o)
            *o = 0;
    if (!g_known)
        return 0;
    for (int axis = 0; axis < 3; ++axis) {
        std::uint8_t bytes[2] = {};
        if (BOSCH_motion_read(0x02 + 2 * axis, 2, bytes) != 2)
            continue;
        // Bit 0 of the low register is the new-data flag. The value's two low bits sit in bits
        // 7..6 of that register and its high eight bits in the next one, so bytes 0x40 and 0x10
        // give 0x041.
        if (bytes[0] & 1) {
            g_axis[axis] = static_cast<std::uint16_t>(((bytes[0] >> 6) | (bytes[1] << 2)) & 0x3FF);
            g_seen |= 1u << axis;
        }
    }
    if (g_seen != 7)
        return 0;
    int value[3];
    for (int axis = 0; axis < 3; ++axis) {
        // Sign-extends the 10 bits, then divides by 4 into -128..127. For example, 0x200 gives
        // -512 and then -128, and 0x3FC gives -4 and then -1.
        int raw = g_axis[axis] >= 512 ? g_axis[axis] - 1024 : g_axis[axis];
        value[axis] = raw / 4;  // truncates toward zero: -1 reads as 0
        if (out[axis])
            *out[axis] = value[axis];
    }
    int length = 0;
    if (text) {
        length = std::snprintf(text, GSENSOR_TEXT_SIZE, "x %+04d[%04x] y %+04d[%04x] z %+04d[%04x]", value[0], g_axis[0],
            value[1], g_axis[1], value[2], g_axis[2]);
    }
    // With no text buffer, the result is 1, so any reading returns more than 0.
    return length > 0 ? length : 1;
}

// Clears every bit of state, so the next enable identifies and programs the chip as if for the
// first time.
void BOSCH_motion_forget()
{
    g_seen = 0;
    g_known = false;
    std::memset(g_axis, 0, sizeof g_axis);
    g_bosch.chipId = kUnidentified;
    g_bosch.handle = -1;
}
