// The simulated board lives in a folder named by ZV_BOARD_ROOT, which the
// simulator sets for every process it starts. Without it we stop: falling
// back to "/" would let a PC build touch the host's devices and files.
//
// The board's folders are host folders, so a symbolic link put there (on
// the card, which as a FAT card could never hold one) could lead a board
// path out to the host. Every board path is followed link by link as the
// kernel would follow it; one that ends outside the root maps to a path
// no call can use.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

namespace fs = std::filesystem;

namespace {

// Under a regular file that every Linux host has: opening, creating,
// listing or removing anything here fails with ENOTDIR.
const char* const kNowhere = "/dev/null/outside-the-board-root";
constexpr int kMaxLinks = 40;  // as the kernel's ELOOP limit

std::string CanonicalRoot(const std::string& root)
{
    // Never destroyed: exit handlers (the recorder's exit notice) still
    // reach board paths after static objects are gone.
    static std::mutex* mutex = new std::mutex;
    static auto* cacheOwner = new std::map<std::string, std::string>;
    auto& cache = *cacheOwner;
    std::lock_guard<std::mutex> hold(*mutex);
    auto found = cache.find(root);
    if (found != cache.end())
        return found->second;
    std::error_code error;
    std::string canonical = fs::weakly_canonical(root, error).string();
    if (error || canonical.empty())
        canonical = fs::path(root).lexically_normal().string();
    while (canonical.size() > 1 && canonical.back() == '/')
        canonical.pop_back();
    // A root that does not exist yet is not remembered: once made, its own
    // links are resolved.
    if (!error && fs::exists(root, error))
        cache[root] = canonical;
    return canonical;
}

bool Inside(const std::string& path, const std::string& root)
{
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

void PushFront(std::deque<std::string>& todo, const std::string& path)
{
    std::deque<std::string> parts;
    for (const auto& part : fs::path(path))
        if (part != "/" && !part.empty())
            parts.push_back(part.string());
    todo.insert(todo.begin(), parts.begin(), parts.end());
}

std::string Parent(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// Where `boardPath` (absolute) ends on the host once every link is
// followed, or "" when the links loop.
std::string Follow(const std::string& root, const std::string& boardPath)
{
    std::string current = root;
    std::deque<std::string> todo;
    PushFront(todo, boardPath);
    int links = 0;
    while (!todo.empty()) {
        std::string part = todo.front();
        todo.pop_front();
        if (part == ".")
            continue;
        if (part == "..") {
            current = Parent(current);
            continue;
        }
        std::string next = current == "/" ? "/" + part : current + "/" + part;
        struct stat info;
        if (lstat(next.c_str(), &info) != 0) {
            // Nothing more on the host to follow: the rest is plain text
            // (a later "x/.." cannot pass a missing folder either).
            std::string rest = next;
            for (const auto& left : todo)
                rest += "/" + left;
            return fs::path(rest).lexically_normal().string();
        }
        if (!S_ISLNK(info.st_mode)) {
            current = next;
            continue;
        }
        if (++links > kMaxLinks)
            return "";
        char target[4096];
        ssize_t length = readlink(next.c_str(), target, sizeof target - 1);
        if (length <= 0)
            return "";
        target[length] = '\0';
        if (target[0] == '/')
            current = "/";
        PushFront(todo, target);
    }
    return current;
}

}  // namespace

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

std::string BoardHostPathFromBackend(const std::string& root, const std::string& boardPath)
{
    std::string canonical = CanonicalRoot(root);
    std::string end = Follow(canonical, boardPath);
    if (end.empty() || !Inside(end, canonical))
        return kNowhere;
    return root + boardPath;
}
