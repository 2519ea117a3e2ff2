#include "board_root.h"
#include "temp_board.h"

#include <gtest/gtest.h>

TEST(BoardRootDeathTest, SimulatedBoardRefusesTheHostRoot)
{
    zvtest::TempBoardRoot root;
    setenv("ZV_BOARD_ROOT", "/", 1);
    EXPECT_EXIT(BoardPath("/dev/rtc0"), testing::ExitedWithCode(70), "refuses");
}

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

// The board's folders are host folders: links put in them (on the card,
// which as FAT has none) must never carry a board path out of the root.
TEST(BoardRoot, NoBoardPathLeadsOutOfTheRootThroughALink)
{
    namespace fs = std::filesystem;
    zvtest::TempBoardRoot root;
    zvtest::TempBoardRoot outside;  // stands for any host folder
    root.select();
    zvtest::WriteFile(outside.host("/victim"), "host data");
    fs::create_directories(root.host("/mnt/mmc/NORMAL"));
    zvtest::WriteFile(root.host("/mnt/mmc/NORMAL/a.avi"), "card data");
    struct Case {
        const char* link;    // board path of the link
        std::string target;  // what it points at
        const char* use;     // board path used through it
        bool reachable;
    };
    const Case cases[] = {
        {"/mnt/mmc/EVENT", outside.path(), "/mnt/mmc/EVENT/victim", false},
        {"/mnt/mmc/PARK", "../../../../../../../../" + outside.path(), "/mnt/mmc/PARK/victim", false},
        {"/mnt/mmc/up", "../..", "/mnt/mmc/up/../victim", false},
        {"/mnt/mmc/new.tmp", outside.host("/created"), "/mnt/mmc/new.tmp", false},
        {"/mnt/mmc/loop", "loop", "/mnt/mmc/loop/x", false},
        {"/mnt/mmc/ALIAS", "NORMAL", "/mnt/mmc/ALIAS/a.avi", true},
        {"/mnt/mmc/ABS", root.host("/mnt/mmc/NORMAL"), "/mnt/mmc/ABS/a.avi", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        ASSERT_EQ(symlink(c.target.c_str(), root.host(c.link).c_str()), 0);
        std::string host = BoardPath(c.use);
        int fd = open(host.c_str(), O_RDWR | O_CREAT, 0644);
        EXPECT_EQ(fd >= 0, c.reachable) << host;
        if (fd >= 0)
            close(fd);
        if (!c.reachable) {
            EXPECT_NE(unlink(host.c_str()), 0);
            EXPECT_NE(rename(root.host("/mnt/mmc/NORMAL/a.avi").c_str(), host.c_str()), 0);
        }
    }
    EXPECT_EQ(zvtest::ReadFile(outside.host("/victim")), "host data");
    EXPECT_FALSE(fs::exists(outside.host("/created")));
    EXPECT_EQ(zvtest::ReadFile(root.host("/mnt/mmc/NORMAL/a.avi")), "card data");
    EXPECT_EQ(BoardPath("/mnt/mmc/NORMAL/a.avi"), root.path() + "/mnt/mmc/NORMAL/a.avi");
}
