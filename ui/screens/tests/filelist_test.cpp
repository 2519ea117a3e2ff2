// The play-mode chooser and the recording list: which entries of a card
// folder are listed and in which order, moving through sub-folders and
// back, the list rebuilt at every showing, the card pulled while shown,
// and a list of thousands of recordings.
#include "screens_fixture.h"
#include "screenshot_check.h"

#include "ui_filelist.h"
#include "ui_indicator.h"
#include "ui_menu.h"
#include "ui_playmode.h"
#include "ui_popup.h"

#include "hvbbsetup.h"
#include "rvx_button.h"
#include "rvx_list.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

class FileListTest : public ScreensTest {
protected:
    void SetUp() override
    {
        ScreensTest::SetUp();
        UseLanguage(Language());
        SetCard(true);
        // Made once the window system and the theme are up.
        m_screens = std::make_unique<Screens>();
        m_screens->playMode.SetMenuObj(&m_screens->menu);
        m_screens->playMode.SetFileListObj(&m_screens->list);
        m_screens->list.SetMenuObj(&m_screens->menu);
        m_screens->list.SetPlayModeObj(&m_screens->playMode);
    }
    void TearDown() override
    {
        m_screens.reset();
        ScreensTest::TearDown();
    }
    virtual int Language() const { return 0; }
    void Put(const std::string& boardPath) { zvtest::WriteFile(m_root.host(boardPath), "recording"); }
    void Folder(const std::string& boardPath) { std::filesystem::create_directories(m_root.host(boardPath)); }

    // The rows as "name" or "name/" (folders), in list order.
    std::string Rows() const
    {
        std::string rows;
        for (RVXListBoxItem* item = m_screens->list.GetListBox()->GetFirstItem(); item; item = item->m_next) {
            const UIFileItem* record = UIFileItem::Of(item);
            rows += (rows.empty() ? "" : " ") + item->m_text + (record && record->isFolder ? "/" : "");
        }
        return rows;
    }
    static int Named(RVXObj* screen, const char* name)
    {
        int count = 0;
        for (RVXObj* child = screen->GetChildList()->m_first; child; child = child->GetNext())
            count += std::string(child->GetName()) == name;
        return count;
    }

    struct Screens {
        UIMenu menu;
        UIPlayMode playMode;
        UIFileList list;
    };
    std::unique_ptr<Screens> m_screens;
};

// The folder of the example: SUB first, then a.mp4 and b.AVI; the text
// file and the hidden recording are left out.
TEST_F(FileListTest, FoldersFirstThenVideoFilesByName)
{
    for (const char* file : {"b.AVI", "a.mp4", "x.txt", ".hidden.avi", "SUB/c.avi", "A.avi.txt", "m.Mp4"})
        Put(std::string("/mnt/mmc/NORMAL/") + file);
    Folder("/mnt/mmc/NORMAL/.Trash");
    Folder("/mnt/mmc/NORMAL/0DIR");
    m_screens->list.SetPath("/mnt/mmc/NORMAL");
    m_screens->list.Show();
    Drain();
    // Byte order: "0DIR" < "SUB"; "a" < "b" < "m"; upper case before lower.
    EXPECT_EQ(Rows(), "0DIR/ SUB/ a.mp4 b.AVI m.Mp4");
    const UIFileItem* first = UIFileItem::Of(m_screens->list.GetListBox()->GetFirstItem()->m_next->m_next);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->path, "/mnt/mmc/NORMAL/a.mp4");
    EXPECT_STREQ(first->Name(), "a.mp4");
}

// Names from the card are shown byte for byte, whatever their encoding,
// and the list still draws and orders them.
TEST_F(FileListTest, NamesThatAreNotUtf8StayAsTheyAre)
{
    const std::string cp949 = "\xB3\xEB\xC8\xAD.avi";  // a Korean name in the card's code page
    const std::string broken = "\xE2\x82.mp4";         // a cut UTF-8 sequence
    const std::string shell = "$(reboot);`halt`.avi";
    for (const std::string& name : {cp949, broken, shell, std::string("z.avi")})
        Put("/mnt/mmc/EVENT/" + name);
    m_screens->list.SetPath("/mnt/mmc/EVENT");
    m_screens->list.Show();
    Drain();
    EXPECT_EQ(Rows(), shell + " z.avi " + cp949 + " " + broken);
}

