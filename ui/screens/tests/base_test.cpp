// The screen base: the language table, the boot-logo bookkeeping, card
// insertion and removal with and without a sleeping LCD, the language change
// that re-fonts every object, and the user events every screen handles.
#include "screens_fixture.h"

#include "ui_base.h"
#include "ui_indicator.h"
#include "ui_menu.h"
#include "ui_popup.h"

#include "hvbbsetup.h"
#include "rvx_app.h"
#include "rvx_button.h"
#include "rvx_font.h"
#include "temp_board.h"

#include <filesystem>
#include <functional>
#include <map>

namespace {

// Only what ScreensTest provides; the tests below build screens and read the theme directly.
class BaseTest : public ScreensTest {};

TEST_F(BaseTest, LanguageCodesSelectThemeBootPictureAndLogo)
{
    struct Case {
        int code;
        const char* theme;
        const char* boot;
        const char* logo;
    };
    // Codes 0 to 5 each pick their own theme and boot picture, while 6, 7 and -1 fall back to the
    // Korean entries. Only the Korean entries use the kor logo set; all others use eng.
    const Case cases[] = {
        {0, "/usr/res/theme_kor.xml", "/usr/res/images/start-bgK.bmp", "kor"},
        {1, "/usr/res/theme_eng.xml", "/usr/res/images/start-bgE.bmp", "eng"},
        {2, "/usr/res/theme_rus.xml", "/usr/res/images/start-bgR.bmp", "eng"},
        {3, "/usr/res/theme_chn.xml", "/usr/res/images/start-bgC.bmp", "eng"},
        {4, "/usr/res/theme_esp.xml", "/usr/res/images/start-bgS.bmp", "eng"},
        {5, "/usr/res/theme_jpn.xml", "/usr/res/images/start-bgJ.bmp", "eng"},
        {6, "/usr/res/theme_kor.xml", "/usr/res/images/start-bgK.bmp", "kor"},
        {7, "/usr/res/theme_kor.xml", "/usr/res/images/start-bgK.bmp", "kor"},
        {-1, "/usr/res/theme_kor.xml", "/usr/res/images/start-bgK.bmp", "kor"},
    };
    for (const Case& c : cases) {
        const UILanguage& language = UIBase::GetLanguage(c.code);
        EXPECT_STREQ(language.themePath, c.theme) << c.code;
        EXPECT_STREQ(language.bootImage, c.boot) << c.code;
        EXPECT_STREQ(language.logoSet, c.logo) << c.code;
    }
    // Language 7 loads the Korean texts.
    UseLanguage(7);
    EXPECT_STREQ(UIBase::GetThemeString("ButtonCancel"), "취소");
}

TEST_F(BaseTest, MissingItemsGiveTheirDefaults)
{
    // Unknown names give fixed defaults: opaque black, size 0, the null rect, and a null path and
    // string. A null name also gives null.
    EXPECT_EQ(UIBase::GetThemeColor("NoSuchColour"), 0xFF000000u);
    EXPECT_EQ(UIBase::GetThemeSize("NoSuchSize"), 0);
    EXPECT_TRUE(UIBase::GetThemeRect("NoSuchRect") == RVXRect::null);
    EXPECT_EQ(UIBase::GetThemePath("NoSuchPath"), nullptr);
    EXPECT_EQ(UIBase::GetThemeString("NoSuchString"), nullptr);
    EXPECT_EQ(UIBase::GetThemeString(nullptr), nullptr);
    // Two names that the loaded theme does define, for contrast.
    EXPECT_EQ(UIBase::GetThemeSize("TitleFontSize"), 24);
    EXPECT_TRUE(UIBase::GetThemeRect("LblTitle1Btn") == RVXRect(93, 0, 294, 55));
}

TEST_F(BaseTest, ADamagedThemeFallsBackToKorean)
{
    // The placed theme is a link to the built one: replace, never write through.
    std::filesystem::remove(m_root.host("/usr/res/theme_rus.xml"));
    // The document stops inside an element, so it cannot be parsed. The load still succeeds, and
    // the strings come from the Korean theme.
    zvtest::WriteFile(m_root.host("/usr/res/theme_rus.xml"), "<theme><string name=\"ButtonOK\" value=\"x\"");
    EXPECT_TRUE(UIBase::LoadLanguageTheme(2));
    EXPECT_STREQ(UIBase::GetThemeString("ButtonOK"), "확인");
}

TEST_F(BaseTest, WithoutAnyReadableThemeTheScreensStillComeUp)
{
    // Every theme file is damaged, so no fallback is left: the load fails and names the wanted
    // file on stderr.
    for (const char* lang : {"kor", "eng", "rus", "chn", "esp", "jpn"}) {
        std::string path = m_root.host(std::string("/usr/res/theme_") + lang + ".xml");
        std::filesystem::remove(path);
        zvtest::WriteFile(path, "<theme><color name=");
    }
    testing::internal::CaptureStderr();
    EXPECT_FALSE(UIBase::LoadLanguageTheme(3));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("theme_chn.xml"), std::string::npos) << err;
    UIIndicator bar;
    UIMenu menu;
    bar.Show();
    menu.Show();
    // The screens still come up, and so do popups with a null text. The menu's buttons have empty
    // text but a non-zero font size.
    UISplash::Create<UIPopup>(nullptr, 57, 38, nullptr, nullptr, UIPopup::STYLE_OK_CANCEL, 0)->Show();
    UISplash::Create<UIPopupMini>(nullptr, 86, 85, "x", nullptr, 0)->Show();
    Drain();
    EXPECT_STREQ(menu.GetButton(0)->GetText(), "");
    EXPECT_GT(menu.GetButton(0)->GetFontSize(), 0);
}

