// Fuzz target of the upgrade unpacker: whatever archive a package carries
// (the signature proves who made it, not that the maker was careful), the
// unpacker writes folders and regular files under "/upgrade" and nothing
// anywhere else, neither elsewhere in the board root nor beside it.
//
// Oracle: the board root and the folder holding it list the same entries
// after the unpacking as before, apart from "/upgrade"; under "/upgrade"
// there are only folders and regular files. A break aborts.
#include "board_root.h"
#include "upgrade_package.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Board {
    std::string outer;  // the folder holding the root: nothing may appear here
    std::string root;
    std::set<std::string> before;
    Board()
    {
        std::string pattern = (fs::temp_directory_path() / "zvunpack.XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        outer = pattern;
        root = outer + "/board";
        for (const char* dir : {"/etc/zvdvr", "/usr/bin", "/mnt/mmc", "/mnt/userdata"})
            fs::create_directories(root + dir);
        setenv("ZV_BOARD_ROOT", root.c_str(), 1);
        before = Listing();
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(Instance().outer, ignored);
        });
    }
    static Board& Instance()
    {
        static Board* board = new Board;
        return *board;
    }
    // Every entry under the outer folder but "/upgrade", links not followed.
    std::set<std::string> Listing() const
    {
        std::set<std::string> names;
        std::error_code error;
        const std::string upgrade = root + "/upgrade";
        for (fs::recursive_directory_iterator it(outer, error); !error && it != fs::recursive_directory_iterator();
             it.increment(error)) {
            std::string path = it->path().string();
            if (path == upgrade) {
                it.disable_recursion_pending();
                continue;
            }
            names.insert(path);
        }
        return names;
    }
};

void Check(bool good, const char* what, const std::string& path)
{
    if (!good) {
        std::fprintf(stderr, "upgrade unpack: %s: %s\n", what, path.c_str());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Board& board = Board::Instance();
    std::string archive(reinterpret_cast<const char*>(data), size);
    std::string error;
    UpgradeArchiveUnpack(archive, kUpgradeDir, &error);

    Check(board.Listing() == board.before, "something appeared outside /upgrade", board.outer);
    std::error_code failure;
    const std::string upgrade = board.root + "/upgrade";
    for (fs::recursive_directory_iterator it(upgrade, failure); !failure && it != fs::recursive_directory_iterator();
         it.increment(failure)) {
        struct stat info {};
        Check(lstat(it->path().c_str(), &info) == 0 && (S_ISDIR(info.st_mode) || S_ISREG(info.st_mode)),
            "not a folder or regular file", it->path().string());
        Check((info.st_mode & 07000) == 0, "set-id or sticky mode", it->path().string());
    }
    fs::remove_all(upgrade, failure);
    return 0;
}
