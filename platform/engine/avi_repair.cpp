// Index rebuilding for AVI files without an index.
//
// Every offset is checked against the structure it belongs to before it is
// read or written: a header field is written only inside a chunk that holds
// it whole, inside its parent list, before the data. Sizes are added in 64
// bits, so a size near 0xFFFFFFFF cannot wrap a step to zero.
#include "avi_repair.h"

#include "board_root.h"
#include "zv_trace.h"

#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zvdvr {
namespace {

constexpr std::uint64_t kMaxFile = 1ull << 30;     // OpenDML files (past 1 GB) are not handled
constexpr std::uint32_t kMaxChunk = 1u << 28;
constexpr std::size_t kMaxStreams = 100;
// Less than this after the header holds no frame worth keeping when none of it parses.
constexpr std::uint64_t kHeaderOnly = 64 * 1024;           // two digits in a chunk id
constexpr std::uint32_t kKeyFrame = 0x10;          // AVIIF_KEYFRAME

std::uint32_t Le32(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }

void PutLe32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}

struct Stream {
    bool typed = false;              // its strh was read
    bool video = false;
    std::uint64_t lengthAt = 0;      // offset of strh dwLength, 0 = none
    std::uint32_t blockAlign = 1;    // audio: bytes per sample frame
    std::uint32_t scale = 0, rate = 0;   // strh: rate / scale units a second
    std::uint32_t sampleRate = 0;    // audio: strf nSamplesPerSec
    std::uint32_t chunks = 0;
    std::uint64_t bytes = 0;
};

class Parser {
public:
    Parser(const std::uint8_t* data, std::uint64_t size) : d(data), n(size) {}

    bool is(std::uint64_t at, const char* id) const { return at + 4 <= n && !std::memcmp(d + at, id, 4); }
    // A list `LIST <size> <type>` at `at`.
    bool isList(std::uint64_t at, const char* type) const { return is(at, "LIST") && is(at + 8, type); }
    std::uint32_t size(std::uint64_t at) const { return Le32(d + at + 4); }

    // First list of `type` at an even offset in [from, to).
    std::uint64_t findList(std::uint64_t from, std::uint64_t to, const char* type) const
    {
        for (std::uint64_t at = from; at + 12 <= to && at + 12 <= n; at += 2)
            if (isList(at, type))
                return at;
        return 0;
    }

    // The stream a chunk id names ("00dc", "01wb"), -1 for none.
    int streamOf(std::uint64_t at, const std::vector<Stream>& streams) const
    {
        const std::uint8_t* id = d + at;
        if (id[0] < '0' || id[0] > '9' || id[1] < '0' || id[1] > '9')
            return -1;
        int s = (id[0] - '0') * 10 + (id[1] - '0');
        if (s >= int(streams.size()))
            return -1;
        bool videoId = (id[2] == 'd' && (id[3] == 'c' || id[3] == 'b'));
        bool audioId = id[2] == 'w' && id[3] == 'b';
        if (!videoId && !audioId)
            return -1;
        const Stream& st = streams[s];
        if (st.typed && st.video != videoId)
            return -1;
        return s;
    }

    // An id that may stand at a chunk boundary inside movi.
    bool plausibleId(std::uint64_t at, const std::vector<Stream>& streams) const
    {
        if (at + 8 > n)
            return false;
        return streamOf(at, streams) >= 0 || is(at, "JUNK") || is(at, "LIST") || is(at, "idx1") ||
            (d[at] == 'i' && d[at + 1] == 'x' && d[at + 2] >= '0' && d[at + 2] <= '9');
    }

    // A chunk header at `at` with a known id and its data inside the file.
    bool fits(std::uint64_t at, const std::vector<Stream>& streams) const
    {
        if (at + 8 > n || !plausibleId(at, streams) || is(at, "idx1"))
            return false;
        std::uint32_t sz = size(at);
        return sz <= kMaxChunk && at + 8 + std::uint64_t(sz) <= n;
    }

    std::uint64_t next(std::uint64_t at) const
    {
        std::uint32_t sz = size(at);
        return at + 8 + std::uint64_t(sz) + (sz & 1);
    }

    // What follows the chunk at `at` is another chunk, or the end of the data.
    bool chained(std::uint64_t at, const std::vector<Stream>& streams) const
    {
        std::uint64_t after = next(at);
        return after + 8 > n || plausibleId(after, streams);
    }

