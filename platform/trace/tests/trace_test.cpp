/*
 * Checks that the board setting file chooses which trace levels are shown, the exact line format
 * on stderr, and the page alignment of the non-cache allocator.
 */
#include "zv_trace.h"

#include "temp_board.h"

#include <gtest/gtest.h>

TEST(Trace, BoardSettingChoosesTheLevelsShown)
{
    zvtest::TempBoardRoot root;
    // A negative level forces the setting to be read again; with no file present, the level is 2.
    ZV_TraceSetLevel(-1);
    EXPECT_EQ(ZV_TraceLevel(), ZV_TRACE_INFO);  // default without a setting

    zvtest::WriteFile(root.host("/etc/zvtrace.level"), "3\n");
    ZV_TraceSetLevel(-1);
    EXPECT_EQ(ZV_TraceLevel(), 3);

    testing::internal::CaptureStderr();
    // The path shrinks to "dvr.cpp" and the format's own newline is replaced by the single one the
    // logger adds.
    ZV_Trace("recorder/core/dvr.cpp", 42, "DVRStart", 0, 3, "detail %d\n", 7);
    ZV_TraceSetLevel(1);
    // Level 2 is above the shown level 1, so nothing is printed.
    ZV_Trace("dvr.cpp", 43, "DVRStart", 0, 2, "hidden");
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "[DBG] dvr.cpp:42 DVRStart: detail 7\n");
    // Restores lazy reading for later tests in the same process.
    ZV_TraceSetLevel(-1);
}

TEST(Trace, NonCacheMemoryIsPageAligned)
{
    void* p = ZVMemAllocateNonCacheMem(1000);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 4096, 0u);
    ZVMemFreeNonCacheMem(p);
    // Size 0 gives null.
    EXPECT_EQ(ZVMemAllocateNonCacheMem(0), nullptr);
}
