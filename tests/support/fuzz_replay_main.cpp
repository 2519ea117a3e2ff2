// Runs a fuzz target once over every file of its corpus folder (or over the
// files named), so the normal test run replays what fuzzing found.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Supplied by the fuzz target linked with this runner and called once per input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fs = std::filesystem;

static bool RunFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
    return false;
  }
  // The whole file is read into memory; an empty file is passed with size 0.
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return true;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR|FILE...\n", argv[0]);
    return 2;
  }
  size_t runs = 0;
  for (int i = 1; i < argc; ++i) {
    fs::path arg(argv[i]);
    std::error_code ec;
    // The error_code form avoids an exception for a missing path; such a path falls to RunFile,
    // which reports it and ends the run with 1.
    if (fs::is_directory(arg, ec)) {
      std::vector<fs::path> files;
      for (const auto& entry : fs::recursive_directory_iterator(arg))
        if (entry.is_regular_file()) files.push_back(entry.path());
      // Sorting gives a repeatable order across runs.
      std::sort(files.begin(), files.end());
      // Unreadable files inside a folder are reported and skipped, whereas an unreadable file
      // named directly stops the run.
      for (const auto& f : files) runs += RunFile(f) ? 1 : 0;
    } else {
      if (!RunFile(arg)) return 1;
      ++runs;
    }
  }
  // A folder with no regular files contributes no runs, so an empty corpus fails.
  if (runs == 0) {
    std::fprintf(stderr, "replay: no input found\n");
    return 1;
  }
  std::printf("replay: %zu inputs, no fault\n", runs);
  return 0;
}
