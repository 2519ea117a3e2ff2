// "/dev/spidev0.0": the Bosch G-sensor (BMA250 or BMA150, from the board
// configuration) as a register model behind full-duplex SPI transfers.
// Samples come from the world's motion model at the rate the bandwidth
// register sets; an axis' new-data bit is set when a sample was made since
// that axis was last read. With no chip fitted the bus reads zeros.
#include "dev_models.h"
#include "dev_common.h"
#include "sim_state.h"
#include "sim_state_block.h"

#include <linux/spi/spidev.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr unsigned long kSpiMessage1 = SPI_IOC_MESSAGE(1);
static_assert(kSpiMessage1 == 0x40206B00, "one-transfer SPI request code");

bool IsBma150(SimAccelChip chip) { return chip == SimAccelBma150; }

void ResetRegisters(SimStateBlock& b, SimAccelChip chip)
{
    for (auto& reg : b.accelReg)
        reg = 0;
    if (chip == SimAccelNone)
        return;
    if (IsBma150(chip)) {
        b.accelReg[0x00] = 0x02;
        b.accelReg[0x01] = 0x12;
        b.accelReg[0x14] = 0xA6;  // reserved bits 7..5 carry chip data
        b.accelReg[0x15] = 0x80;
    } else {
        b.accelReg[0x00] = chip == SimAccelBma250F9 ? 0xF9 : 0x03;
        b.accelReg[0x0F] = 0x03;
        b.accelReg[0x10] = 0x1F;
    }
}

double SamplesPerSecond(const SimStateBlock& b, SimAccelChip chip)
{
    if (IsBma150(chip)) {
        static const double bandwidth[8] = {25, 50, 100, 190, 375, 750, 1500, 1500};
        return 2 * bandwidth[b.accelReg[0x14] & 7];
    }
    int code = b.accelReg[0x10] & 0x1F;
    code = code < 0x08 ? 0x08 : code > 0x0F ? 0x0F : code;
    return 2 * 7.8125 * std::pow(2.0, code - 0x08);
}

double LsbPerG(const SimStateBlock& b, SimAccelChip chip)
{
    int rangeG = 2;
    if (IsBma150(chip)) {
        static const int ranges[4] = {2, 4, 8, 2};
        rangeG = ranges[(b.accelReg[0x14] >> 3) & 3];
    } else {
        switch (b.accelReg[0x0F] & 0x0F) {
        case 0x05: rangeG = 4; break;
        case 0x08: rangeG = 8; break;
        case 0x0C: rangeG = 16; break;
        default: rangeG = 2; break;
        }
    }
    return 512.0 / rangeG;
}

// The two data registers of `axis` for the sample the chip holds now.
void AxisBytes(SimStateBlock& b, SimAccelChip chip, int axis, std::uint8_t* lsb, std::uint8_t* msb)
{
    long long now = SimMonotonicMs();
    double rate = SamplesPerSecond(b, chip);
    auto index = static_cast<long long>(now * rate / 1000.0);
    long long sampleMs = static_cast<long long>(index * 1000.0 / rate);
    bool fresh = b.accelLastRead[axis].exchange(index) < index;
    long raw = std::lround(SimMotionSample(axis, sampleMs) * LsbPerG(b, chip));
    raw = raw < -512 ? -512 : raw > 511 ? 511 : raw;
    unsigned bits = static_cast<unsigned>(raw) & 0x3FF;
    *lsb = static_cast<std::uint8_t>(((bits & 3) << 6) | (fresh ? 1 : 0));
    *msb = static_cast<std::uint8_t>(bits >> 2);
}

class AccelDevice : public SimDevice {
public:
    int open(const std::string&, int flags) override
    {
        SimAccelChip chip = SimAccelChipFitted();
        SimStateBlock& b = SimBlock();
        if (b.accelReg[0x00] == 0 && chip != SimAccelNone)
            ResetRegisters(b, chip);
        return SimQuietDescriptor(flags);
    }