    // A stream chunk whose data looks right: video starts with an H.264
    // start code, sound holds whole sample frames.
    bool content(std::uint64_t at, const std::vector<Stream>& streams) const
    {
        int s = streamOf(at, streams);
        if (s < 0)
            return false;
        std::uint32_t sz = size(at);
        if (d[at + 2] == 'w')
            return sz % streams[s].blockAlign == 0;
        const std::uint8_t* p = d + at + 8;
        return sz == 0 || (sz >= 3 && p[0] == 0 && p[1] == 0 && p[2] == 1) ||
            (sz >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1);
    }

    // Where the scan goes on after damage: a stream chunk, right in every
    // respect, at an even offset (chunks are padded to even sizes).
    bool resyncPoint(std::uint64_t at, const std::vector<Stream>& streams) const
    {
        return fits(at, streams) && content(at, streams) && chained(at, streams);
    }

    // The chunk at `at` can be taken as it stands: a stream chunk whose data
    // looks right, another chunk (JUNK, LIST) followed by a chunk, and in
    // both cases one that hides no whole valid chunk. A size damaged into a
    // larger one may still end on a chunk id by chance; taking such a chunk
    // would swallow the chunks it covers. The last chunk written may be
    // followed by zeros or garbage after a power cut.
    bool acceptable(std::uint64_t at, const std::vector<Stream>& streams) const
    {
        if (!fits(at, streams))
            return false;
        if (streamOf(at, streams) >= 0 ? !content(at, streams) : !chained(at, streams))
            return false;
        for (std::uint64_t q = at + 8; q < at + 8 + std::uint64_t(size(at)); q += 2)
            if (resyncPoint(q, streams))
                return false;
        return true;
    }

    // True when an Annex-B access unit holds an IDR slice.
    bool hasIdr(std::uint64_t at, std::uint32_t sz) const
    {
        const std::uint8_t* p = d + at;
        for (std::uint32_t i = 0; i + 3 < sz; ++i)
            if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1 && (p[i + 3] & 0x1f) == 5)
                return true;
        return false;
    }

    // The streams of hdrl's [from, to): avih and one strl list per stream.
    void readHeader(std::uint64_t from, std::uint64_t to, std::vector<Stream>& streams, std::uint64_t& avihFramesAt) const
    {
        for (std::uint64_t at = from; at + 8 <= to;) {
            std::uint32_t sz = size(at);
            std::uint64_t end = at + 8 + std::uint64_t(sz);
            if (end > to)
                break;  // outside its parent
            if (is(at, "avih") && sz >= 20)
                avihFramesAt = at + 8 + 16;
            else if (sz >= 4 && isList(at, "strl") && streams.size() < kMaxStreams)
                streams.push_back(readStream(at + 12, end));
            at = end + (sz & 1);
        }
    }

    Stream readStream(std::uint64_t from, std::uint64_t to) const
    {
        Stream s;
        for (std::uint64_t at = from; at + 8 <= to;) {
            std::uint32_t sz = size(at);
            std::uint64_t end = at + 8 + std::uint64_t(sz);
            if (end > to)
                break;
            if (is(at, "strh") && sz >= 36 && !s.typed) {
                s.typed = true;
                s.video = is(at + 8, "vids");
                s.lengthAt = at + 8 + 32;
                s.scale = Le32(d + at + 8 + 20);
                s.rate = Le32(d + at + 8 + 24);
            } else if (is(at, "strf") && s.typed && !s.video && sz >= 14) {
                std::uint32_t align = d[at + 8 + 12] | (d[at + 8 + 13] << 8);
                s.blockAlign = align ? align : 1;
                s.sampleRate = Le32(d + at + 8 + 4);
            }
            at = end + (sz & 1);
        }
        return s;
    }

    const std::uint8_t* d;
    std::uint64_t n;
};

