// Fuzz target of the repair of cut recordings. For every input it checks:
// the repair ends; it returns one of its documented results; a file it
// refuses or finds complete is left byte for byte, one without a recording
// is removed; a repaired file keeps every byte of its data where it was
// (only the RIFF and movi sizes, the header's counts and the headers of
// JUNK chunks over damaged stretches change before the cut), has a well-formed index that a scanning reader can follow chunk by
// chunk, and a second repair finds nothing to do and changes nothing.
#include "avi_repair.h"
#include "zv_trace.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <algorithm>
#include <unistd.h>

namespace {

std::uint32_t Le32(const std::string& s, std::size_t at)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(s.data() + at);
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "repair fuzz: %s\n", what);
        std::abort();
    }
}

std::string Read(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Write(const char* path, const std::uint8_t* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    Check(bool(out), "cannot write the input");
}

// A reader's view of the repaired file, without the repair's code: RIFF
// size, movi list followed by idx1 at the end, each index entry naming a
// chunk with its id and size inside movi. Returns the movi offset.
std::size_t CheckStructure(const std::string& f)
{
    Check(f.size() >= 12 && f.compare(0, 4, "RIFF") == 0 && f.compare(8, 4, "AVI ") == 0, "no AVI header");
    Check(Le32(f, 4) == f.size() - 8, "RIFF size");
    std::size_t movi = 12;
    while (movi + 12 <= f.size() && !(f.compare(movi, 4, "LIST") == 0 && f.compare(movi + 8, 4, "movi") == 0))
        movi += 2;
    Check(movi + 12 <= f.size(), "no movi list");
    std::size_t end = movi + 8 + Le32(f, movi + 4);
    Check(end % 2 == 0, "index at an odd offset");
    Check(end + 8 <= f.size() && f.compare(end, 4, "idx1") == 0, "no index after the data");
    std::uint32_t indexSize = Le32(f, end + 4);
    Check(indexSize % 16 == 0 && end + 8 + indexSize == f.size(), "index size");
    for (std::size_t e = end + 8; e < f.size(); e += 16) {
        std::size_t at = movi + 8 + Le32(f, e + 8);
        std::uint32_t size = Le32(f, e + 12);
        Check(at >= movi + 12 && at + 8 <= end, "index entry outside the data");
        Check(f.compare(at, 4, f, e, 4) == 0, "index entry names another chunk");
        Check(Le32(f, at + 4) == size && at + 8 + size <= end, "index entry size");
    }
    return movi;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The repair takes board paths: the board's "/" is a fresh folder.
    static std::string path = [] {
        // In memory where there is such a folder: the repair syncs its file.
        char shm[] = "/dev/shm/zv_repair_fuzz.XXXXXX";
        char tmp[] = "/tmp/zv_repair_fuzz.XXXXXX";
        const char* dir = mkdtemp(shm) ? shm : mkdtemp(tmp);
        Check(dir != nullptr, "no temporary folder");
        ZV_TraceSetLevel(0);
        setenv("ZV_BOARD_ROOT", dir, 1);
        return std::string(dir) + "/cut.tmp";
    }();
    const char* board = "/cut.tmp";
    Write(path.c_str(), data, size);
    const std::string before(reinterpret_cast<const char*>(data), size);
    int result = ZVDVR_RepairFile(board);
    Check(result >= -2 && result <= 1, "undocumented result");
    if (result == -2) {
        Check(access(path.c_str(), F_OK) != 0, "a file without a recording is kept");
        return 0;
    }
    std::string after = Read(path.c_str());
    if (result <= 0) {
        Check(after == before, "a file left alone was changed");
        return 0;
    }
    std::size_t movi = CheckStructure(after);
    // Before the data only the header changes (the RIFF size at 4, the
    // counts in the header list); inside the kept data nothing but the movi
    // size and the headers of JUNK chunks over damaged stretches, which a
    // reader walking the chunks steps over to the next good chunk.
    const zvdvr::AviRepairPlan plan = zvdvr::PlanAviRepair(data, size);
    std::vector<bool> junkHeader(after.size(), false);
    for (std::size_t at = movi + 12; at + 8 <= plan.keep;) {
        std::uint32_t chunk = Le32(after, at + 4);
        if (after.compare(at, 4, "JUNK") == 0)
            std::fill(junkHeader.begin() + std::ptrdiff_t(at), junkHeader.begin() + std::ptrdiff_t(at + 8), true);
        at += 8 + std::size_t(chunk) + (chunk & 1);
    }
    for (std::size_t i = 0; i < plan.keep && i < before.size(); ++i) {
        if (after[i] == before[i])
            continue;
        bool header = i >= 4 && i < movi;
        bool moviSize = i >= movi + 4 && i < movi + 8;
        Check(header || moviSize || junkHeader[i], "a byte of the data was changed");
    }
    Check(ZVDVR_RepairFile(board) == 0, "a second repair found more to do");
    Check(Read(path.c_str()) == after, "a second repair changed the file");
    return 0;
}