// Saved() marks an install: each case removes setup.dat first and expects it back exactly when a
// logo was installed.
class LogoTest : public ScreensTest {
protected:
    // The settings file exists only after a save.
    bool Saved() const { return std::filesystem::exists(m_root.host("/mnt/userdata/setup.dat")); }
};

TEST_F(LogoTest, ConfirmationInstallsOnlyWhatIsMissing)
{
    struct Case {
        const char* name;
        const char* marker;  // null: no marker file
        const char* set;
        bool installs;
    };
    // An install happens unless the marker names model X52 and the wanted set. A missing lang
    // member and a lang that is not a string both count as kor. Lang is compared after cutting it
    // to 9 characters and model after cutting it to 19, so the long values here do not match.
    const Case cases[] = {
        {"no marker", nullptr, "kor", true},
        {"same set", "{\"model\":\"X52\",\"lang\":\"eng\"}", "eng", false},
        {"other set", "{\"model\":\"X52\",\"lang\":\"eng\"}", "kor", true},
        {"other model", "{\"model\":\"X51\",\"lang\":\"kor\"}", "kor", true},
        {"no lang member counts as kor", "{\"model\":\"X52\"}", "kor", false},
        {"no lang member, eng wanted", "{\"model\":\"X52\"}", "eng", true},
        {"damaged", "{\"model\":\"X52\",\"lang\":", "kor", true},
        {"not an object", "[\"X52\",\"kor\"]", "kor", true},
        {"lang not a string", "{\"model\":\"X52\",\"lang\":7}", "kor", false},
        {"long lang is cut at 9", "{\"model\":\"X52\",\"lang\":\"engxxxxxxxxx\"}", "eng", true},
        {"model cut at 19", "{\"model\":\"X52aaaaaaaaaaaaaaaaaaaa\",\"lang\":\"kor\"}", "kor", true},
    };
    // Removes the marker, the logo and the settings so that each case starts from nothing.
    for (const Case& c : cases) {
        std::filesystem::remove(m_root.host("/mnt/userdata/logo.json"));
        std::filesystem::remove(m_root.host("/mnt/userdata/logo.bin"));
        std::filesystem::remove(m_root.host("/mnt/userdata/setup.dat"));
        if (c.marker)
            zvtest::WriteFile(m_root.host("/mnt/userdata/logo.json"), c.marker);
        fake::Take();
        EXPECT_EQ(UIBase::ComfirmLogo(c.set), c.installs) << c.name;
        EXPECT_EQ(Saved(), c.installs) << c.name;
        if (!c.installs) {
            // With no install there are no device calls at all, not even the watch lock.
            EXPECT_EQ(fake::Take(), "") << c.name;
            continue;
        }
        // The watch thread's power checks pause around the copy.
        EXPECT_EQ(fake::Take(), "WatchLock WatchUnlock") << c.name;
        // The marker is rewritten with model X52 and the wanted set, and logo.bin is a byte copy
        // of that set's file under /usr/res/logo.
        EXPECT_EQ(BoardFile("/mnt/userdata/logo.json"), std::string("{\"model\":\"X52\",\"lang\":\"") + c.set + "\"}")
            << c.name;
        EXPECT_EQ(BoardFile("/mnt/userdata/logo.bin"), BoardFile(std::string("/usr/res/logo/logo_") + c.set + ".bin"))
            << c.name;
        // Once installed, it is confirmed without a copy.
        EXPECT_FALSE(UIBase::ComfirmLogo(c.set)) << c.name;
    }
}

TEST_F(LogoTest, AHugeMarkerIsReadAsMissing)
{
    // A padding member of 100000 characters makes the marker read as missing, so the copy happens
    // even though model and set match.
    zvtest::WriteFile(m_root.host("/mnt/userdata/logo.json"),
        "{\"model\":\"X52\",\"lang\":\"kor\",\"pad\":\"" + std::string(100000, 'x') + "\"}");
    EXPECT_TRUE(UIBase::ComfirmLogo("kor"));
}