// Appends to `tail` (which starts at `at`, inside movi) a chunk of silence
// that ends the first sound stream with the first video stream, with its
// index entry. Nothing when the sound is as long or longer, or the gap is
// past 3 s (no sound to make up then).
void PadSound(std::vector<Stream>& streams, std::uint64_t moviAt, std::uint64_t at, std::vector<std::uint8_t>& tail,
    std::vector<std::uint8_t>& index)
{
    const Stream* video = nullptr;
    int audio = -1;
    for (std::size_t i = 0; i < streams.size(); ++i) {
        const Stream& s = streams[i];
        if (s.typed && s.video && !video)
            video = &s;
        else if (s.typed && !s.video && audio < 0)
            audio = int(i);
    }
    if (!video || audio < 0 || audio > 99 || !video->rate || !video->scale || !video->chunks)
        return;
    Stream& sound = streams[std::size_t(audio)];
    if (!sound.sampleRate || !sound.bytes)
        return;
    // In sample frames of the sound, rounded to the nearest.
    std::uint64_t pictureFrames = (std::uint64_t(video->chunks) * video->scale * sound.sampleRate + video->rate / 2) / video->rate;
    std::uint64_t soundFrames = sound.bytes / sound.blockAlign;
    if (pictureFrames <= soundFrames || pictureFrames - soundFrames >= 3ull * sound.sampleRate)
        return;
    std::uint32_t size = std::uint32_t((pictureFrames - soundFrames) * sound.blockAlign);
    std::uint8_t head[8] = {std::uint8_t('0' + audio / 10), std::uint8_t('0' + audio % 10), 'w', 'b', 0, 0, 0, 0};
    PutLe32(head + 4, size);
    std::uint8_t e[16];
    std::memcpy(e, head, 4);
    PutLe32(e + 4, kKeyFrame);
    PutLe32(e + 8, std::uint32_t(at - (moviAt + 8)));
    PutLe32(e + 12, size);
    index.insert(index.end(), e, e + 16);
    tail.insert(tail.end(), head, head + 8);
    tail.insert(tail.end(), std::size_t(size) + (size & 1), 0);
    ++sound.chunks;
    sound.bytes += size;
}

bool LooksLikeHeaderStart(const std::uint8_t* data, std::uint64_t size)
{
    static const char head[] = "RIFF\0\0\0\0AVI ";
    for (std::uint64_t i = 0; i < size && i < 12; ++i)
        if ((i < 4 || i >= 8) && data[i] != std::uint8_t(head[i]))
            return false;
    return true;
}

}  // namespace

AviRepairPlan PlanAviRepair(const std::uint8_t* data, std::uint64_t size)
{
    AviRepairPlan plan;
    if (size < 12) {
        plan.result = LooksLikeHeaderStart(data, size) ? -2 : -1;
        return plan;
    }
    Parser f(data, size);
    if (!f.is(0, "RIFF") || !f.is(8, "AVI ") || size > kMaxFile)
        return plan;

    // The data list, and the header list before it. They are searched
    // rather than walked, so that one wrong size in the header does not
    // hide the data.
    std::uint64_t moviAt = f.findList(12, size, "movi");
    std::uint64_t hdrlAt = f.findList(12, moviAt ? moviAt : size, "hdrl");
    if (!moviAt) {
        // Cut inside its header: nothing was recorded.
        plan.result = size < kHeaderOnly ? -2 : -1;
        return plan;
    }
    std::vector<Stream> streams;
    std::uint64_t avihFramesAt = 0;
    if (hdrlAt) {
        std::uint64_t end = std::min<std::uint64_t>(hdrlAt + 8 + std::uint64_t(f.size(hdrlAt)), moviAt);
        f.readHeader(hdrlAt + 12, end, streams, avihFramesAt);
    }
    if (streams.empty())
        return plan;
    plan.moviAt = moviAt;

    // A complete file: its index follows the data list.
    std::uint32_t moviSize = f.size(moviAt);
    std::uint64_t moviEnd = moviAt + 8 + std::uint64_t(moviSize);
    if (moviSize >= 4 && f.is(moviEnd, "idx1") && moviEnd + 8 <= size &&
        moviEnd + 8 + std::uint64_t(f.size(moviEnd)) <= size) {
        plan.result = 0;
        return plan;
    }

    // Scan the chunks of movi; on damage, go on at the next valid chunk.
    std::vector<std::uint8_t> index;
    const std::uint64_t first = moviAt + 12;
    std::uint64_t at = first, keep = first;
    bool padMissing = false;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> junk;
    while (at + 8 <= size && !f.is(at, "idx1")) {
        if (!f.acceptable(at, streams)) {
            std::uint64_t next = at + 2;
            while (next + 8 <= size && !f.resyncPoint(next, streams))
                next += 2;
            if (next + 8 > size)
                break;  // the chunk being written when the power went
            // The damaged stretch becomes a JUNK chunk that ends where the
            // scan goes on: a reader that walks the chunks rather than the
            // index would otherwise follow a damaged size over good chunks.
            if (next - at >= 8)
                junk.emplace_back(at, std::uint32_t(next - at - 8));
            at = next;
            continue;
        }
        std::uint32_t sz = f.size(at);
        int s = f.streamOf(at, streams);
        if (s >= 0) {
            bool video = data[at + 2] == 'd';
            std::uint8_t e[16];
            std::memcpy(e, data + at, 4);
            PutLe32(e + 4, !video || f.hasIdr(at + 8, sz) ? kKeyFrame : 0);
            PutLe32(e + 8, std::uint32_t(at - (moviAt + 8)));
            PutLe32(e + 12, sz);
            index.insert(index.end(), e, e + 16);
            ++streams[s].chunks;
            streams[s].bytes += sz;
        }
        std::uint64_t end = at + 8 + std::uint64_t(sz);
        padMissing = (sz & 1) && end == size;
        at = end + (sz & 1);
        keep = padMissing ? end : at;
    }
    if (index.empty()) {
        // Nothing but a header, or a first chunk cut short: no recording.
        // A large file of unreadable data is left for other tools.
        bool cutFirst = first + 8 <= size && f.plausibleId(first, streams) &&
            first + 8 + std::uint64_t(f.size(first)) > size;
        plan.result = cutFirst || size - first < kHeaderOnly ? -2 : -1;
        return plan;
    }

    // Cut after the last chunk, add its missing pad byte and the index, fix
    // the sizes and counts.
    plan.result = 1;
    plan.keep = keep;
    if (padMissing)
        plan.tail.push_back(0);
    // The writer holds the sound back until the picture has reached it, so
    // a cut file's sound ends up to a frame before its picture: silence
    // makes it up, as the writer does when it closes a file.
    PadSound(streams, moviAt, keep + plan.tail.size(), plan.tail, index);
    std::uint64_t indexAt = keep + plan.tail.size();
    plan.chunks = index.size() / 16;
    std::uint8_t head[8] = {'i', 'd', 'x', '1', 0, 0, 0, 0};
    PutLe32(head + 4, std::uint32_t(index.size()));
    plan.tail.insert(plan.tail.end(), head, head + 8);
    plan.tail.insert(plan.tail.end(), index.begin(), index.end());
    std::uint64_t total = keep + plan.tail.size();
    for (const auto& [from, bytes] : junk) {
        if (from + 8 + std::uint64_t(bytes) > keep)
            break;  // cut off with the end
        plan.fields.emplace_back(from, std::uint32_t('J' | 'U' << 8 | 'N' << 16 | std::uint32_t('K') << 24));
        plan.fields.emplace_back(from + 4, bytes);
    }
    plan.fields.emplace_back(4, std::uint32_t(total - 8));
    plan.fields.emplace_back(moviAt + 4, std::uint32_t(indexAt - moviAt - 8));
    std::uint32_t frames = 0;
    for (const Stream& s : streams) {
        if (!s.lengthAt)
            continue;
        plan.fields.emplace_back(s.lengthAt, s.video ? s.chunks : std::uint32_t(s.bytes / s.blockAlign));
        if (s.video && !frames)
            frames = s.chunks;
    }
    if (avihFramesAt)
        plan.fields.emplace_back(avihFramesAt, frames);
    return plan;
}

}  // namespace zvdvr

