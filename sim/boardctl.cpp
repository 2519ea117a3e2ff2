// boardctl: pokes a running boardsim ("boardctl card remove",
// "boardctl tap 100 200", "boardctl state", "boardctl help").
//
//   boardctl [--root DIR] [--timeout SECONDS] COMMAND [ARGS...]
#include "control.h"
#include "registry.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::string root;
    int timeoutSeconds = 30;
    int i = 1;
    bool rootGiven = false;
    for (; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        if (option == "--root") {
            root = argv[i + 1];
            rootGiven = true;
        } else if (option == "--timeout") {
            // Plain digits only: no blanks, signs or other bases.
            std::string text = argv[i + 1];
            long seconds = text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos
                ? 0
                : std::stol(text);
            if (seconds < 1 || seconds > 3600) {
                std::fprintf(stderr, "boardctl: --timeout takes whole seconds, 1 to 3600\n");
                return 2;
            }
            timeoutSeconds = static_cast<int>(seconds);
        } else {
            break;
        }
    }
    if (!rootGiven) {
        const char* variable = std::getenv("ZV_BOARD_ROOT");
        root = variable ? variable : "board-sim";
    }
    if (i >= argc) {
        std::fprintf(stderr, "usage: boardctl [--root DIR] [--timeout SECONDS] COMMAND [ARGS...]   (boardctl help lists them)\n");
        return 2;
    }
    std::vector<std::string> words(argv + i, argv + argc);
    // One command is one line: a word with a line break (or another control
    // character) could slip a second command in.
    for (const auto& word : words) {
        for (unsigned char c : word) {
            if (c < 0x20 || c == 0x7f) {
                std::fprintf(stderr, "boardctl: a word holds a line break or another control character; nothing sent\n");
                return 1;
            }
        }
    }
    std::error_code error;
    // A file named by a command is the caller's: a relative one is taken
    // from the caller's folder, not the simulator's.
    bool namesFile = words.size() == 3 && (words[0] == "screenshot" || (words[0] == "camsource" && words[2] != "scene"));
    if (namesFile && !words[2].empty() && words[2][0] != '/')
        words[2] = std::filesystem::absolute(words[2], error).lexically_normal().string();
    // Blanks inside a word (a file name with spaces) are escaped.
    std::string line = SimJoinWords(words);
    std::string socket = (std::filesystem::absolute(root, error) / ".sim" / "ctl.sock").string();
    std::string reply;
    int result = SimControlSend(socket, line, &reply, timeoutSeconds * 1000);
    if (result == -3) {
        std::fprintf(stderr, "boardctl: the simulator on the board root %s is busy with other clients; gave up after %d s\n",
            root.c_str(), timeoutSeconds);
        return 1;
    }
    if (result == -2) {
        std::fprintf(stderr, "boardctl: the simulator on the board root %s did not answer within %d s\n", root.c_str(),
            timeoutSeconds);
        return 1;
    }
    if (result < 0) {
        std::fprintf(stderr, "boardctl: no simulator is running on the board root %s\n", root.c_str());
        return 1;
    }
    if (result == 0) {
        std::fprintf(stderr, "boardctl: %s", reply.c_str());
        if (reply.empty() || reply.back() != '\n')
            std::fputc('\n', stderr);
        return 1;
    }
    std::fputs(reply.c_str(), stdout);
    return 0;
}