    int ioctl(int, unsigned long request, void* argument) override
    {
        if (int setting = SimSpiSettingRequest(request, argument); setting != -2) {
            if (setting < 0)
                errno = EFAULT;
            return setting;
        }
        if (request != kSpiMessage1) {
            errno = ENOTTY;
            return -1;
        }
        if (!argument) {
            errno = EFAULT;
            return -1;
        }
        auto* transfer = static_cast<spi_ioc_transfer*>(argument);
        size_t length = transfer->len;
        if (length == 0)
            return 0;
        std::vector<std::uint8_t> sent(length, 0);
        if (transfer->tx_buf)
            std::memcpy(sent.data(), reinterpret_cast<const void*>(static_cast<std::uintptr_t>(transfer->tx_buf)), length);
        std::vector<std::uint8_t> received(length, 0);
        Transfer(sent, received);
        if (transfer->rx_buf)
            std::memcpy(reinterpret_cast<void*>(static_cast<std::uintptr_t>(transfer->rx_buf)), received.data(), length);
        return static_cast<int>(length);
    }

private:
    static void Transfer(const std::vector<std::uint8_t>& sent, std::vector<std::uint8_t>& received)
    {
        SimAccelChip chip = SimAccelChipFitted();
        if (chip == SimAccelNone)
            return;  // nothing drives the bus
        SimStateBlock& b = SimBlock();
        int reg = sent[0] & 0x3F;
        if (sent[0] & 0x80) {
            // Burst read: data registers come from the sample of the moment.
            std::uint8_t data[6] = {};
            bool sampled[3] = {};
            for (size_t i = 1; i < sent.size(); ++i, ++reg) {
                if (reg >= 0x02 && reg <= 0x07) {
                    int axis = (reg - 2) / 2;
                    if (!sampled[axis]) {
                        AxisBytes(b, chip, axis, &data[axis * 2], &data[axis * 2 + 1]);
                        sampled[axis] = true;
                    }
                    received[i] = data[reg - 2];
                } else if (reg < kSimAccelRegisters) {
                    received[i] = b.accelReg[reg];
                }
            }
            return;
        }
        // Writes: (register, value) pairs.
        for (size_t i = 0; i + 1 < sent.size(); i += 2)
            WriteRegister(b, chip, sent[i] & 0x3F, sent[i + 1]);
    }

    static void WriteRegister(SimStateBlock& b, SimAccelChip chip, int reg, std::uint8_t value)
    {
        if (!IsBma150(chip) && reg == 0x14) {
            if (value == 0xB6)
                ResetRegisters(b, chip);  // soft reset
            return;
        }
        if (IsBma150(chip) && reg == 0x0A && (value & 0x02)) {
            ResetRegisters(b, chip);
            return;
        }
        if (reg <= 0x07)
            return;  // identification and data registers are read-only
        b.accelReg[reg] = value;
    }
};

// A cheap, stateless noise source: the same time gives the same value in
// every process.
double Noise(int axis, long long slot)
{
    std::uint64_t x = static_cast<std::uint64_t>(slot) * 0x9E3779B97F4A7C15ull + static_cast<std::uint64_t>(axis) * 0xBF58476D1CE4E5B9ull;
    x ^= x >> 31;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 29;
    return static_cast<double>(x % 20001) / 10000.0 - 1.0;  // -1 .. 1
}

}  // namespace

double SimMotionSample(int axis, long long ms)
{
    SimStateBlock& b = SimBlock();
    double g = axis == 2 ? 1.0 : 0.0;  // the camera stands upright: gravity on z
    g += 0.012 * Noise(axis, ms / 4);
    if (b.driving) {
        const double t = ms / 1000.0;
        g += 0.05 * std::sin(2 * M_PI * 11.0 * t + axis) + 0.04 * Noise(axis + 7, ms / 20);
        // Bumps in the road: one in every 700 ms, 120 ms long, 0.14 to
        // 0.30 g, mostly vertical. They keep a driving car from looking
        // parked and let a parked car's recorder tell that it is moving.
        long long slot = ms / 700;
        long long since = ms - (slot * 700 + static_cast<long long>((Noise(9, slot) + 1) * 250));
        if (since >= 0 && since < 120) {
            double strength = 0.22 + 0.08 * Noise(8, slot);
            double share = axis == 2 ? 1.0 : 0.4 * Noise(10 + axis, slot);
            g += strength * share * std::sin(M_PI * since / 120.0);
        }
    }
    // A shock: 25 ms rise, 100 ms at full strength, 25 ms fall.
    long long since = ms - b.shockStartMs;
    if (since >= 0 && since < 150 && b.shockAxis == axis) {
        double shape = since < 25 ? since / 25.0 : since < 125 ? 1.0 : (150 - since) / 25.0;
        g += b.shockMilliG / 1000.0 * shape;
    }
    return g;
}

std::shared_ptr<SimDevice> SimMakeAccelDevice()
{
    return std::make_shared<AccelDevice>();
}
