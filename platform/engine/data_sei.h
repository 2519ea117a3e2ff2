// The data track: each ZVDVR_PutData record travels in the front camera's
// H.264 stream as an SEI "user data unregistered" message in the first
// access unit encoded after the call. Players that know nothing of it skip
// it; every demuxer and parser keeps it. Payload after the 16-byte id:
// version byte (1), wall-clock time of the call in ms (int64 LE), record
// size (uint32 LE), the record's bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace zvdvr {

struct DataRecord {
    std::int64_t wallMs = 0;
    std::vector<std::uint8_t> bytes;
};

extern const std::uint8_t kDataSeiUuid[16];

// Inserts one SEI NAL unit carrying `records` before the first slice of the
// Annex-B access unit `au`. Does nothing when `records` is empty.
void InsertDataSei(std::vector<std::uint8_t>& au, const std::vector<DataRecord>& records);
// Every record carried by the SEI NAL units of an Annex-B access unit.
std::vector<DataRecord> ExtractDataRecords(const std::uint8_t* au, std::size_t size);

}  // namespace zvdvr
