// A simulated board with the recordings on its card, a player handle whose
// callback messages are collected, and readers of the board's video planes.
#pragma once

#include "recordings.h"
#include "temp_board.h"
#include "zvmp.h"
#include "zvmp_priv.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace playertest {

struct Message {
    int id = 0;
    std::vector<std::uint8_t> data;
    int Int() const;
};

// What a video plane of this process shows.
struct PlaneView {
    bool found = false;
    int x = 0, y = 0, width = 0, height = 0, layer = 0;
    bool on = false;
    std::uint64_t pictures = 0;
    std::vector<std::uint8_t> luma;  // pictureWidth x pictureHeight
};

class PlayerTest : public ::testing::Test {
public:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Copies a host file onto the card as "/mnt/mmc/<name>"; returns the board path.
    std::string OnCard(const std::string& hostFile, const std::string& name);
    // Window 0 full screen, window 1 the top-right quarter (enabled when `two`).
    static ZVMPDisplayParam Display(bool two);
    static ZVMPMediaParam Media(const std::string& boardPath, unsigned mask);
    // SetDisplay, SetMedia and Play.
    bool Play(const std::string& boardPath, unsigned mask, bool two);

    // Waits for a callback message with `id` (taking it and those before it).
    bool WaitMessage(int id, int timeoutMs, Message* out = nullptr);
    bool HasMessage(int id);
    void ClearMessages();
    bool WaitUntil(const std::function<bool()>& condition, int timeoutMs);

    // The plane of this process whose window is at (x, y).
    static PlaneView Plane(int x, int y);
    static int OpenPlanes();
    int Position();
    // Waits for the pipeline to settle after a seek (the player itself waits
    // 1 s, which a loaded machine may exceed).
    void Settle();
    // Bytes of sound played into the board's sound card so far.
    std::size_t SoundPlayed() const;

    zvtest::TempBoardRoot m_root;
    ZVMP_HANDLE m_mp = nullptr;

    static void OnEvent(int id, void* data, int size);
    static PlayerTest* s_current;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Message> m_messages;
};

}  // namespace playertest
