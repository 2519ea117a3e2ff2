// Installing the build's board files: a file there that is a link (the
// fonts link to the PC's own) lands at its own place under the board root,
// and the file it points to is never touched.
#include "install.h"
#include "temp_board.h"

#include <gtest/gtest.h>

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
