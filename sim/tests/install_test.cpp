// Installing the build's board files: a file there that is a link (the
// fonts link to the PC's own) lands at its own place under the board root,
// and the file it points to is never touched.
#include "install.h"
#include "sim_state.h"
#include "temp_board.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>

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

// The board changes its own files (an upgrade replaces a sound in place):
// the build tree and other boards made from it keep theirs. A file that
// changed in the build is taken again at the next start.
TEST(InstallTest, BoardFilesNeverShareStorageWithTheBuildTree)
{
    zvtest::TempBoardRoot buildRoot;
    std::string build = buildRoot.host("/build");
    std::string built = build + "/board-files/usr/pcm/beep.pcm";
    zvtest::WriteFile(built, "the build's beep");

    zvtest::TempBoardRoot board;
    SimInstallBoard(build);
    std::string placed = board.host("/usr/pcm/beep.pcm");
    struct stat one {}, two {};
    ASSERT_EQ(stat(built.c_str(), &one), 0);
    ASSERT_EQ(stat(placed.c_str(), &two), 0);
    EXPECT_FALSE(one.st_dev == two.st_dev && one.st_ino == two.st_ino);
    {
        std::ofstream inPlace(placed, std::ios::trunc);  // the board writes into its file
        inPlace << "the board's own beep";
    }
    EXPECT_EQ(zvtest::ReadFile(built), "the build's beep");

    zvtest::WriteFile(built, "a rebuilt beep");
    SimInstallBoard(build);
    EXPECT_EQ(zvtest::ReadFile(placed), "a rebuilt beep");
    EXPECT_FALSE(fs::exists(placed + ".install-new"));
}

// The configuration is a few lines: a huge (sparse) file is refused at once
// with a word, not read into memory for seconds and then ignored.
TEST(InstallTest, AnOversizedBoardConfigurationIsRefused)
{
    zvtest::TempBoardRoot board;
    std::string path = board.host("/.sim/board.conf");
    zvtest::WriteFile(path, "watchdog = off\n");
    fs::resize_file(path, 2ull << 30);
    std::string error;
    EXPECT_FALSE(SimLoadBoardConfig(&error));
    EXPECT_NE(error.find("larger than 64 KiB"), std::string::npos) << error;
    // Up to the limit it is read as a configuration.
    std::string comments;
    while (comments.size() + 39 + 15 <= 64 * 1024)
        comments += "# a comment line of forty bytes ......\n";
    zvtest::WriteFile(path, comments + "watchdog = off\n");
    EXPECT_TRUE(SimLoadBoardConfig(&error)) << error;
}
