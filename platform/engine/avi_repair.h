// Repair of recordings cut by a power loss. Such an AVI has its chunks but no
// index: it plays by scanning, yet every frame then counts as a key frame and
// seeks land anywhere. The repair cuts a half-written last chunk, rebuilds the
// index from the chunks (key frames from the H.264 IDR units) and fixes the
// sizes and frame counts in the headers. Damage inside the data (a chunk
// header with a wrong id or size) is skipped: the scan goes on at the next
// valid chunk, and only valid chunks are indexed.
// Thread contract: no shared state; any thread, one call per file at a time.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

// `path` is a board path ("/mnt/mmc/NORMAL/.../x.tmp"). Returns
//   1  the file was repaired;
//   0  it needed nothing (it has its index) and was not changed;
//  -1  it is no AVI this engine can repair (not an AVI, no stream headers,
//      past 1 GB): nothing is changed;
//  -2  it holds no recording at all (empty, cut inside its header, or no
//      complete chunk of data): the file was removed.
// A second call on a repaired file returns 0 and changes nothing.
int ZVDVR_RepairFile(const char* path);

namespace zvdvr {

// What a repair does to a file, worked out from its bytes alone.
struct AviRepairPlan {
    int result = -1;                 // as ZVDVR_RepairFile returns it
    std::uint64_t keep = 0;          // bytes kept; the rest is cut off
    std::vector<std::uint8_t> tail;  // written at `keep`: a missing pad byte, then the index
    // 32-bit little-endian values written at offsets inside the kept bytes:
    // the RIFF and movi sizes, the frame counts of the headers, and the id
    // and size that turn each damaged stretch of the data into a JUNK chunk.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> fields;
    std::uint64_t moviAt = 0;        // offset of the movi list
    std::size_t chunks = 0;          // chunks indexed
};

AviRepairPlan PlanAviRepair(const std::uint8_t* data, std::uint64_t size);

}  // namespace zvdvr
