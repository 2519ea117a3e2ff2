// The theme file grammar, the store's lookups and conversions, and what a
// damaged or missing file does.
#include "rvx_fixture.h"
#include "rvx_theme_priv.h"

#include <cstring>
#include <optional>

namespace {

using zvtest::WriteFile;

// A fresh temporary board root for each test, with no application or screen, so the theme store is
// exercised on its own.
class ThemeTest : public ::testing::Test {
protected:
    // Writes the XML at the host side of the board path and loads it through the board path, so
    // each call replaces the previous file; the caller must Unload the result.
    RVXTheme* Load(const std::string& xml)
    {
        WriteFile(m_root.host("/usr/res/theme.xml"), xml);
        return RVXTheme::Load("/usr/res/theme.xml");
    }
    // host() maps a board path such as /usr/res/theme.xml to a real file under the temporary root.
    zvtest::TempBoardRoot m_root;
};

// One lookup: a string key of (section, item), with the expected text or
// nullopt when nothing is found.
struct Lookup {
    const char* section;
    const char* name;
    const char* key;
    // nullopt means GetString must report not found; a value means it must report found with
    // exactly that text.
    std::optional<std::string> value;
};

TEST_F(ThemeTest, GrammarOfTheFile)
{
    struct Case {
        const char* name;
        const char* xml;
        std::vector<Lookup> lookups;
    } cases[] = {
        {"an element is section and item; its other attributes are the keys",
            "<theme><label name='ok' x='1' text='OK'/></theme>",
            {{"label", "ok", "x", "1"}, {"label", "ok", "text", "OK"}, {"label", "ok", "name", std::nullopt}}},
        {"anything around the theme element is ignored",
            "<doc><label name='out' v='1'/><theme><label name='in' v='2'/></theme><label name='after' v='3'/></doc>",
            {{"label", "out", "v", std::nullopt}, {"label", "in", "v", "2"}, {"label", "after", "v", std::nullopt}}},
        {"nesting carries no meaning",
            "<theme><group name='g'><button name='deep' w='5'/></group></theme>",
            {{"button", "deep", "w", "5"}, {"group", "g", "w", std::nullopt}}},
        {"an element without a name defines nothing", "<theme><label text='x'/></theme>",
            {{"label", "", "text", std::nullopt}}},
        {"a later item replaces the earlier one whole",
            "<theme><label name='a' x='1' only='old'/><label name='a' x='2'/></theme>",
            {{"label", "a", "x", "2"}, {"label", "a", "only", std::nullopt}}},
        {"the same item name in two sections is two items",
            "<theme><label name='a' v='L'/><button name='a' v='B'/></theme>",
            {{"label", "a", "v", "L"}, {"button", "a", "v", "B"}}},
        {"backslash-n is a line feed; other backslashes stay",
            "<theme><string name='s' value='Line1\\nLine2' other='a\\tb\\' n='\\\\n'/></theme>",
            {{"string", "s", "value", "Line1\nLine2"}, {"string", "s", "other", "a\\tb\\"},
                {"string", "s", "n", "\\\n"}}},
        {"a second theme element replaces everything of the first",
            "<doc><theme><label name='a' v='1'/></theme><theme><label name='b' v='2'/></theme></doc>",
            {{"label", "a", "v", std::nullopt}, {"label", "b", "v", "2"}}},
        {"an item element named theme ends theme mode at its end tag",
            "<theme><theme name='t' v='1'/><label name='late' v='2'/></theme>",
            {{"theme", "t", "v", "1"}, {"label", "late", "v", std::nullopt}}},
        {"title and friends are not items",
            "<theme><title value='T' name='x'/><author value='A'/></theme>",
            {{"title", "x", "value", std::nullopt}}},
        {"text content is ignored", "<theme><label name='a' v='1'>text</label></theme>", {{"label", "a", "v", "1"}}},
        {"utf-8 values come back as written",
            "<theme><string name='k' value='녹화 중 / Запись / 录像'/></theme>",
            {{"string", "k", "value", "녹화 중 / Запись / 录像"}}},
    };
    // Each case loads its own theme and unloads it before the next, so no item carries over
    // between cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVXTheme* theme = Load(c.xml);
        ASSERT_NE(theme, nullptr);
        for (const Lookup& l : c.lookups) {
            // out starts as a sentinel, so a found lookup has to overwrite it; for a miss the test
            // does not inspect out.
            const char* out = "untouched";
            bool found = theme->GetString(l.section, l.name, l.key, &out);
            // The section, name and key name the failing lookup inside the case's trace.
            EXPECT_EQ(found, l.value.has_value()) << l.section << "/" << l.name << "/" << l.key;
            if (l.value && found) {
                EXPECT_EQ(std::string(out), *l.value);
            }
        }
        RVXTheme::Unload(theme);
    }
}