TEST_F(FileListTest, BackFromASubFolderThenToThePlayModeScreen)
{
    Put("/mnt/mmc/PARK/SUB/DEEP/d.avi");
    Put("/mnt/mmc/PARK/SUB/c.avi");
    Put("/mnt/mmc/PARK/p.avi");
    m_screens->list.SetPath("/mnt/mmc/PARK");
    m_screens->list.Show();
    Drain();
    m_screens->list.OnSelect(m_screens->list.GetListBox()->GetFirstItem());
    EXPECT_STREQ(m_screens->list.GetPath(), "/mnt/mmc/PARK/SUB");
    EXPECT_EQ(Rows(), "DEEP/ c.avi");
    m_screens->list.OnSelect(m_screens->list.GetListBox()->GetFirstItem());
    EXPECT_EQ(Rows(), "d.avi");

    m_screens->list.OnPrev(nullptr);
    EXPECT_STREQ(m_screens->list.GetPath(), "/mnt/mmc/PARK/SUB");
    EXPECT_EQ(Rows(), "DEEP/ c.avi");
    m_screens->list.OnPrev(nullptr);
    EXPECT_STREQ(m_screens->list.GetPath(), "/mnt/mmc/PARK");
    EXPECT_EQ(Rows(), "SUB/ p.avi");
    EXPECT_TRUE(m_screens->list.IsVisible());
    // The back button of the screen, tapped.
    PostTap(40, 26 + 27);
    Drain();
    EXPECT_TRUE(m_screens->playMode.IsVisible());
    EXPECT_FALSE(m_screens->list.IsVisible());
}

// Each showing rebuilds the rows (a file recorded meanwhile appears, one
// recycled disappears) and leaves exactly one title and one back button.
TEST_F(FileListTest, EachShowingRebuildsTheRowsWithOneTitleAndOneBackButton)
{
    Put("/mnt/mmc/NORMAL/1.avi");
    Put("/mnt/mmc/NORMAL/2.avi");
    m_screens->list.SetPath("/mnt/mmc/NORMAL");
    m_screens->list.Show();
    m_screens->list.Show();
    Drain();
    EXPECT_EQ(Named(&m_screens->list, "Title"), 1);
    EXPECT_EQ(Named(&m_screens->list, "head_l_back"), 1);
    EXPECT_EQ(Rows(), "1.avi 2.avi");

    std::filesystem::remove(m_root.host("/mnt/mmc/NORMAL/1.avi"));
    Put("/mnt/mmc/NORMAL/3.avi");
    m_screens->list.Hide();
    m_screens->list.Show();
    Drain();
    EXPECT_EQ(Named(&m_screens->list, "Title"), 1);
    EXPECT_EQ(Named(&m_screens->list, "head_l_back"), 1);
    EXPECT_EQ(Rows(), "2.avi 3.avi");
    m_screens->list.Hide();
    EXPECT_EQ(Named(&m_screens->list, "Title"), 0);
    EXPECT_EQ(Named(&m_screens->list, "ListBox"), 1) << "the list itself lives as long as the screen";
}

TEST_F(FileListTest, AFolderThatCannotBeReadLeadsToTheMenu)
{
    m_screens->list.SetPath("/mnt/mmc/NORMAL");  // not there
    m_screens->list.Show();
    Drain();
    EXPECT_TRUE(m_screens->menu.IsVisible());
    EXPECT_FALSE(m_screens->list.IsVisible());
}

TEST_F(FileListTest, CardPulledWhileAListIsShownLeadsToTheMenu)
{
    Put("/mnt/mmc/NORMAL/1.avi");
    for (RVXObj* screen : {static_cast<RVXObj*>(&m_screens->playMode), static_cast<RVXObj*>(&m_screens->list)}) {
        m_screens->list.SetPath("/mnt/mmc/NORMAL");
        screen->Show();
        Drain();
        SetCard(false);
        RVXApp::PostEvent(GR_EVENT_TYPE_USER_NOTIFY, 1, 0, 0);
        Drain();
        EXPECT_TRUE(m_screens->menu.IsVisible()) << screen->GetName();
        EXPECT_FALSE(screen->IsVisible()) << screen->GetName();
        m_screens->menu.Hide();
        SetCard(true);
    }
}

// The three choices open the list at their folder with their title; a
// kind the card does not hold answers with the notice and stays.
TEST_F(FileListTest, PlayModeChoicesOpenTheirFolder)
{
    struct Case {
        const char* folder;
        void (UIPlayMode::*choose)(RVXButton*);
        UIFileList::MODE mode;
        const char* title;
    };
    const Case cases[] = {
        {"NORMAL", &UIPlayMode::OnSelectInf, UIFileList::MODE_NORMAL, "PlayerNormal"},
        {"EVENT", &UIPlayMode::OnSelectEvt, UIFileList::MODE_EVENT, "PlayerEvent"},
        {"PARK", &UIPlayMode::OnSelectPrk, UIFileList::MODE_PARKING, "PlayerParking"},
    };
    UseLanguage(1);
    for (const Case& c : cases) {
        m_screens->playMode.Show();
        Drain();
        // Not on the card: the notice, answered by its OK button.
        PostTap(57 + 129 + 50, 38 + 175 + 24);
        (m_screens->playMode.*c.choose)(nullptr);
        EXPECT_TRUE(m_screens->playMode.IsVisible()) << c.folder;
        EXPECT_FALSE(m_screens->list.IsVisible()) << c.folder;

        Put(std::string("/mnt/mmc/") + c.folder + "/r.avi");
        (m_screens->playMode.*c.choose)(nullptr);
        Drain();
        EXPECT_TRUE(m_screens->list.IsVisible()) << c.folder;
        EXPECT_FALSE(m_screens->playMode.IsVisible()) << c.folder;
        EXPECT_EQ(m_screens->list.GetMode(), c.mode);
        EXPECT_EQ(std::string(m_screens->list.GetPath()), std::string("/mnt/mmc/") + c.folder);
        RVXObj* title = m_screens->list.FindChild("Title");
        ASSERT_NE(title, nullptr);
        EXPECT_STREQ(title->GetText(), UIBase::GetThemeString(c.title));
        EXPECT_EQ(Rows(), "r.avi");
        m_screens->list.Hide();
    }
    // The three buttons are there and named by the theme.
    m_screens->playMode.Show();
    Drain();
    for (const char* name : {"PlayModeNormal", "PlayModeParking", "PlayModeEvent", "HeadLeftPlayMode"})
        EXPECT_EQ(Named(&m_screens->playMode, name), 1) << name;
}

