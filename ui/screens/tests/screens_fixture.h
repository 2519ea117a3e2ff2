// The screens on a memory screen: the toolkit fixture's board root with the
// built themes, pictures and logos placed in it, the settings store, the
// recording device fakes, UTC and a fixed wall clock.
#pragma once

#include "fake_devices.h"
#include "rvx_fixture.h"

#include <ctime>
#include <string>

// 2026-03-07 09:05:04 UTC: digits that show a swapped day and month.
constexpr time_t kFixedTime = 1772874304;

class ScreensTest : public RvxTest {
public:
    // Posts a tap (touch down and up) at a screen point.
    static void PostTap(int x, int y);

protected:
    void SetUp() override;
    void TearDown() override;

    // Loads the theme of a language code as the program does.
    void UseLanguage(int code);
    // Writes the board's mount table with or without the card.
    void SetCard(bool inserted);
    std::string BoardFile(const std::string& boardPath) const;
};
