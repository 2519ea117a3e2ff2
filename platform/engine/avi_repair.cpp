// Index rebuilding for AVI files without an index.
#include "avi_repair.h"

#include "board_root.h"
#include "zv_trace.h"

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::uint32_t Le32(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }
void PutLe32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}

bool ReadAt(int fd, std::uint64_t offset, void* buffer, std::size_t size)
{
    return pread(fd, buffer, size, off_t(offset)) == ssize_t(size);
}

bool WriteLe32At(int fd, std::uint64_t offset, std::uint32_t v)
{
    std::uint8_t b[4];
    PutLe32(b, v);
    return pwrite(fd, b, 4, off_t(offset)) == 4;
}

struct Stream {
    bool video = false;
    std::uint64_t strhLengthAt = 0;  // file offset of strh dwLength
    std::uint32_t blockAlign = 1;     // audio: bytes per sample frame
    std::uint32_t chunks = 0;
    std::uint64_t bytes = 0;
};

// True when an Annex-B access unit holds an IDR slice.
bool HasIdr(const std::vector<std::uint8_t>& au)
{
    for (std::size_t i = 0; i + 3 < au.size(); ++i)
        if (au[i] == 0 && au[i + 1] == 0 && au[i + 2] == 1 && (au[i + 3] & 0x1f) == 5)
            return true;
    return false;
}

int StreamOf(const std::uint8_t* id)
{
    if (id[0] < '0' || id[0] > '9' || id[1] < '0' || id[1] > '9')
        return -1;
    return (id[0] - '0') * 10 + (id[1] - '0');
}

}  // namespace

