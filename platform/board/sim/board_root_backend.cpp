// The simulated board lives in a folder named by ZV_BOARD_ROOT, which the
// simulator sets for every process it starts. Without it we stop: falling
// back to "/" would let a PC build touch the host's devices and files.
#include <cstdio>
#include <cstdlib>
#include <string>

std::string BoardRootFromBackend()
{
    const char* root = std::getenv("ZV_BOARD_ROOT");
    if (!root || !*root || std::string(root) == "/") {
        std::fprintf(stderr,
            "board: ZV_BOARD_ROOT is not set to a board folder; "
            "the simulated board refuses to use the host's \"/\"\n");
        std::exit(70);
    }
    return root;
}
