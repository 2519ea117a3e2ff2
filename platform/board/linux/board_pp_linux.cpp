// Bus addresses for the scaler "/dev/zv_pp" on the board. The scaler reads
// and writes physical memory, so a buffer is reachable only when it is
// physically contiguous (the board's uncached allocator hands out such
// buffers). The physical frame numbers come from "/proc/self/pagemap"
// (readable with CAP_SYS_ADMIN, which the board's programs have); a buffer
// that is not resident, not contiguous or above 4 GiB gets 0, and the
// caller reports the failed scale.
#include "board_pp.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>

namespace {

// Physical address of the page holding `address`, or 0.
std::uint64_t PhysicalPage(int pagemap, std::uintptr_t address, long pageSize)
{
    std::uint64_t entry = 0;
    off_t offset = off_t(address / pageSize) * off_t(sizeof entry);
    if (::pread(pagemap, &entry, sizeof entry, offset) != ssize_t(sizeof entry))
        return 0;
    const std::uint64_t present = 1ull << 63;
    const std::uint64_t frameMask = (1ull << 55) - 1;
    if (!(entry & present) || (entry & frameMask) == 0)
        return 0;
    return (entry & frameMask) * std::uint64_t(pageSize);
}

}  // namespace

std::uint32_t board_pp_map(void* data, std::size_t size)
{
    if (!data || size == 0)
        return 0;
    int pagemap = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (pagemap < 0)
        return 0;
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t firstPage = start - start % pageSize;
    std::uint64_t base = PhysicalPage(pagemap, firstPage, pageSize);
    bool contiguous = base != 0;
    for (std::uintptr_t page = firstPage + pageSize; contiguous && page < start + size; page += pageSize)
        contiguous = PhysicalPage(pagemap, page, pageSize) == base + (page - firstPage);
    ::close(pagemap);
    std::uint64_t bus = base + (start - firstPage);
    if (!contiguous || bus + size > 0x100000000ull)
        return 0;
    return std::uint32_t(bus);
}

void board_pp_unmap(std::uint32_t)
{
    // Nothing was pinned: the allocator keeps its buffers resident.
}
