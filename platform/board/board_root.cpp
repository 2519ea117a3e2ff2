#include "board_root.h"

#include <cstdint>
#include <cstdio>

// Supplied by the backend: the root as configured ("" means the real "/"),
// and the host path of an absolute board path under that root.
std::string BoardRootFromBackend();
std::string BoardHostPathFromBackend(const std::string& root, const std::string& boardPath);

std::string BoardRoot()
{
    std::string root = BoardRootFromBackend();
    while (!root.empty() && root.back() == '/')
        root.pop_back();
    return root;
}

std::string BoardPath(const std::string& boardPath)
{
    if (boardPath.empty() || boardPath[0] != '/')
        return boardPath;
    return BoardHostPathFromBackend(BoardRoot(), boardPath);
}

std::string BoardPathNoFollow(const std::string& boardPath)
{
    if (boardPath.empty() || boardPath[0] != '/')
        return boardPath;
    std::string path = boardPath;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    size_t slash = path.rfind('/');
    std::string name = path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return BoardPath(boardPath);
    std::string folder = slash == 0 ? BoardRoot() : BoardPath(path.substr(0, slash));
    return folder + "/" + name;
}

std::string BoardId()
{
    // FNV-1a, 64 bit: stable across runs and processes, no library needed.
    std::uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : BoardRoot()) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}