TEST_F(ThemeTest, ConversionsOfValues)
{
    // One file holds every conversion case: integers in several notations and with leading spaces
    // and a trailing unit, alignment lists, and rectangles with and without the height key.
    RVXTheme* theme = Load(
        "<theme>"
        "<v name='dec' n='42'/><v name='hex' n='0x10'/><v name='oct' n='010'/><v name='abc' n='abc'/>"
        "<v name='space' n='  7px'/><v name='colour' n='0xFF000000'/>"
        "<a name='cm' v='center;middle'/><a name='space' v='middle; center'/><a name='left' v='left'/>"
        "<a name='all' v='right;bottom;top'/><a name='case' v='Center'/>"
        "<rect name='full' x='1' y='2' w='30' h='40'/><rect name='noh' x='1' y='2' w='30'/>"
        "</theme>");
    ASSERT_NE(theme, nullptr);
    struct IntCase {
        const char* name;
        unsigned long value;
    } ints[] = {{"dec", 42}, {"hex", 16}, {"oct", 8}, {"abc", 0}, {"space", 7}, {"colour", 0xFF000000ul}};
    for (const IntCase& c : ints) {
        // out starts at a value no case expects, so a lookup that did not write fails the value
        // check.
        unsigned long out = 12345;
        EXPECT_TRUE(theme->GetInteger("v", c.name, "n", out)) << c.name;
        EXPECT_EQ(out, c.value) << c.name;
    }
    struct AlignCase {
        const char* name;
        unsigned bits;
    } aligns[] = {{"cm", 17}, {"space", 16}, {"left", 0}, {"all", 34}, {"case", 0}};
    for (const AlignCase& c : aligns) {
        // The starting value lies outside every expected result, so an untouched output fails.
        RVX_ALIGN out = static_cast<RVX_ALIGN>(99);
        EXPECT_TRUE(theme->GetAlignment("a", c.name, "v", out)) << c.name;
        EXPECT_EQ(static_cast<unsigned>(out), c.bits) << c.name;
    }
    GR_RECT rect {9, 9, 9, 9};
    EXPECT_TRUE(theme->GetRect("rect", "full", "x", "y", "w", "h", rect));
    EXPECT_EQ(rect.x, 1);
    EXPECT_EQ(rect.height, 40);
    GR_RECT untouched {9, 9, 9, 9};
    // A rectangle missing any one key reports failure and leaves the output as it was, as x shows.
    EXPECT_FALSE(theme->GetRect("rect", "noh", "x", "y", "w", "h", untouched));
    EXPECT_EQ(untouched.x, 9);

    // Misses: a null item leaves the output alone; a missing string key clears it.
    unsigned long number = 5;
    EXPECT_FALSE(theme->GetInteger("v", "none", "n", number));
    EXPECT_FALSE(theme->GetInteger("v", "dec", "missing", number));
    EXPECT_EQ(number, 5u);
    const char* text = "keep";
    EXPECT_FALSE(theme->GetString("v", "none", "n", &text));
    EXPECT_STREQ(text, "keep");
    EXPECT_FALSE(theme->GetString("v", "dec", "missing", &text));
    EXPECT_EQ(text, nullptr);
    RVX_ALIGN align = RVX_ALIGN_RIGHT;
    EXPECT_FALSE(theme->GetAlignment("a", "cm", "missing", align));
    EXPECT_EQ(align, RVX_ALIGN_RIGHT);
    // A null section or a null name finds no item rather than matching anything.
    EXPECT_EQ(theme->FindItem(nullptr, "dec"), nullptr);
    EXPECT_EQ(theme->FindItem("v", nullptr), nullptr);
    RVXTheme::Unload(theme);
    // Unload accepts null and does nothing.
    RVXTheme::Unload(nullptr);
}

TEST_F(ThemeTest, ManyItemsShareBucketsWithoutLoss)
{
    // 1000 items in 100 buckets, and two names with the same hash
    // ("ab": 97 * 5 + 98, "b]": 98 * 5 + 93), all stay apart.
    EXPECT_EQ(rvx_hashstr(""), 0u);
    EXPECT_EQ(rvx_hashstr("ab"), 97u * 5 + 98);
    EXPECT_EQ(rvx_hashstr("ab"), rvx_hashstr("b]"));
    // Both colliding names come first, then 1000 more, so a lookup must compare names within a
    // bucket rather than stop at the first equal hash.
    std::string xml = "<theme><s name='ab' v='first'/><s name='b]' v='second'/>";
    for (int i = 0; i < 1000; ++i)
        xml += "<s name='n" + std::to_string(i) + "' v='" + std::to_string(i * 3) + "'/>";
    RVXTheme* theme = Load(xml + "</theme>");
    ASSERT_NE(theme, nullptr);
    const char* text = nullptr;
    ASSERT_TRUE(theme->GetString("s", "ab", "v", &text));
    EXPECT_STREQ(text, "first");
    ASSERT_TRUE(theme->GetString("s", "b]", "v", &text));
    EXPECT_STREQ(text, "second");
    // Every 37th item across the range is checked; its value is i * 3, so n37 holds 111.
    for (int i = 0; i < 1000; i += 37) {
        unsigned long v = 0;
        ASSERT_TRUE(theme->GetInteger("s", ("n" + std::to_string(i)).c_str(), "v", v));
        EXPECT_EQ(v, static_cast<unsigned long>(i * 3));
    }
    RVXTheme::Unload(theme);
}

