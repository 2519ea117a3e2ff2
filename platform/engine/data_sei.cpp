// SEI user-data messages carrying the data-track records.
#include "data_sei.h"

#include <cstring>

namespace zvdvr {

const std::uint8_t kDataSeiUuid[16] = {0x5a, 0x56, 0x44, 0x56, 0x52, 0x2d, 0x44, 0x41,
                                       0x54, 0x41, 0x2d, 0x54, 0x52, 0x4b, 0x30, 0x31};

namespace {

struct Nal {
    std::size_t start;  // first byte after the start code
    std::size_t end;
};

// Finds three-byte start codes 00 00 01; each unit runs from after its start code to the next one
// with trailing zero bytes trimmed, which drops the leading zero of a four-byte start code; bytes
// before the first start code belong to no unit, and the last unit runs to `n` untrimmed.
std::vector<Nal> SplitNals(const std::uint8_t* p, std::size_t n)
{
    std::vector<Nal> nals;
    std::size_t i = 0;
    std::size_t current = std::size_t(-1);
    // Three bytes must remain so that p[i + 2] is in range.
    while (i + 3 <= n) {
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) {
            if (current != std::size_t(-1)) {
                std::size_t end = i;
                while (end > current && p[end - 1] == 0)
                    --end;
                nals.push_back({current, end});
            }
            i += 3;
            current = i;
        } else {
            ++i;
        }
    }
    if (current != std::size_t(-1))
        nals.push_back({current, n});
    return nals;
}

// Writes the low `bytes` bytes of `v`, least significant first.
void PutLe(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(std::uint8_t(v >> (8 * i)));
}

// Reads from the highest byte down, so bytes 34 12 give 0x1234.
std::uint64_t GetLe(const std::uint8_t* p, int bytes)
{
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

}  // namespace

void InsertDataSei(std::vector<std::uint8_t>& au, const std::vector<DataRecord>& records)
{
    if (records.empty())
        return;
    std::vector<std::uint8_t> rbsp;
    for (const DataRecord& r : records) {
        std::vector<std::uint8_t> payload(kDataSeiUuid, kDataSeiUuid + 16);
        // Version, 8-byte time and 4-byte size follow the 16-byte id: a 29-byte header, the
        // minimum ExtractDataRecords checks for.
        payload.push_back(1);
        PutLe(payload, std::uint64_t(r.wallMs), 8);
        PutLe(payload, r.bytes.size(), 4);
        payload.insert(payload.end(), r.bytes.begin(), r.bytes.end());
        rbsp.push_back(5);  // user_data_unregistered
        std::size_t size = payload.size();
        // The payload size is coded as 255 per full 255 plus the remainder, so 300 bytes give 255,
        // 45; type 5 needs a single byte.
        while (size >= 255) {
            rbsp.push_back(255);
            size -= 255;
        }
        rbsp.push_back(std::uint8_t(size));
        rbsp.insert(rbsp.end(), payload.begin(), payload.end());
    }
    rbsp.push_back(0x80);  // rbsp trailing bits
    std::vector<std::uint8_t> nal = {0, 0, 0, 1, 0x06};
    // Escaping covers the messages and trailing bits only; the NAL header 0x06 is already in
    // place. For example, payload bytes 00 00 01 come out as 00 00 03 01.
    int zeros = 0;
    for (std::uint8_t b : rbsp) {
        // Emulation prevention: no 00 00 0x (x <= 3) inside the NAL unit.
        if (zeros >= 2 && b <= 3) {
            nal.push_back(3);
            zeros = 0;
        }
        nal.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    // Inserted before the first slice (types 1 to 5); with no slice it is appended at the end. The
    // position steps back over the start code, and over one more zero when that code has four
    // bytes.
    std::size_t at = au.size();
    for (const Nal& n : SplitNals(au.data(), au.size())) {
        int type = au[n.start] & 0x1f;
        if (type >= 1 && type <= 5) {
            at = n.start - 3;
            if (at > 0 && au[at - 1] == 0)
                --at;  // four-byte start code
            break;
        }
    }
    au.insert(au.begin() + std::ptrdiff_t(at), nal.begin(), nal.end());
}

std::vector<DataRecord> ExtractDataRecords(const std::uint8_t* au, std::size_t size)
{
    std::vector<DataRecord> out;
    for (const Nal& n : SplitNals(au, size)) {
        // Only non-empty units of type 6 (SEI, low five bits of the header) are read.
        if (n.end <= n.start || (au[n.start] & 0x1f) != 6)
            continue;
        std::vector<std::uint8_t> rbsp;
        int zeros = 0;
        // A 03 after two zeros is an emulation-prevention byte and is dropped, undoing the
        // escaping of InsertDataSei.
        for (std::size_t i = n.start + 1; i < n.end; ++i) {
            if (zeros >= 2 && au[i] == 3) {
                zeros = 0;
                continue;
            }
            rbsp.push_back(au[i]);
            zeros = au[i] == 0 ? zeros + 1 : 0;
        }
        std::size_t i = 0;
        // Parsing stops at the trailing-bits byte or when under two bytes remain, since type and
        // size need at least one byte each.
        while (i + 2 <= rbsp.size() && rbsp[i] != 0x80) {
            std::size_t type = 0, len = 0;
            // Type and size are each summed from 255 bytes plus a final byte, the coding
            // InsertDataSei writes.
            while (i < rbsp.size() && rbsp[i] == 255)
                type += rbsp[i++];
            if (i >= rbsp.size())
                break;
            type += rbsp[i++];
            while (i < rbsp.size() && rbsp[i] == 255)
                len += rbsp[i++];
            if (i >= rbsp.size())
                break;
            len += rbsp[i++];
            // A message running past the unit ends parsing of this unit.
            if (i + len > rbsp.size())
                break;
            const std::uint8_t* p = rbsp.data() + i;
            // Only type 5 messages with the 29-byte header, this id and version 1 become records;
            // any other message is skipped by its length.
            if (type == 5 && len >= 16 + 13 && std::memcmp(p, kDataSeiUuid, 16) == 0 && p[16] == 1) {
                std::size_t n2 = std::size_t(GetLe(p + 25, 4));
                // A record whose stated size exceeds the message is dropped and parsing goes on
                // with the next message.
                if (29 + n2 <= len) {
                    DataRecord r;
                    r.wallMs = std::int64_t(GetLe(p + 17, 8));
                    r.bytes.assign(p + 29, p + 29 + n2);
                    out.push_back(std::move(r));
                }
            }
            i += len;
        }
    }
    return out;
}

}  // namespace zvdvr
