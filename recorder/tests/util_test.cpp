// Date helpers, CRC-16, the time text bound and the progress line format.
#include "app_util.h"
#include "dvr_time.h"

#include "temp_board.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(CalcDays, CountsFromFirstJanuary1970AsDayOne)
{
    struct Case {
        DvrDate date;
        int days;
    };
    // Day one is 1 January 1970. For 1 March 2012: 42 years × 365 + 10 leap days = 15340, plus 60
    // days of January and a leap February gives 15400, plus one for day one gives 15401.
    const Case cases[] = {
        {{1, 1, 1970}, 1},
        {{31, 12, 1970}, 365},
        {{1, 1, 1971}, 366},
        {{1, 3, 2012}, 15401},    // 60 days into a leap year after 42 years
        {{29, 2, 2012}, 15400},
        {{1, 3, 2100}, 47542},    // 2100 is not a leap year
        {{1, 3, 2000}, 11018},    // 2000 is
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalcDays(&c.date), c.days) << c.date.day << "." << c.date.month << "." << c.date.year;
}

TEST(IsLeapYear, GregorianRule)
{
    EXPECT_TRUE(IsLeapYear(2012));
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_FALSE(IsLeapYear(2023));
}

TEST(Crc16, XmodemCheckValues)
{
    // Empty input, a null pointer with length 0, and four zero bytes all give 0. The register
    // starts at zero, and zero bytes leave it there.
    EXPECT_EQ(Crc16("abc", 3), 0x9DD6);
    EXPECT_EQ(Crc16("123456789", 9), 0x31C3);  // the standard check value
    EXPECT_EQ(Crc16("", 0), 0);
    EXPECT_EQ(Crc16(nullptr, 0), 0);
    const unsigned char zeros[4] = {};
    EXPECT_EQ(Crc16(zeros, sizeof zeros), 0);
}

TEST(GetCurrentTime, NeedsSixteenBytesAndLeavesShortBuffersUntouched)
{
    char shortBuffer[15];
    std::memset(shortBuffer, 'Q', sizeof shortBuffer);
    // A 15-byte buffer is refused with nullptr, and none of its bytes are written.
    EXPECT_EQ(GetCurrentTime(shortBuffer, sizeof shortBuffer), nullptr);
    for (char c : shortBuffer)
        EXPECT_EQ(c, 'Q');

    char buffer[16];
    ASSERT_EQ(GetCurrentTime(buffer, sizeof buffer), buffer);
    std::string text = buffer;
    // The text is eight digits, an underscore at index 8, and six digits: 15 characters plus the
    // terminator make the 16 bytes needed.
    ASSERT_EQ(text.size(), 15u) << text;
    EXPECT_EQ(text[8], '_');
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i != 8) {
            EXPECT_TRUE(text[i] >= '0' && text[i] <= '9') << text;
        }
}

TEST(OemAppPrintf, ColouredLineAndNothingForNull)
{
    testing::internal::CaptureStdout();
    OEM_APP_Printf("g_mdenable(%d)", 1);
    OEM_APP_Printf(nullptr);
    // The formatted text is wrapped in ANSI colour codes, brackets and a CR LF, and the null call
    // prints nothing.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\33[1;33;44m [g_mdenable(1)] \33[0m\r\n");
}

TEST(DvrGetmsTime, FollowsTheMonotonicClockOrTheInjectedOne)
{
    zvtest::TempBoardRoot board;  // the board's own clock since boot
    long a = DVRGetmsTime();
    long b = DVRGetmsTime();
    EXPECT_GE(b - a, 0);
    // An injected source replaces the clock; passing nullptr restores the board's own clock.
    DVRSetmsTimeSource([] { return 60001L; });
    EXPECT_EQ(DVRGetmsTime(), 60001);
    DVRSetmsTimeSource(nullptr);
    EXPECT_NE(DVRGetmsTime(), 60001);
}

TEST(BboxMemory, AllocationIsZeroed)
{
    auto* p = static_cast<unsigned char*>(BBOX_AllocateMem(64));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(p[i], 0);
    // Only the first allocation is checked for zeroed bytes; the reallocated block is just checked
    // to be non-null and freed.
    p = static_cast<unsigned char*>(BBOX_ReallocateMem(p, 128));
    ASSERT_NE(p, nullptr);
    BBOX_FreeMem(p);
}
