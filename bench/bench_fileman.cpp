// Inventory build of a card with 10,000 recordings (500 sub-folders of 20):
// the storage manager's build and sort of one kind next to a plain
// readdir + stat walk of the same tree, measured in the same run.
#include "board.h"
#include "board_root.h"
#include "dvr_fileman.h"
#include "temp_board.h"
#include "zv_trace.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Both benchmarks run over 500 × 20 = 10,000 files, the figure each one reports in its "files"
// counter.
constexpr int kFolders = 500;
constexpr int kFilesPerFolder = 20;

// Builds the card's tree once: it mounts the card with board_mount, then makes folders and files
// with plain mkdir and open on the path BoardPath gives for /mnt/mmc/NORMAL.
struct Card {
    zvtest::TempBoardRoot root;
    Card()
    {
        board_mount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", 0, nullptr);
        std::string normal = BoardPath("/mnt/mmc/NORMAL");
        mkdir(normal.c_str(), 0775);
        for (int f = 0; f < kFolders; ++f) {
            // One folder per 20 minutes from 1 March 2014; files a minute apart.
            int minutes = f * kFilesPerFolder;
            char folder[64];
            // Folder f starts at minute f × 20. For f = 100, minutes = 2000, which gives day 1 +
            // 2000/1440 = 2, hour 33 % 24 = 9 and minute 20, so the name is "20140302_092000".
            std::snprintf(folder, sizeof folder, "201403%02d_%02d%02d00", 1 + minutes / 1440, minutes / 60 % 24,
                minutes % 60);
            std::string folderPath = normal + "/" + folder;
            mkdir(folderPath.c_str(), 0775);
            for (int i = 0; i < kFilesPerFolder; ++i) {
                int at = minutes + i;
                char name[64];
                // Each file carries its own minute, so names never repeat. The last one, at =
                // 9999, is "20140307_223900", still within the first week of March.
                std::snprintf(name, sizeof name, "201403%02d_%02d%02d00_I2.avi", 1 + at / 1440, at / 60 % 24, at % 60);
                // Files are created empty. A failed open is skipped, so the card may hold fewer
                // than 10,000 files.
                int fd = open((folderPath + "/" + name).c_str(), O_WRONLY | O_CREAT, 0644);
                if (fd >= 0)
                    close(fd);
            }
        }
    }
};

Card& TheCard()
{
    // The tree is built on the first call only and kept for the whole process, so both benchmarks
    // share it; select() runs on every call.
    static std::unique_ptr<Card> card(new Card);
    card->root.select();
    return *card;
}

void BM_InventoryBuild(benchmark::State& state)
{
    TheCard();
    ZV_TraceSetLevel(ZV_TRACE_ERROR);
    std::size_t files = 0;
    for (auto _ : state) {
        // The global manager is zeroed and pointed to again in each iteration, so every build
        // starts from empty state. It is set back to nullptr after the free.
        std::memset(&fileman, 0, sizeof fileman);
        pDvrFileman = &fileman;
        int error = 0;
        benchmark::DoNotOptimize(FileManageBuildFolderList(FILEMAN_INF, "/mnt/mmc", "NORMAL", &error));
        FileListSort(FILEMAN_INF);
        files = 0;
        // Counts the files by adding each sub-list's length along the kind's master list; the
        // count from the last iteration is the one reported.
        for (GList* s = fileman.kinds[FILEMAN_INF].master.head; s; s = s->next)
            files += static_cast<FileManSubList*>(s->data)->files.length;
        // The free happens inside the timed loop, so its cost is part of the figure.
        FileManageFreeList(FILEMAN_INF);
        pDvrFileman = nullptr;
    }
    state.counters["files"] = static_cast<double>(files);
}
BENCHMARK(BM_InventoryBuild)->Unit(benchmark::kMillisecond);

void BM_ReaddirStatWalk(benchmark::State& state)
{
    TheCard();
    std::string normal = BoardPath("/mnt/mmc/NORMAL");
    std::size_t files = 0;
    for (auto _ : state) {
        files = 0;
        DIR* top = opendir(normal.c_str());
        while (dirent* entry = readdir(top)) {
            // Skips every name that starts with '.', including "." and "..".
            if (entry->d_name[0] == '.')
                continue;
            std::string folder = normal + "/" + entry->d_name;
            struct stat info {};
            // Each entry is stat'ed so that only folders are walked, as the manager must tell
            // folders from files.
            stat(folder.c_str(), &info);
            if (!S_ISDIR(info.st_mode))
                continue;
            DIR* sub = opendir(folder.c_str());
            while (dirent* file = readdir(sub)) {
                if (file->d_name[0] == '.')
                    continue;
                struct stat fileInfo {};
                stat((folder + "/" + file->d_name).c_str(), &fileInfo);
                // Passing st_size to DoNotOptimize keeps each stat call's result in use.
                benchmark::DoNotOptimize(fileInfo.st_size);
                ++files;
            }
            closedir(sub);
        }
        closedir(top);
    }
    state.counters["files"] = static_cast<double>(files);
}
BENCHMARK(BM_ReaddirStatWalk)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
