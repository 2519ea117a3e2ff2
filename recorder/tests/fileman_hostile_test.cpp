// Card trees the inventory must survive: links (a FAT card has none, but a
// card read on a PC or a simulated one may), near-miss names, files where
// folders belong, long names, a folder of thousands of files.
#include "card_fixture.h"

#include <algorithm>
#include <functional>

namespace {

using cardtest::CardTest;

// File and Host are made public here so the tree builders in the table, which are lambdas outside
// the class, can call them through the fixture reference.
class HostileCard : public CardTest {
public:
    using CardTest::File;
    using CardTest::Host;
};

// One hostile tree: make builds it on the card and outside it, listed counts the NORMAL recordings
// expected beside the good file, and started is what Start must return (1 unless the row says 0).
struct Tree {
    const char* what;
    std::function<void(HostileCard&, const std::string& outside)> make;
    int listed;  // NORMAL recordings listed beside the one good file
    int started = 1;
};

TEST_F(HostileCard, TheInventoryListsOnlyRealRecordingsAndTouchesNothingElse)
{
    namespace fs = std::filesystem;
    // A second root holds the host folder the links point at.
    zvtest::TempBoardRoot outsideRoot;
    // Selected again so the card's board paths resolve under the fixture's own root.
    m_root.select();
    const std::string outside = outsideRoot.path();
    const std::string good = "/mnt/mmc/NORMAL/20140307_081500/20140307_081500_I2.avi";
    // Parent folders are made first because create_symlink does not make them.
    auto link = [](HostileCard& t, const std::string& boardPath, const std::string& target) {
        fs::create_directories(fs::path(t.Host(boardPath)).parent_path());
        fs::create_symlink(target, t.Host(boardPath));
    };
    const Tree trees[] = {
        {"a sub-folder that is a link to a host folder",
            [&](HostileCard& t, const std::string& o) { link(t, "/mnt/mmc/NORMAL/20140307_090000", o + "/rec"); }, 0},
        {"a kind folder that is a link to a host folder",
            [&](HostileCard& t, const std::string& o) { link(t, "/mnt/mmc/EVENT", o + "/rec"); }, 0,
            0},  // refused as a file in its place is
        {"a recording that is a link to a host file",
            [&](HostileCard& t, const std::string& o) {
                // Points at the host file the loop checks is still intact after the build.
                link(t, "/mnt/mmc/NORMAL/20140307_081500/20140307_081600_I2.avi", o + "/rec/20140307_090000_I2.avi");
            }, 0},
        // Names whose stat fails stop the build as any unreadable entry does
        // (the card then needs a format); nothing is followed or removed.
        {"a dangling link named like a sub-folder",
            [&](HostileCard& t, const std::string&) { link(t, "/mnt/mmc/NORMAL/20140307_100000", "/nonexistent/folder"); },
            0, 0},
        {"a link loop", [&](HostileCard& t, const std::string&) { link(t, "/mnt/mmc/NORMAL/20140307_110000", "20140307_110000"); },
            0, 0},
        {"a file where a sub-folder belongs", [](HostileCard& t, const std::string&) { t.File("/mnt/mmc/NORMAL/20140307_120000", 5); }, 0},
        {"near-miss names",
            [](HostileCard& t, const std::string&) {
                // Each name misses the valid form by one thing: a short or long folder time, a
                // letter in the date, an extension too long or too short, a doubled channel digit,
                // a leading space.
                for (const char* name : {"/mnt/mmc/NORMAL/20140307_09000/20140307_090000_I2.avi",
                         "/mnt/mmc/NORMAL/2014o307_090000/20140307_090000_I2.avi",
                         "/mnt/mmc/NORMAL/20140307_0900000/20140307_090000_I2.avi",
                         "/mnt/mmc/NORMAL/20140307_081500/20140307_090000_I2.avix",
                         "/mnt/mmc/NORMAL/20140307_081500/20140307_090000_I22.avi",
                         "/mnt/mmc/NORMAL/20140307_081500/20140307_090000_I2.av",
                         "/mnt/mmc/NORMAL/20140307_081500/ 20140307_090000_I2.avi"})
                    t.File(name, 3);
            }, 0},
        {"long names",
            [](HostileCard& t, const std::string&) {
                t.File("/mnt/mmc/NORMAL/20140307_081500/" + std::string(250, 'x') + ".avi", 3);
                t.File("/mnt/mmc/NORMAL/" + std::string(255, '2') + "/20140307_090000_I2.avi", 3);
                t.File("/mnt/mmc/NORMAL/20140307_081500/20140307_090000_I2.avi" + std::string(200, 'i'), 3);
            }, 0},
        {"a folder of 3001 recordings",
            [](HostileCard& t, const std::string&) {
                // Files one second apart: i = 3001 gives 3001/3600 = 0, 3001/60%60 = 50, 3001%60 =
                // 1, so 20140308_005001; all names differ and all are listed.
                for (int i = 1; i <= 3001; ++i) {
                    char name[80];
                    std::snprintf(name, sizeof name, "/mnt/mmc/NORMAL/20140308_000000/20140308_%02d%02d%02d_I2.avi",
                        i / 3600, i / 60 % 60, i % 60);
                    t.File(name, 1);
                }
            }, 3001},
    };
    for (const Tree& tree : trees) {
        SCOPED_TRACE(tree.what);
        // The manager is stopped and the card emptied so each Start builds the inventory from this
        // tree alone.
        FileManageStop();
        for (const auto& entry : fs::directory_iterator(Host("/mnt/mmc")))
            fs::remove_all(entry.path());
        // The host folder is rebuilt every row so the final checks test this row, not an earlier
        // one.
        fs::remove_all(outside + "/rec");
        zvtest::WriteFile(outside + "/rec/20140307_090000_I2.avi", "host file");
        File(good, 1000);
        tree.make(*this, outside);
        // The build's complaints about refused entries are captured and dropped to keep the output
        // quiet.
        testing::internal::CaptureStderr();
        int started = Start();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(started, tree.started);
        // A refused card has no list to check.
        if (started) {
            std::vector<std::string> files = Files(FILEMAN_INF);
            EXPECT_EQ(files.size(), 1u + tree.listed);
            EXPECT_NE(std::find(files.begin(), files.end(), good), files.end());
        }
        // Whatever Start returned, the good recording, the host file and the host folder must all
        // still be there.
        EXPECT_TRUE(fs::exists(Host(good)));
        EXPECT_EQ(zvtest::ReadFile(outside + "/rec/20140307_090000_I2.avi"), "host file");
        EXPECT_TRUE(fs::exists(outside + "/rec"));
    }
}

}  // namespace
