// The records are exchanged as raw bytes between processes (and stored on
// the board), so each field must land on its exact bytes, little-endian.
#include "bb_setup_records.h"
#include "zvbb_msg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Assembles the value byte by byte, so the result does not depend on LeField or on host byte
// order.
std::int32_t ReadLe32(const unsigned char* bytes, std::size_t offset)
{
    const unsigned char* p = bytes + offset;
    // The top byte is widened to unsigned before the 24-bit shift, so a byte of 0x80 or more does
    // not overflow a signed int.
    return static_cast<std::int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

TEST(Records, SettingsFieldsLandOnTheirBytes)
{
    // The 0xEE fill marks every byte no field write should touch.
    std::vector<unsigned char> raw(sizeof(BbSetupRecord), 0xEE);
    auto* setup = reinterpret_cast<BbSetupRecord*>(raw.data());
    struct Case { Le32 BbSetupRecord::*field; std::size_t offset; };
    const Case cases[] = {
        {&BbSetupRecord::frontResolution, 78}, {&BbSetupRecord::speakerVolume, 106},
        {&BbSetupRecord::timeZone, 118}, {&BbSetupRecord::parkingTime, 142},
        {&BbSetupRecord::parkingSensitivity, 150}, {&BbSetupRecord::voltCalibration, 186},
        {&BbSetupRecord::tempWakeUp, 218}, {&BbSetupRecord::ledOption2, 250},
        {&BbSetupRecord::dayCount, 270}, {&BbSetupRecord::language, 278},
    };
    // Each field gets its own negative value, from -123456 up to -114456, so all four bytes are
    // exercised.
    std::int32_t value = -123456;
    for (const Case& c : cases) {
        setup->*c.field = value;
        EXPECT_EQ(ReadLe32(raw.data(), c.offset), value) << "offset " << c.offset;
        EXPECT_EQ(static_cast<std::int32_t>(setup->*c.field), value);
        value += 1000;
    }
    // Bytes the store owns are left as they were.
    EXPECT_EQ(raw[146], 0xEE);
    // Offset 0 lies in storeOwned0 and 282 is the first byte of the tail storeOwned282.
    EXPECT_EQ(raw[0], 0xEE);
    EXPECT_EQ(raw[282], 0xEE);
}

TEST(Records, StatusRecordWideAndTextFields)
{
    std::vector<unsigned char> raw(sizeof(BbAppRecord), 0);
    auto* app = reinterpret_cast<BbAppRecord*>(raw.data());
    // Little-endian, so the low byte 0x08 lands first, at offset 114.
    app->storageReserveDelta = 0x0102030405060708ll;
    const unsigned char expected[8] = {8, 7, 6, 5, 4, 3, 2, 1};
    EXPECT_EQ(std::memcmp(raw.data() + 114, expected, 8), 0);
    app->dvrMode = 2;
    // Reads 2, adds 1 and writes the whole field back.
    app->dvrMode += 1;
    EXPECT_EQ(ReadLe32(raw.data(), 130), 3);

    BbSetText(app->swVersionText, "1.2.3-very-long-text");
    EXPECT_STREQ(app->swVersionText, "1.2.3-ver");  // cut to 9 characters and a NUL
    // Offset 68 is the first byte of hwVersionText; the padding loop stops at the field's 10
    // bytes.
    EXPECT_EQ(raw[68], 0);  // hwVersionText untouched
}

TEST(Records, MessageRecordLayout)
{
    ZVBBIpcMsg msg{};
    msg.id = ZVBB_UI_PARKING_OUT;
    msg.length = 4;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&msg);
    EXPECT_EQ(ReadLe32(bytes, 0), 280);
    EXPECT_EQ(ReadLe32(bytes, 4), 4);
}
