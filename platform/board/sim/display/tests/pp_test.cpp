// The scaler "/dev/zv_pp".
#include "board_fb.h"
#include "board_pp.h"
#include "fb_device.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

namespace {

TEST(PpScaler, ScalesAFrameBetweenMappedBuffers)
{
    // 8 x 4 source: left half dark, right half bright; chroma 100 / 200.
    std::vector<std::uint8_t> src(8 * 4 * 3 / 2);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 8; ++c)
            src[r * 8 + c] = c < 4 ? 20 : 220;
    std::fill(src.begin() + 32, src.begin() + 40, 100);
    std::fill(src.begin() + 40, src.end(), 200);
    // The 4 x 2 destination takes 12 bytes: luma at 0..7, U at 8..9 and V at 10..11, matching
    // dstAddrU and dstAddrV below.
    std::vector<std::uint8_t> dst(4 * 2 * 3 / 2, 0);
    // Each map returns a distinct nonzero bus address; 0 would mean the mapping was refused.
    std::uint32_t srcBus = board_pp_map(src.data(), src.size());
    std::uint32_t dstBus = board_pp_map(dst.data(), dst.size());
    ASSERT_NE(srcBus, 0u);
    ASSERT_NE(dstBus, 0u);

    ZvPpScaleRecord r;
    r.srcWidth = r.srcCropWidth = 8;
    r.srcHeight = r.srcCropHeight = 4;
    r.srcAddrY = srcBus;
    r.dstWidth = r.dstCropWidth = 4;
    r.dstHeight = r.dstCropHeight = 2;
    r.dstAddrY = dstBus;
    r.dstAddrU = dstBus + 8;
    r.dstAddrV = dstBus + 10;
    SimPpDevice pp;
    int fd = pp.open("/dev/zv_pp", 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pp.ioctl(fd, ZV_PP_IOC_SCALE, &r), 0);
    // Nearest neighbour takes source columns 0, 2, 4 and 6 and rows 0 and 2, so each destination
    // row reads 20, 20, 220, 220.
    EXPECT_EQ(std::vector<std::uint8_t>(dst.begin(), dst.begin() + 8),
        (std::vector<std::uint8_t>{20, 20, 220, 220, 20, 20, 220, 220}));
    EXPECT_EQ(dst[8], 100);
    EXPECT_EQ(dst[11], 200);

    // Addresses outside what was mapped are refused, as is a bad format.
    ZvPpScaleRecord tooBig = r;
    tooBig.dstWidth = 8;
    tooBig.dstHeight = 4;
    errno = 0;
    // An 8 x 4 destination needs 32 luma bytes at dstBus, more than the 12 mapped, so Resolve
    // fails and the call gives EFAULT.
    EXPECT_EQ(pp.ioctl(fd, ZV_PP_IOC_SCALE, &tooBig), -1);
    EXPECT_EQ(errno, EFAULT);
    board_pp_unmap(srcBus);
    // After unmapping, the source address no longer resolves.
    EXPECT_EQ(pp.ioctl(fd, ZV_PP_IOC_SCALE, &r), -1);
    ZvPpScaleRecord rgb = r;
    rgb.srcFormat = 1;
    EXPECT_EQ(pp.ioctl(fd, ZV_PP_IOC_SCALE, &rgb), -1);
    board_pp_unmap(dstBus);
    close(fd);
}

}  // namespace
