// The card behind the page cache: what a power cut keeps and loses.
#include "board.h"
#include "sim_card.h"
#include "sim_state.h"
#include "sim_state_block.h"
#include "sim_writeback.h"
#include "temp_board.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace {

class PowerCut : public testing::Test {
protected:
    void SetUp() override
    {
        SimCardState();  // the board and its card folder
        zvtest::WriteFile(m_root.host("/proc/sys/vm/dirty_expire_centisecs"), "500\n");
        m_t0 = SimMonotonicMs() - 10000;  // the looks below are all in the past
    }
    std::string Card(const std::string& name) { return SimCardFolder() + "/" + name; }
    // Appends `bytes` to a card file, flushing it when asked.
    void Append(const std::string& name, size_t bytes, bool flush = false)
    {
        int fd = open(Card(name).c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        ASSERT_GE(fd, 0);
        std::string data(bytes, 'r');
        ASSERT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
        if (flush) {
            ASSERT_EQ(fsync(fd), 0);  // a plain fsync, as libraries do
        }
        close(fd);
    }
    std::uintmax_t Size(const std::string& name) { return std::filesystem::file_size(Card(name)); }

    zvtest::TempBoardRoot m_root;
    SimCardWriteBack m_model;
    long long m_t0 = 0;
};

TEST_F(PowerCut, KeepsWhatWasFlushedOrOldEnoughAndLosesTheRest)
{
    EXPECT_EQ(SimCardWriteBack::expireMs(), 5000);
    std::filesystem::create_directories(Card("NORMAL"));
    Append("NORMAL/old.avi", 1000);  // on the card before anything was looked at
    m_model.observe(m_t0);
    Append("expired.tmp", 2000);
    m_model.observe(m_t0 + 1000);
    Append("young.tmp", 3001);
    Append("synced.tmp", 4003, true);
    Append("synced.tmp", 517);  // after its flush
    m_model.observe(m_t0 + 3000);
    // A completed recording is renamed: its flushed length follows it.
    std::filesystem::rename(Card("synced.tmp"), Card("NORMAL/synced.avi"));
    Append("expired.tmp", 709);
    m_model.observe(m_t0 + 6500);
    Append("unseen.tmp", 211);  // made after the last look

    std::map<std::string, std::uint64_t> lost;
    for (const auto& loss : m_model.cut(m_t0 + 7000))
        lost[loss.path.substr(SimCardFolder().size() + 1)] = loss.lost;
    EXPECT_EQ(Size("NORMAL/old.avi"), 1000u);
    EXPECT_EQ(Size("expired.tmp"), 2000u) << "older than the expiry time: written back";
    EXPECT_EQ(Size("young.tmp"), 0u) << "neither flushed nor old enough";
    EXPECT_EQ(Size("NORMAL/synced.avi"), 4003u) << "flushed, the rest lost";
    EXPECT_EQ(Size("unseen.tmp"), 0u);
    EXPECT_EQ(lost, (std::map<std::string, std::uint64_t> {
        {"expired.tmp", 709}, {"young.tmp", 3001}, {"NORMAL/synced.avi", 517}, {"unseen.tmp", 211}}));
}

TEST_F(PowerCut, ASyncOfEverythingAndACleanShutdownLoseNothing)
{
    m_model.observe(m_t0);
    Append("a.tmp", 1500);
    m_model.observe(m_t0 + 100);
    board_sync();
    Append("a.tmp", 99);  // after the sync, seen at the next look
    m_model.observe(SimMonotonicMs() + 200);
    m_model.cut(SimMonotonicMs() + 300);
    EXPECT_EQ(Size("a.tmp"), 1500u);

    m_model.observe(m_t0);
    Append("b.tmp", 2222);
    m_model.observe(m_t0 + 100);
    m_model.reset();  // halt, reboot, simulator stop
    EXPECT_TRUE(m_model.cut(m_t0 + 200).empty());
    EXPECT_EQ(Size("b.tmp"), 2222u);
}

}  // namespace