TEST_F(LogoTest, AMissingLogoFileLeavesTheMarkerAndSays)
{
    // Without the source file, ChangeLogo fails and names the file on stderr, yet the watch lock
    // is still taken and released.
    std::filesystem::remove(m_root.host("/usr/res/logo/logo_eng.bin"));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(UIBase::ChangeLogo("eng"));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("logo_eng.bin"), std::string::npos) << err;
    EXPECT_EQ(fake::Take(), "WatchLock WatchUnlock");
}

// A screen that notes its card and language hooks.
class NotingScreen : public UIBase {
public:
    // Counts OnChangeLanguage calls only, so the card tests can see whether a language change
    // reached a screen.
    NotingScreen() : UIBase(nullptr, RVXRect(0, 26, 480, 294)) { SetName("Noting"); }
    void OnChangeLanguage() override { ++languageChanges; }
    int languageChanges = 0;
};

// StoreLanguage makes the card's stored language differ from, or match, the one in memory, and
// that decides whether a card insertion changes the theme.
class CardTest : public ScreensTest {
protected:
    // Stores `language` as the card's settings, keeping `current` in memory.
    void StoreLanguage(int stored, int current)
    {
        g_pBbSetupInst->language = stored;
        ASSERT_EQ(SetupSave(), 0);
        g_pBbSetupInst->language = current;
    }
};

TEST_F(CardTest, CardEventsWakeTheDisplayUnlessItSleepsOnPurpose)
{
    struct Case {
        unsigned type;  // user event: 1 removed, 2 inserted
        int lcdSleep;
        int sdMounted;
        const char* calls;
    };
    // Type 1 (removed) starts with the card mounted and ends unmounted; type 2 goes the other way.
    // The display is woken (touch hibernation 60, then the LCD out of sleep, then the backlight)
    // only when lcdSleep is 0. An insertion applies the audio settings first.
    const Case cases[] = {
        {1, 0, 0, "TouchSetHibernation(60) LcdExitSleep LcdBacklightOn"},
        {1, 1, 0, ""},
        {2, 0, 1, "AudioSetMute(2,0) AudioSetVolume(0,60) TouchSetHibernation(60) LcdExitSleep LcdBacklightOn"},
        {2, 1, 1, "AudioSetMute(2,0) AudioSetVolume(0,60)"},
    };
    NotingScreen screen;
    for (const Case& c : cases) {
        // Card and memory both hold language 0, so there is no theme change and no
        // OnChangeLanguage call.
        StoreLanguage(0, 0);
        g_pBbAppInst->lcdSleep = c.lcdSleep;
        g_pBbAppInst->sdMounted = c.type == 1 ? 1 : 0;
        fake::Take();
        EXPECT_TRUE(screen.OnUser(c.type, 0, 0));
        EXPECT_EQ(fake::Take(), c.calls) << c.type << " sleep " << c.lcdSleep;
        EXPECT_EQ(static_cast<int>(g_pBbAppInst->sdMounted), c.sdMounted);
        EXPECT_EQ(screen.languageChanges, 0);
    }
}

TEST_F(CardTest, ACardWithAnotherLanguageChangesTheme)
{
    struct Case {
        int lcdSleep;
        const char* calls;
    };
    // Mute 1 comes from voiceRecording 0, and volume from 2 x 20 = 40. The theme change runs with
    // touch locked, and the logo copy runs inside the watch lock.
    const Case cases[] = {
        {0, "AudioSetMute(2,1) AudioSetVolume(0,40) TouchLock WatchLock WatchUnlock TouchUnlock "
            "TouchSetHibernation(60) LcdExitSleep LcdBacklightOn"},
        // With the LCD asleep the touch stays locked until it wakes.
        {1, "AudioSetMute(2,1) AudioSetVolume(0,40) TouchLock WatchLock WatchUnlock"},
    };
    for (const Case& c : cases) {
        UseLanguage(0);
        NotingScreen screen;
        g_pBbSetupInst->voiceRecording = 0;
        g_pBbSetupInst->speakerVolume = 2;
        StoreLanguage(1, 0);
        g_pBbAppInst->lcdSleep = c.lcdSleep;
        fake::Take();
        screen.OnSdInsert();
        EXPECT_EQ(fake::Take(), c.calls);
        EXPECT_EQ(screen.languageChanges, 1);
        // Afterwards memory holds the card's language 1, the English theme is loaded and the eng
        // logo marker is written.
        EXPECT_EQ(static_cast<int>(g_pBbSetupInst->language), 1);
        EXPECT_STREQ(UIBase::GetThemeString("ButtonCancel"), "Cancel");
        EXPECT_EQ(BoardFile("/mnt/userdata/logo.json"), "{\"model\":\"X52\",\"lang\":\"eng\"}");
        // The card's settings were saved again.
        EXPECT_EQ(SetupLoad(), 0);
        EXPECT_EQ(static_cast<int>(g_pBbSetupInst->language), 1);
    }
}