// A full card: thousands of recordings in one folder, listed in order with
// the scroll bar's pages; paging reaches the last one.
TEST_F(FileListTest, ThousandsOfRecordings)
{
    const int count = 5000;
    Folder("/mnt/mmc/NORMAL");
    // Written newest first, so the order is the list's own doing.
    for (int i = count - 1; i >= 0; --i) {
        char name[64];
        std::snprintf(name, sizeof name, "/mnt/mmc/NORMAL/2026_03_07_%06d_N.avi", i * 7);
        std::FILE* file = std::fopen(m_root.host(name).c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
    }
    Folder("/mnt/mmc/NORMAL/zz");
    m_screens->list.SetPath("/mnt/mmc/NORMAL");
    m_screens->list.Show();
    Drain();
    RVXListBox* box = m_screens->list.GetListBox();
    ASSERT_EQ(box->GetCount(), unsigned(count + 1));
    EXPECT_EQ(box->GetFirstItem()->m_text, "zz");
    std::string previous;
    int files = 0;
    for (RVXListBoxItem* item = box->GetFirstItem()->m_next; item; item = item->m_next, ++files) {
        ASSERT_LT(previous, item->m_text);
        previous = item->m_text;
    }
    EXPECT_EQ(files, count);
    EXPECT_EQ(box->GetPageCount(), (unsigned(count + 1) + box->GetRowsPerPage() - 1) / box->GetRowsPerPage());
    EXPECT_FALSE(box->GetBuddy()->IsHidden());
    // The bar sits where the theme puts it, and its down arrow turns the
    // page on the screen.
    EXPECT_EQ(box->GetBuddy()->x, UIBase::GetThemeRect("ScrollBar").x);
    auto firstRow = [&] {
        std::string pixels;
        for (int x = 20; x < 300; x += 2)
            pixels += std::to_string(Pixel(x, box->y + 24)) + ",";
        return pixels;
    };
    const std::string before = firstRow();
    RVXButton* down = box->GetBuddy()->GetSecondArrow();
    PostTap(down->x + down->width / 2, down->y + down->height / 2);
    Drain();
    EXPECT_EQ(box->GetTopIndex(), box->GetRowsPerPage());
    EXPECT_NE(firstRow(), before);
    box->PageMove(box->GetPageCount() - 1);
    EXPECT_EQ(box->GetTopIndex(), (box->GetPageCount() - 1) * box->GetRowsPerPage());
}

// The chooser and a list under the status bar, in two scripts; names that
// are not UTF-8 are drawn as replacement marks, the list around them intact.
class RecordingsScreenshot : public FileListTest, public testing::WithParamInterface<int> {
protected:
    int Language() const override { return GetParam(); }
    void Check(const std::string& name)
    {
        std::string failure = CheckScreenshot(name + (GetParam() == 0 ? "_kor" : "_eng"));
        EXPECT_TRUE(failure.empty()) << failure;
    }
};

TEST_P(RecordingsScreenshot, PlayModeAndList)
{
    UIIndicator bar;
    g_pBbAppInst->sdMounted = 1;
    g_pBbAppInst->dcVoltage = 127;
    bar.Show();
    m_screens->playMode.Show();
    Drain();
    Check("playmode");

    for (const char* name : {"2026_03_07_090504_N.avi", "2026_03_07_091004_N.avi", "2026_03_07_091504_N.AVI",
             "\xB3\xEB\xC8\xAD_rear.avi", "clip.mp4", "notes.txt", ".hidden.avi"})
        Put(std::string("/mnt/mmc/EVENT/") + name);
    Folder("/mnt/mmc/EVENT/2026_03_06");
    // More than a page, so the scroll bar shows.
    for (int i = 0; i < 4; ++i)
        Put("/mnt/mmc/EVENT/2026_03_08_00000" + std::to_string(i) + "_E.avi");
    m_screens->playMode.OnSelectEvt(nullptr);
    Drain();
    Check("filelist");
}

INSTANTIATE_TEST_SUITE_P(Languages, RecordingsScreenshot, testing::Values(0, 1),
    [](const testing::TestParamInfo<int>& info) { return std::string(info.param == 0 ? "kor" : "eng"); });

}  // namespace