int ZVDVR_RepairFile(const char* boardPath)
{
    if (!boardPath)
        return -1;
    std::string path = BoardPath(boardPath);
    int fd = open(path.c_str(), O_RDWR);
    if (fd < 0)
        return -1;
    struct stat st {};
    fstat(fd, &st);
    const std::uint64_t fileSize = std::uint64_t(st.st_size);
    std::uint8_t head[12];
    if (!ReadAt(fd, 0, head, 12) || std::memcmp(head, "RIFF", 4) || std::memcmp(head + 8, "AVI ", 4)) {
        close(fd);
        return -1;
    }

    // Top-level chunks of the first RIFF: hdrl, movi, idx1.
    std::vector<Stream> streams;
    std::uint64_t avihFramesAt = 0, moviAt = 0, moviEnd = 0;
    bool haveIdx1 = false;
    std::uint64_t pos = 12;
    while (pos + 8 <= fileSize) {
        std::uint8_t ch[12];
        if (!ReadAt(fd, pos, ch, 8))
            break;
        std::uint32_t size = Le32(ch + 4);
        if (!std::memcmp(ch, "LIST", 4) && ReadAt(fd, pos + 8, ch + 8, 4)) {
            if (!std::memcmp(ch + 8, "movi", 4)) {
                moviAt = pos;
                moviEnd = pos + 8 + std::uint64_t(size);
                if (moviEnd > fileSize || size < 4)
                    break;  // cut inside the data: nothing behind it
            } else if (!std::memcmp(ch + 8, "hdrl", 4)) {
                // Walk hdrl: avih, then one LIST strl per stream.
                std::uint64_t p = pos + 12, end = std::min<std::uint64_t>(pos + 8 + size, fileSize);
                while (p + 8 <= end) {
                    std::uint8_t sub[12];
                    if (!ReadAt(fd, p, sub, 12))
                        break;
                    std::uint32_t sz = Le32(sub + 4);
                    if (!std::memcmp(sub, "avih", 4)) {
                        avihFramesAt = p + 8 + 16;
                    } else if (!std::memcmp(sub, "LIST", 4) && !std::memcmp(sub + 8, "strl", 4)) {
                        Stream s;
                        std::uint64_t q = p + 12, qend = p + 8 + sz;
                        while (q + 8 <= qend) {
                            std::uint8_t c[8];
                            if (!ReadAt(fd, q, c, 8))
                                break;
                            std::uint32_t csz = Le32(c + 4);
                            if (!std::memcmp(c, "strh", 4)) {
                                std::uint8_t type[4];
                                ReadAt(fd, q + 8, type, 4);
                                s.video = !std::memcmp(type, "vids", 4);
                                s.strhLengthAt = q + 8 + 32;
                            } else if (!std::memcmp(c, "strf", 4) && !s.video && csz >= 14) {
                                std::uint8_t wf[14];
                                if (ReadAt(fd, q + 8, wf, 14))
                                    s.blockAlign = std::max<std::uint32_t>(1, wf[12] | (wf[13] << 8));
                            }
                            q += 8 + csz + (csz & 1);
                        }
                        streams.push_back(s);
                    }
                    p += 8 + sz + (sz & 1);
                }
            }
        } else if (!std::memcmp(ch, "idx1", 4)) {
            haveIdx1 = true;
        }
        pos += 8 + std::uint64_t(size) + (size & 1);
    }
    if (!moviAt || streams.empty()) {
        close(fd);
        return -1;
    }
    if (haveIdx1 && moviEnd <= fileSize) {
        close(fd);
        return 0;
    }

    // Scan the chunks of movi up to the last complete one.
    std::vector<std::uint8_t> index;
    std::uint64_t p = moviAt + 12, lastGood = p;
    std::vector<std::uint8_t> data;
    while (p + 8 <= fileSize) {
        std::uint8_t c[8];
        if (!ReadAt(fd, p, c, 8))
            break;
        std::uint32_t size = Le32(c + 4);
        std::uint64_t next = p + 8 + size + (size & 1);
        if (p + 8 + size > fileSize || size > (1u << 28))
            break;  // the chunk being written when the power went
        int s = StreamOf(c);
        bool known = s >= 0 && s < int(streams.size()) &&
            (!std::memcmp(c + 2, "dc", 2) || !std::memcmp(c + 2, "db", 2) || !std::memcmp(c + 2, "wb", 2));
        if (known) {
            std::uint32_t flags = 0x10;  // AVIIF_KEYFRAME
            if (streams[s].video) {
                data.resize(size);
                if (size && !ReadAt(fd, p + 8, data.data(), size))
                    break;
                flags = HasIdr(data) ? 0x10 : 0;
            }
            std::uint8_t e[16];
            std::memcpy(e, c, 4);
            PutLe32(e + 4, flags);
            PutLe32(e + 8, std::uint32_t(p - (moviAt + 8)));
            PutLe32(e + 12, size);
            index.insert(index.end(), e, e + 16);
            ++streams[s].chunks;
            streams[s].bytes += size;
        } else if (std::memcmp(c, "JUNK", 4) && std::memcmp(c, "LIST", 4) && std::memcmp(c, "ix", 2)) {
            break;  // not a chunk: garbage after the last write
        }
        p = next;
        lastGood = std::min(next, fileSize);
    }
    // Cut what follows the last complete chunk, append the index, fix sizes.
    bool ok = ftruncate(fd, off_t(lastGood)) == 0;
    std::uint8_t idxHead[8] = {'i', 'd', 'x', '1', 0, 0, 0, 0};
    PutLe32(idxHead + 4, std::uint32_t(index.size()));
    ok = ok && pwrite(fd, idxHead, 8, off_t(lastGood)) == 8;
    ok = ok && pwrite(fd, index.data(), index.size(), off_t(lastGood + 8)) == ssize_t(index.size());
    std::uint64_t total = lastGood + 8 + index.size();
    ok = ok && WriteLe32At(fd, 4, std::uint32_t(total - 8));
    ok = ok && WriteLe32At(fd, moviAt + 4, std::uint32_t(lastGood - moviAt - 8));
    std::uint32_t frames = 0;
    for (const Stream& s : streams) {
        std::uint32_t length = s.video ? s.chunks : std::uint32_t(s.bytes / s.blockAlign);
        if (s.video && !frames)
            frames = s.chunks;
        if (s.strhLengthAt)
            ok = ok && WriteLe32At(fd, s.strhLengthAt, length);
    }
    if (avihFramesAt)
        ok = ok && WriteLe32At(fd, avihFramesAt, frames);
    ok = fsync(fd) == 0 && ok;
    close(fd);
    ZV_TRACE(ok ? ZV_TRACE_INFO : ZV_TRACE_ERROR, "%s %s: %zu chunks indexed\n", ok ? "repaired" : "repair failed on",
        boardPath, index.size() / 16);
    return ok ? 1 : -1;
}
