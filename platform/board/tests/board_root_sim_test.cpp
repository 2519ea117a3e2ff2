#include "board_root.h"
#include "temp_board.h"

#include <gtest/gtest.h>

TEST(BoardRootDeathTest, SimulatedBoardRefusesTheHostRoot)
{
    zvtest::TempBoardRoot root;
    setenv("ZV_BOARD_ROOT", "/", 1);
    EXPECT_EXIT(BoardPath("/dev/rtc0"), testing::ExitedWithCode(70), "refuses");
}
