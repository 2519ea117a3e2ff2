// What may stand at the configuration file's path on a tampered or damaged
// board: the recorder must start (with its built-in values where the file
// cannot be used) and never hang on it.
#include "dvr_config.h"
#include "dvr_main.h"
#include "temp_board.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

struct Hostile {
    const char* what;
    std::function<void(const std::string& hostPath)> make;
    int result;  // of parse_cfg
    int infSec;  // what g_DvrCfg holds afterwards
};

}  // namespace

TEST(ParseCfg, HostileFilesNeitherHangNorHarm)
{
    namespace fs = std::filesystem;
    const std::string header = std::string(DVR_CFG_HEADER) + "\n";
    const Hostile cases[] = {
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, 0, 60000},
        {"a folder", [](const std::string& p) { fs::create_directories(p + "/sub"); }, 0, 60000},
        {"a link to a host device", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }, 0, 60000},
        {"NUL bytes", [](const std::string& p) { zvtest::WriteFile(p, std::string(1 << 20, '\0')); }, 1, 60000},
        {"NUL inside a line", [&](const std::string& p) { zvtest::WriteFile(p, header + std::string("infsec=7\0" "1\n", 11)); }, 1, -1},
        {"CRLF lines and no final newline", [&](const std::string& p) { zvtest::WriteFile(p, header + "infsec=9000\r\ninfsec=8001"); }, 1, 800},
        {"a huge number", [&](const std::string& p) { zvtest::WriteFile(p, header + "infsec=99999999999999999999999\n"); }, 1, -1},
        {"only '=' and keys without values", [&](const std::string& p) { zvtest::WriteFile(p, header + "=\n==\ninfsec\ninfsec=\n"); }, 1, 0},
        {"binary noise after the header", [&](const std::string& p) {
             std::string noise;
             for (int i = 0; i < 100000; ++i)
                 noise += static_cast<char>((i * 7919) % 251 + 1);
             zvtest::WriteFile(p, header + noise);
         }, 1, 60000},
    };
    zvtest::TempBoardRoot root;
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = root.host("/usr/hostile.cfg");
        fs::remove_all(path);
        c.make(path);
        // In a child with an alarm: a blocking open would hang the test.
        pid_t child = fork();
        if (child == 0) {
            alarm(10);
            DvrCfgSetDefaults();
            std::fclose(stdout);  // the log lines are not the point here
            int result = parse_cfg("/usr/hostile.cfg");
            _exit(result == c.result && (c.infSec < 0 || g_DvrCfg.infSec == c.infSec) ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
}
