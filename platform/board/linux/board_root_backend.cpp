// On the board the root is the real "/". ZV_BOARD_ROOT may still move it,
// which lets the linux backend be exercised on a PC against a folder.
#include <cstdlib>
#include <string>

std::string BoardRootFromBackend()
{
    const char* root = std::getenv("ZV_BOARD_ROOT");
    return root ? root : "";
}

std::string BoardHostPathFromBackend(const std::string& root, const std::string& boardPath)
{
    return root + boardPath;
}