TEST_F(ThemeTest, DamagedFilesGiveNoThemeAndSayWhy)
{
    struct Case {
        const char* name;
        std::optional<std::string> content;  // nullopt: no file
        const char* message;
    } cases[] = {
        {"missing file", std::nullopt, "Can't open file! (/usr/res/theme.xml)"},
        {"malformed XML", "<theme><label name='a' v='1'></theme>", "Parse error at line 1: mismatched tag"},
        {"cut short", "<theme><label name='a' v='1", "Parse error at line 1:"},
        {"not XML at all", std::string("\x89PNG\r\n\x1a\n\0\0", 10), "Parse error at line 1:"},
        {"an entity bomb", "<?xml version='1.0'?><!DOCTYPE t [<!ENTITY a 'aaaaaaaaaa'>"
                           "<!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'><!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;'>"
                           "<!ENTITY d '&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;'><!ENTITY e '&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;'>"
                           "<!ENTITY f '&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;'><!ENTITY g '&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;'>"
                           "<!ENTITY h '&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;'>]><theme><s name='x' v='&h;&h;&h;&h;'/></theme>",
            "Parse error at line 1:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is removed before each case so no case sees what the previous one wrote.
        std::remove(m_root.host("/usr/res/theme.xml").c_str());
        if (c.content)
            WriteFile(m_root.host("/usr/res/theme.xml"), *c.content);
        // Load gives its reason only on standard error, so that stream is captured to match the
        // message while the result is null.
        testing::internal::CaptureStderr();
        RVXTheme* theme = RVXTheme::Load("/usr/res/theme.xml");
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(theme, nullptr);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        // Unload of the null result is exercised too.
        RVXTheme::Unload(theme);
    }
    // A file without a theme element is read but holds no theme.
    EXPECT_EQ(Load("<doc><label name='a'/></doc>"), nullptr);
    // A null path gives no theme.
    EXPECT_EQ(RVXTheme::Load(nullptr), nullptr);
}

// 300000 bytes in one attribute must come back whole, so the loader may not cut attributes at a
// fixed length.
TEST_F(ThemeTest, HugeAttributesAreReadWhole)
{
    std::string big(300000, 'x');
    RVXTheme* theme = Load("<theme><s name='big' v='" + big + "'/></theme>");
    ASSERT_NE(theme, nullptr);
    const char* text = nullptr;
    ASSERT_TRUE(theme->GetString("s", "big", "v", &text));
    EXPECT_EQ(std::strlen(text), big.size());
    RVXTheme::Unload(theme);
}

// Uses the full fixture, since LoadTheme works on the application and its default font.
class AppThemeTest : public RvxTest {};

TEST_F(AppThemeTest, LoadThemeSetsTheDefaultFontOrLeavesNoTheme)
{
    // The theme names the test font at size 21 rather than the fixture's 16, so the switch of
    // default font shows in the checks below.
    WriteFile(m_root.host("/usr/res/theme_eng.xml"),
        std::string("<theme><font name='default' path='") + kTestFont + "' size='21'/></theme>");
    // Success both returns the theme and installs it as the application-wide one that GetTheme
    // reports.
    ASSERT_NE(m_app->LoadTheme("/usr/res/theme_eng.xml"), nullptr);
    EXPECT_EQ(RVXApp::GetTheme() != nullptr, true);
    ASSERT_NE(RVXApp::GetDefaultFont(), nullptr);
    EXPECT_EQ(RVXApp::GetDefaultFont()->GetSize(), 21);
    EXPECT_STREQ(RVXApp::GetDefaultFont()->GetPath(), kTestFont);

    testing::internal::CaptureStderr();
    // No file is written at this path, so loading fails; the failure also clears the theme loaded
    // before, as GetTheme shows.
    EXPECT_EQ(m_app->LoadTheme("/usr/res/theme_rus.xml"), nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("RVX: Theme load fail!\n"), std::string::npos);
    EXPECT_EQ(RVXApp::GetTheme(), nullptr);

    // A theme without the font item still loads; the font has no face.
    WriteFile(m_root.host("/usr/res/theme_jpn.xml"), "<theme><color name='c' value='0xFF0000FF'/></theme>");
    // Messages from this load are captured and dropped so they stay out of the test output.
    testing::internal::CaptureStderr();
    ASSERT_NE(m_app->LoadTheme("/usr/res/theme_jpn.xml"), nullptr);
    testing::internal::GetCapturedStderr();
    // GetDefaultFont is used without a null check here, so a font object must still exist after a
    // theme without a font item.
    EXPECT_EQ(RVXApp::GetDefaultFont()->GetId(), 0xFFFFu);
}

}  // namespace