int ZVDVR_RepairFile(const char* boardPath)
{
    if (!boardPath)
        return -1;
    std::string path = BoardPath(boardPath);
    int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    const std::uint64_t size = std::uint64_t(st.st_size);
    zvdvr::AviRepairPlan plan;
    if (size == 0) {
        plan.result = -2;
    } else {
        void* map = size <= (1ull << 30) ? mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
        if (map == MAP_FAILED) {
            close(fd);
            return -1;
        }
        plan = zvdvr::PlanAviRepair(static_cast<const std::uint8_t*>(map), size);
        munmap(map, size);
    }
    if (plan.result == -2) {
        close(fd);
        bool removed = unlink(path.c_str()) == 0;
        ZV_TRACE(ZV_TRACE_INFO, "%s holds no recording; %s\n", boardPath, removed ? "removed" : "cannot be removed");
        return -2;
    }
    if (plan.result != 1) {
        close(fd);
        return plan.result;
    }
    bool ok = ftruncate(fd, off_t(plan.keep)) == 0;
    ok = ok && pwrite(fd, plan.tail.data(), plan.tail.size(), off_t(plan.keep)) == ssize_t(plan.tail.size());
    for (const auto& field : plan.fields) {
        std::uint8_t b[4];
        zvdvr::PutLe32(b, field.second);
        ok = ok && pwrite(fd, b, 4, off_t(field.first)) == 4;
    }
    ok = fsync(fd) == 0 && ok;
    close(fd);
    ZV_TRACE(ok ? ZV_TRACE_INFO : ZV_TRACE_ERROR, "%s %s: %zu chunks indexed\n", ok ? "repaired" : "repair failed on",
        boardPath, plan.chunks);
    return ok ? 1 : -1;
}