// Every object, depth first, with its font path and size.
void Walk(RVXObjList* list, const std::function<void(RVXObj*)>& visit)
{
    // A null list visits nothing, so an object without children ends that branch.
    for (RVXObj* o = list ? list->m_first : nullptr; o; o = o->GetNext()) {
        visit(o);
        Walk(o->GetChildList(), visit);
    }
}

TEST_F(CardTest, LanguageChangeRefontsEveryObjectKeepingItsSize)
{
    // The English theme of this board uses another font file, so the change
    // of font shows.
    std::string english = BoardFile("/usr/res/theme_eng.xml");
    const std::string noto = "NotoSansCJK-Regular.ttc";
    size_t at = english.find(noto);
    ASSERT_NE(at, std::string::npos);
    english.replace(at, noto.size(), "DejaVuSans.ttf");
    // Removed before writing because the placed theme is a link, as in the damaged-theme test.
    std::filesystem::remove(m_root.host("/usr/res/theme_eng.xml"));
    zvtest::WriteFile(m_root.host("/usr/res/theme_eng.xml"), english);

    UIIndicator indicator;
    UIMenu menu;
    NotingScreen screen;
    // A child and a grandchild with sizes 31 and 9 check that the re-font keeps each object's own
    // size, nested objects included.
    RVXButton* child = new RVXButton(&screen, RVXRect(10, 10, 100, 40), "x", "default");
    child->SetFontSize(31);
    RVXButton* grandchild = new RVXButton(child, RVXRect(2, 2, 20, 20), "y", "default");
    grandchild->SetFontSize(9);
    indicator.Show();
    menu.Show();
    screen.Show();
    Drain();
    // Every object's size before the change, keyed by pointer, so the same objects can be matched
    // afterwards.
    std::map<RVXObj*, int> sizes;
    Walk(RVXObj::GetObjList(), [&](RVXObj* o) { sizes[o] = o->GetFontSize(); });
    ASSERT_GE(sizes.size(), 11u);
    EXPECT_EQ(sizes[grandchild], 9);
    EXPECT_STREQ(menu.GetButton(0)->GetText(), "실시간 영상");

    // Card language 1 against memory 0 starts the change to English.
    StoreLanguage(1, 0);
    screen.OnSdInsert();

    int walked = 0;
    Walk(RVXObj::GetObjList(), [&](RVXObj* o) {
        ++walked;
        EXPECT_EQ(o->GetFontSize(), sizes[o]) << o->GetName();
        ASSERT_NE(o->GetFont(), nullptr);
        EXPECT_STREQ(o->GetFont()->GetPath(), "/usr/res/fonts/DejaVuSans.ttf") << o->GetName();
    });
    // The same count as before: the change neither creates nor destroys objects.
    EXPECT_EQ(walked, static_cast<int>(sizes.size()));
    // The menu follows the new theme without new buttons.
    EXPECT_STREQ(menu.GetButton(0)->GetText(), "Live view");
    EXPECT_STREQ(menu.GetButton(5)->GetText(), "Settings");
    EXPECT_EQ(screen.languageChanges, 1);
}

// Holds the last ticket handed to the release hook; it is reset to 0 before each case.
unsigned g_released = 0;
void NoteRelease(unsigned data) { g_released = data; }

TEST_F(BaseTest, UserEventsOfTheWatchThread)
{
    NotingScreen screen;
    UIBase::SetEventDataRelease(NoteRelease);
    struct Case {
        unsigned type, data;
        const char* calls;
        unsigned released;
    };
    // Type 0 kicks the watchdog, types 14 and 22 hand their data to the release hook, and types 3
    // and 24 do neither. OnUser returns true for every case.
    const Case cases[] = {
        {0, 0, "McuWdtReset(30)", 0},
        {14, 0x51, "", 0x51},
        {22, 0x77, "", 0x77},
        {3, 0x99, "", 0},  // recording started: not the base's concern
        {24, 0x12, "", 0},
    };
    for (const Case& c : cases) {
        g_released = 0;
        fake::Take();
        EXPECT_TRUE(screen.OnUser(c.type, c.data, 4));
        EXPECT_EQ(fake::Take(), c.calls) << c.type;
        EXPECT_EQ(g_released, c.released) << c.type;
    }
    // The hook is set through a static call, so it is cleared to keep later tests from writing
    // into g_released.
    UIBase::SetEventDataRelease(nullptr);
    // Showing a screen kicks the watchdog.
    screen.Show();
    EXPECT_EQ(fake::Take(), "McuWdtReset(30)");
}

}  // namespace
