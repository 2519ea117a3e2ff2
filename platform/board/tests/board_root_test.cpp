/*
 * Checks how a temporary board root turns board paths into host paths. Absolute paths go under the
 * root, and relative ones stay as given. Trailing slashes in ZV_BOARD_ROOT change neither the path
 * nor the id, and each new root gets its own 16-character id.
 */
#include "board_root.h"
#include "temp_board.h"

#include <gtest/gtest.h>

TEST(BoardRoot, MapsBoardPathsUnderTheRoot)
{
    zvtest::TempBoardRoot root;
    EXPECT_EQ(BoardPath("/mnt/mmc"), root.path() + "/mnt/mmc");
    EXPECT_EQ(BoardPath("relative/file"), "relative/file");
    EXPECT_EQ(BoardRoot(), root.path());
}

TEST(BoardRoot, TrailingSlashesDoNotChangeTheRootOrItsId)
{
    zvtest::TempBoardRoot root;
    std::string id = BoardId();
    setenv("ZV_BOARD_ROOT", (root.path() + "//").c_str(), 1);
    EXPECT_EQ(BoardPath("/dev/rtc0"), root.path() + "/dev/rtc0");
    EXPECT_EQ(BoardId(), id);
}

TEST(BoardRoot, TwoBoardsHaveDifferentIds)
{
    zvtest::TempBoardRoot first;
    std::string a = BoardId();
    zvtest::TempBoardRoot second;
    EXPECT_NE(BoardId(), a);
    EXPECT_EQ(BoardId().size(), 16u);
}
