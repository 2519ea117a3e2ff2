/*
 * The settings tests start with the card inserted and the store saved once, so Stored has a file
 * to read. Stored copies the record that follows the 16-byte header, and PowerCycle detaches the
 * store and loads it again.
 */
#include "settings_fixture.h"

#include "hvbbsetup.h"

#include <cstring>

void SettingsTest::SetUp()
{
    ScreensTest::SetUp();
    SetCard(true);
    ASSERT_EQ(SetupSave(), 0);
}

BbSetupRecord SettingsTest::Stored() const
{
    BbSetupRecord record {};
    // A 16-byte header, then the whole record.
    std::string file = BoardFile("/mnt/userdata/setup.dat");
    // If the size is wrong, the test fails and the record stays zeroed.
    EXPECT_EQ(file.size(), 16u + sizeof record);
    if (file.size() == 16u + sizeof record)
        std::memcpy(&record, file.data() + 16, sizeof record);
    return record;
}

void SettingsTest::PowerCycle()
{
    SetupExit();
    SetupRemoveShared();
    ASSERT_EQ(SetupInit(), 0);
    ASSERT_EQ(SetupLoad(), 0) << "nothing valid was stored";
}

void SettingsTest::TapAt(RVXObj& screen, int x, int y)
{
    PostTap(screen.x + x, screen.y + y);
    Drain();
}
