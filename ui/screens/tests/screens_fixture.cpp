/*
 * Each screens test starts from a board root in the toolkit fixture that holds the built language
 * themes, pictures and logos. The settings store is then attached and loaded, and a few of its
 * values are overridden. The local time zone is UTC, the status bar reads a fixed clock, and the
 * first language's theme is loaded. TearDown drops the global popup, the lookup log and the store
 * before the base fixture ends. The helpers post taps, write the board's mount table and read
 * board files back.
 */
#include "screens_fixture.h"

#include "ui_base.h"
#include "ui_indicator.h"
#include "ui_splash.h"

#include "hvbbsetup.h"
#include "temp_board.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The status bar gets the same time on every run, so drawn clocks match their references.
time_t FixedClock() { return kFixedTime; }

// Copies only the regular files of one directory level; subdirectories are not followed.
void PlaceTree(const std::string& from, const std::string& to)
{
    fs::create_directories(to);
    for (const fs::directory_entry& entry : fs::directory_iterator(from))
        if (entry.is_regular_file())
            PlaceHostFile(entry.path().string(), to + "/" + entry.path().filename().string());
}

}  // namespace

void ScreensTest::SetUp()
{
    RvxTest::SetUp();
    fake::Reset();
    // With TZ at UTC and tzset called, local-time conversions of kFixedTime give the same digits
    // on any host.
    setenv("TZ", "UTC", 1);
    tzset();
    const std::string built = UI_BOARD_FILES;
    for (const char* lang : {"kor", "eng", "rus", "chn", "esp", "jpn"}) {
        std::string name = std::string("/usr/res/theme_") + lang + ".xml";
        PlaceHostFile(built + name, m_root.host(name));
    }
    PlaceTree(built + "/usr/res/images", m_root.host("/usr/res/images"));
    PlaceTree(built + "/usr/res/logo", m_root.host("/usr/res/logo"));
    // A failed ASSERT returns from SetUp at once, so nothing below runs against a store that was
    // not attached.
    ASSERT_EQ(SetupInit(), 0);
    SetupLoad();
    // These are set after SetupLoad, so they override whatever the load brought in.
    g_pBbSetupInst->lcdOffTime = 60;
    g_pBbSetupInst->speakerVolume = 3;
    g_pBbSetupInst->voiceRecording = 1;
    UIIndicator::SetClock(FixedClock);
    UseLanguage(0);
}

void ScreensTest::TearDown()
{
    // The global popup goes first, while the store and the toolkit it may use still exist.
    UISplash::DestroyGlobal();
    UIBase::SetLookupLog(nullptr);
    SetupExit();
    SetupRemoveShared();
    RvxTest::TearDown();
}

void ScreensTest::UseLanguage(int code)
{
    g_pBbSetupInst->language = code;
    ASSERT_TRUE(UIBase::LoadLanguageTheme(code));
}

void ScreensTest::SetCard(bool inserted)
{
    zvtest::WriteFile(m_root.host("/etc/mtab"),
        std::string("/dev/root / ext4 rw 0 0\n") + (inserted ? "/dev/mmcblk0p1 /mnt/mmc vfat rw,dirsync 0 0\n" : ""));
}

void ScreensTest::PostTap(int x, int y)
{
    // Touch down (1) and then up (2) at the same point make one tap; both wait in the queue until
    // the next Drain.
    RVXApp::PostEvent(GR_EVENT_TYPE_TOUCH, 1, static_cast<unsigned>(x), static_cast<unsigned>(y));
    RVXApp::PostEvent(GR_EVENT_TYPE_TOUCH, 2, static_cast<unsigned>(x), static_cast<unsigned>(y));
}

std::string ScreensTest::BoardFile(const std::string& boardPath) const
{
    // If the file is missing, nothing is read into the buffer and the result is an empty string.
    std::ifstream in(m_root.host(boardPath), std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}
