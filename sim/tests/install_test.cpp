// Installing the build's board files: a file there that is a link (the
// fonts link to the PC's own) lands at its own place under the board root,
// and the file it points to is never touched.
#include "install.h"
#include "sim_state.h"
#include "temp_board.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

TEST(InstallTest, LinkedBoardFilesStayInsideTheBoardRoot)
{
    zvtest::TempBoardRoot outside;  // stands for the PC's own folders
    std::string host = outside.host("/share/fonts/Font.ttf");
    zvtest::WriteFile(host, "the PC's font");
    std::string build = outside.host("/build");
    fs::create_directories(build + "/board-files/usr/res/fonts");
    fs::create_symlink(host, build + "/board-files/usr/res/fonts/Font.ttf");
    zvtest::WriteFile(build + "/board-files/usr/res/theme.xml", "<theme/>");

    zvtest::TempBoardRoot board;
    SimInstallBoard(build);
    EXPECT_EQ(zvtest::ReadFile(host), "the PC's font");
    EXPECT_TRUE(fs::is_regular_file(host) && !fs::is_symlink(host));
    EXPECT_EQ(zvtest::ReadFile(board.host("/usr/res/fonts/Font.ttf")), "the PC's font");
    EXPECT_EQ(zvtest::ReadFile(board.host("/usr/res/theme.xml")), "<theme/>");
}

// A new board leaves the factory with its touch calibration and settings
// stored; a board that has run before keeps what its owner left.
TEST(InstallTest, NewBoardIsCalibratedAtTheFactory)
{
    zvtest::TempBoardRoot build;
    fs::create_directories(build.host("/board-files"));
    zvtest::TempBoardRoot board;
    SimInstallBoard(build.path());
    const std::string calibration = board.host("/usr/res/data/calibration_tsc2007_480x320.dat");
    const std::string settings = board.host("/mnt/userdata/setup.dat");
    ASSERT_TRUE(fs::exists(calibration));
    EXPECT_EQ(fs::file_size(calibration), 24u);  // three raw points, x and y as int32
    EXPECT_TRUE(fs::exists(settings));
    // The calibration is what the panel reports at the three targets.
    std::string raw = zvtest::ReadFile(calibration);
    std::int32_t first[2];
    std::memcpy(first, raw.data(), sizeof first);
    int x = 0, y = 0;
    SimTouchRaw(48, 32, &x, &y);
    EXPECT_EQ(first[0], x);
    EXPECT_EQ(first[1], y);

    // Once the board has run, its owner's removal of the settings stands.
    zvtest::WriteFile(board.host("/.sim/board.conf"), "watchdog on\n");
    fs::remove(settings);
    fs::remove(calibration);
    SimInstallBoard(build.path());
    EXPECT_FALSE(fs::exists(settings));
    EXPECT_FALSE(fs::exists(calibration));
}
