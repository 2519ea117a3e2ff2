// boardctl: pokes a running boardsim ("boardctl card remove",
// "boardctl tap 100 200", "boardctl state", "boardctl help").
//
//   boardctl [--root DIR] COMMAND [ARGS...]
#include "control.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    std::string root;
    int i = 1;
    if (i + 1 < argc && std::string(argv[i]) == "--root") {
        root = argv[i + 1];
        i += 2;
    } else if (const char* variable = std::getenv("ZV_BOARD_ROOT")) {
        root = variable;
    } else {
        root = "board-sim";
    }
    if (i >= argc) {
        std::fprintf(stderr, "usage: boardctl [--root DIR] COMMAND [ARGS...]   (boardctl help lists them)\n");
        return 2;
    }
    std::string line;
    for (; i < argc; ++i)
        line += std::string(line.empty() ? "" : " ") + argv[i];
    std::error_code error;
    std::string socket = (std::filesystem::absolute(root, error) / ".sim" / "ctl.sock").string();
    std::string reply;
    int result = SimControlSend(socket, line, &reply);
    if (result < 0) {
        std::fprintf(stderr, "boardctl: no simulator is running on the board root %s\n", root.c_str());
        return 1;
    }
    if (result == 0) {
        std::fprintf(stderr, "boardctl: %s\n", reply.c_str());
        return 1;
    }
    std::fputs(reply.c_str(), stdout);
    return 0;
}
