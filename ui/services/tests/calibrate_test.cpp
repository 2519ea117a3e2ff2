// The calibration matrix (collinear points, 12-bit extremes) and the
// calibration file (24 bytes; anything else is no calibration).
#include "calibrate.h"
#include "fake_ports.h"
#include "temp_board.h"
#include "touch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The simulated board's panel: skewed, y reversed, 12-bit.
TouchPoint Raw(int x, int y)
{
    // Models the panel as a skewed linear map. For example, Raw(48, 32) gives x = 180 + 355.2 +
    // 9.6 + 0.5, truncated to 545, and y = 3900 − 358.4 + 7.2 + 0.5, truncated to 3549. The +0.5
    // rounds to nearest because every value here is positive.
    return {static_cast<int>(180 + x * 7.4 + y * 0.3 + 0.5), static_cast<int>(3900 - y * 11.2 + x * 0.15 + 0.5)};
}

// Three targets spread over the 480x320 screen and not on one line, used both by the matrix cases
// and by the file tests.
const TouchPoint kTargets[3] = {{48, 32}, {431, 160}, {240, 159}};

TEST(CalibrationMatrix, MapsRawPointsBackToTheirPixelsOrRefusesThem)
{
    struct Case {
        const char* name;
        TouchPoint display[3];
        TouchPoint raw[3];
        int result;
    };
    // In the collinear case the third raw point lies on the line through the first two: the slope
    // is 1000 / 2000, so x 2050 gives y 100 + 975 = 1075.
    const Case cases[] = {
        {"the board's panel", {kTargets[0], kTargets[1], kTargets[2]},
            {Raw(48, 32), Raw(431, 160), Raw(240, 159)}, 0},
        // Corners of a full-range 12-bit panel: the constant terms pass 2^31.
        {"full 12-bit range", {{0, 0}, {479, 0}, {0, 319}}, {{4095, 4095}, {0, 4095}, {4095, 0}}, 0},
        {"collinear raw points", {kTargets[0], kTargets[1], kTargets[2]}, {{100, 100}, {2100, 1100}, {4100 / 2, 1075}}, -1},
        {"collinear on one axis", {kTargets[0], kTargets[1], kTargets[2]}, {{500, 900}, {1500, 900}, {3500, 900}}, -1},
        {"two points alike", {kTargets[0], kTargets[1], kTargets[2]}, {{700, 800}, {700, 800}, {2000, 3000}}, -1},
        {"a point out of the controller's range", {kTargets[0], kTargets[1], kTargets[2]},
            {{700, 800}, {0x7FFFFFFF, 800}, {2000, -3000}}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TouchMatrix matrix;
        ASSERT_EQ(setCalibrationMatrix(c.display, c.raw, &matrix), c.result);
        if (c.result != 0) {
            TouchPoint out {-7, -7};
            EXPECT_EQ(getDisplayPoint(&out, &c.raw[0], &matrix), -1) << "the matrix stays unset";
            continue;
        }
        for (int i = 0; i < 3; ++i) {
            TouchPoint out;
            ASSERT_EQ(getDisplayPoint(&out, &c.raw[i], &matrix), 0);
            // A tolerance of one pixel allows for Raw's rounding to whole raw units.
            EXPECT_NEAR(out.x, c.display[i].x, 1);
            EXPECT_NEAR(out.y, c.display[i].y, 1);
        }
    }
}

TEST(CalibrationMatrix, EveryPixelOfTheBoardsPanelComesBackWithinOnePixel)
{
    TouchPoint raw[3] = {Raw(48, 32), Raw(431, 160), Raw(240, 159)};
    TouchMatrix matrix;
    ASSERT_EQ(setCalibrationMatrix(kTargets, raw, &matrix), 0);
    // The corners and one inner pixel lie away from the three targets, so this checks that the
    // matrix holds over the whole screen and not just at the calibration points.
    for (auto [x, y] : {std::pair<int, int> {0, 0}, {479, 319}, {479, 0}, {0, 319}, {137, 251}}) {
        TouchPoint in = Raw(x, y), out;
        ASSERT_EQ(getDisplayPoint(&out, &in, &matrix), 0);
        EXPECT_NEAR(out.x, x, 1) << x << "," << y;
        EXPECT_NEAR(out.y, y, 1) << x << "," << y;
    }
}

class CalibrationFileTest : public ::testing::Test {
protected:
    void SetUp() override { b.ports.touch = &touch; }

    void WriteFile(const std::string& bytes)
    {
        zvtest::WriteFile(root.host(CalibrationFilePath(480, 320)), bytes);
    }

    // Encodes each coordinate as four bytes, low byte first, x before y, giving 24 bytes for three
    // points. For example, 545 becomes 21 02 00 00, and negative values pass through unsigned as
    // their two's-complement bytes.
    static std::string Points(const TouchPoint raw[3])
    {
        std::string bytes;
        for (int i = 0; i < 3; ++i) {
            for (int value : {raw[i].x, raw[i].y}) {
                for (int shift = 0; shift < 32; shift += 8)
                    bytes.push_back(static_cast<char>((static_cast<unsigned>(value) >> shift) & 0xFF));
            }
        }
        return bytes;
    }

    // Declared in this order so the temporary board root exists before the fake board and the
    // service, and the service is built from the already constructed FakeBoard's ports.
    zvtest::TempBoardRoot root;
    FakeBoard b;
    TouchService touch {b.ports};
};

TEST_F(CalibrationFileTest, AFileOfThreePointsCalibratesAndAnythingElseIsNoCalibration)
{
    const TouchPoint raw[3] = {Raw(48, 32), Raw(431, 160), Raw(240, 159)};
    const std::string good = Points(raw);
    ASSERT_EQ(good.size(), 24u);
    const TouchPoint line[3] = {{100, 100}, {200, 200}, {300, 300}};
    // Fills the 24 bytes with values a 12-bit controller never reports, which the file load must
    // refuse just like a malformed file.
    const TouchPoint wild[3] = {{-2147483647 - 1, 5}, {2147483647, 2147483647}, {3, -9}};
    struct Case {
        const char* name;
        bool present;
        std::string bytes;
        int result;
    };
    const Case cases[] = {
        {"24 bytes", true, good, 1},
        {"missing", false, "", 0},
        {"16 bytes", true, good.substr(0, 16), 0},
        {"23 bytes", true, good.substr(0, 23), 0},
        {"25 bytes", true, good + "x", 0},
        {"empty", true, "", 0},
        {"collinear points", true, Points(line), 0},
        {"numbers no panel gives", true, Points(wild), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no file and no matrix, so an earlier case's calibration cannot
        // make this one pass.
        RemoveCalibrationFile(480, 320);
        touch.ResetCalibration(false);
        if (c.present)
            WriteFile(c.bytes);
        testing::internal::CaptureStderr();
        EXPECT_EQ(touch.GetCalibration(kTargets), c.result);
        std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(touch.Calibrated(), c.result == 1);
        // The open error is checked only when the file is absent or not 24 bytes long; for
        // well-sized files whose points are refused, the test asserts nothing about stderr.
        if (c.result == 0 && (!c.present || c.bytes.size() != 24)) {
            EXPECT_NE(errors.find("_LoadCalData: Can't open file! \"/usr/res/data/calibration_tsc2007_480x320.dat\""),
                std::string::npos) << errors;
        }
    }
}

TEST_F(CalibrationFileTest, SavingWritesTheThreeRawPointsAndRemovingForgetsThem)
{
    const TouchPoint raw[3] = {Raw(48, 32), Raw(431, 160), Raw(240, 159)};
    ASSERT_EQ(touch.SetCalibration(kTargets, raw, true), 1);
    EXPECT_EQ(zvtest::ReadFile(root.host("/usr/res/data/calibration_tsc2007_480x320.dat")), Points(raw));

    // Collinear points are refused and change neither the file nor the matrix.
    const TouchPoint line[3] = {{100, 100}, {200, 200}, {300, 300}};
    EXPECT_EQ(touch.SetCalibration(kTargets, line, true), 0);
    EXPECT_TRUE(touch.Calibrated());
    EXPECT_EQ(zvtest::ReadFile(root.host("/usr/res/data/calibration_tsc2007_480x320.dat")), Points(raw));

    // Resetting with false drops the matrix but leaves the file, so GetCalibration loads it again;
    // with true the file goes too, and loading then fails.
    touch.ResetCalibration(false);
    EXPECT_FALSE(touch.Calibrated());
    EXPECT_EQ(touch.GetCalibration(kTargets), 1);
    touch.ResetCalibration(true);
    testing::internal::CaptureStderr();
    EXPECT_EQ(touch.GetCalibration(kTargets), 0);
    // Capture ends here and its text is dropped; it only keeps the expected load error off the
    // test output.
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(touch.Calibrated());
}

}  // namespace
