// The font engine: one window-system font per file and size, shared by
// every handle; failures leave a handle without a font.
#include "rvx_fixture.h"

#include <filesystem>

namespace {

class FontTest : public RvxTest {};

TEST_F(FontTest, HandlesOfOneFileAndSizeShareOneFont)
{
    RVXFont a(kTestFont, 20), b(kTestFont, 20), c(kTestFont, 24);
    EXPECT_NE(a.GetId(), 0xFFFFu);
    EXPECT_EQ(a.GetId(), b.GetId());
    EXPECT_NE(a.GetId(), c.GetId());
    EXPECT_EQ(c.GetSize(), 24);
    // The file is read once for all its sizes.
    EXPECT_EQ(RVXFontEngine::m_fontCache.count(kTestFont), 1u);
    EXPECT_EQ(RVXFontEngine::m_fontCache[kTestFont]->m_sizes.size(), 3u);  // 16 (default), 20, 24

    EXPECT_EQ(a.GetAttr(), 3);
    // SetAttr returns the previous attribute. The change reaches b because a and b share one size
    // entry, but not c at size 24.
    EXPECT_EQ(a.SetAttr(1), 3);
    EXPECT_EQ(b.GetAttr(), 1);  // shared
    EXPECT_EQ(c.GetAttr(), 3);

    // SetSize returns the old size and moves a onto the font already made for size 24, so a and c
    // end up with one id.
    EXPECT_EQ(a.SetSize(24), 20);
    EXPECT_EQ(a.GetId(), c.GetId());
}

TEST_F(FontTest, ObjectsOfTheSameFontShareItsWindowSystemFont)
{
    RVXObj one(nullptr, RVXRect(0, 0, 10, 10), 0), two(nullptr, RVXRect(0, 0, 10, 10), 0);
    EXPECT_EQ(one.GetFont()->GetId(), two.GetFont()->GetId());
    // Resizing one object leaves the other at the default 16, and its text height follows the new
    // size of 30.
    one.SetFontSize(30);
    EXPECT_EQ(one.GetFontSize(), 30);
    EXPECT_EQ(two.GetFontSize(), 16);
    EXPECT_EQ(one.GetTextHeight(), 30);
}

TEST_F(FontTest, FailuresLeaveAHandleWithoutAFont)
{
    struct Case {
        const char* name;
        const char* path;
        std::string content;  // written to the path first unless empty
    } cases[] = {
        {"a file that is not there", "/usr/res/fonts/none.ttf", ""},
        {"a file that is not a font", "/usr/res/fonts/garbage.ttf", std::string(4096, '\x5a')},
        {"a truncated font", "/usr/res/fonts/cut.ttf", zvtest::ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf").substr(0, 2000)},
        {"an empty file", "/usr/res/fonts/empty.ttf", ""},
    };
    // The loop writes only non-empty content, so the empty file is made here, while the first
    // case's path stays absent.
    zvtest::WriteFile(m_root.host("/usr/res/fonts/empty.ttf"), "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.content.empty())
            zvtest::WriteFile(m_root.host(c.path), c.content);
        testing::internal::CaptureStderr();
        RVXFont font(c.path, 18);
        std::string err = testing::internal::GetCapturedStderr();
        // A handle without a font answers -1 to every query and setter, and it keeps the 0xFFFF id
        // even after SetSize(20).
        EXPECT_EQ(font.GetId(), 0xFFFFu);
        EXPECT_EQ(font.GetSize(), -1);
        EXPECT_EQ(font.GetAttr(), -1);
        EXPECT_EQ(font.SetAttr(3), -1);
        EXPECT_EQ(font.SetSize(20), -1);
        EXPECT_EQ(font.GetId(), 0xFFFFu);
        // The logged error names both the path and the requested size 18.
        EXPECT_NE(err.find(std::string("RVX: Unable to create font (path=\"") + c.path + "\", size=\"18\""),
            std::string::npos)
            << err;
    }
    // Null paths are refused by both Load and Unload.
    EXPECT_EQ(RVXFontEngine::Load(nullptr, 18), nullptr);
    EXPECT_FALSE(RVXFontEngine::Unload(nullptr));
}

TEST_F(FontTest, AFileThatCouldNotBeOpenedIsTriedAgain)
{
    const char* path = "/usr/res/fonts/late.ttf";
    // A failed open leaves no cache entry behind, so placing the file afterwards lets the same
    // path load at 18.
    EXPECT_EQ(RVXFontEngine::Load(path, 18), nullptr);
    PlaceHostFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", m_root.host(path));
    RVXFontCacheItem* item = RVXFontEngine::Load(path, 18);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->m_size, 18);
    // Unloading by path removes the file's whole cache entry.
    EXPECT_TRUE(RVXFontEngine::Unload(path));
    EXPECT_EQ(RVXFontEngine::m_fontCache.count(path), 0u);
}

}  // namespace
