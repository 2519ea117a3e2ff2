/*
 * Lists one folder of the card. OpenDir reads its entries and keeps sub-folders and regular
 * .avi/.mp4 files, each wrapped in a heap UIFileItem that holds the full path. The list box sorts
 * the rows with CompareItem (folders first) and frees each record with std::free. Picking a folder
 * replaces m_path and reads it; picking a video hands the row to the player screen; the back
 * button climbs one level at a time by cutting at the last '/', and from the root it goes to the
 * play mode screen. The scroll bar's handlers forward to the list box and then redraw it.
 */
#include "ui_filelist.h"

#include "ui_menu.h"
#include "ui_player.h"
#include "ui_playmode.h"
#include "ui_screen_parts.h"

#include "board_root.h"
#include "rvx_button.h"
#include "rvx_list.h"
#include "rvx_scrollbar.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// Paths of the card's folders never grow past this (the file system's own
// limit); longer ones are left out rather than cut into another name.
constexpr std::size_t kPathMax = 4096;

// "A.MP4" against ".mp4" compares the last four characters without case and matches; a name
// shorter than the tail never matches.
bool EndsWithNoCase(const char* name, const char* tail)
{
    std::size_t n = std::strlen(name), t = std::strlen(tail);
    return n >= t && strcasecmp(name + n - t, tail) == 0;
}

// What a folder entry is, without following a link: 1 folder, 0 file,
// -1 anything else (links, devices: not listed).
int EntryKind(DIR* folder, const dirent* entry)
{
    // When the directory gives no type, fstatat on the open folder without following links
    // decides; anything that is neither a folder nor a regular file maps to DT_LNK and so to -1.
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
        struct stat info {};
        if (fstatat(dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            return -1;
        type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_LNK;
    }
    return type == DT_DIR ? 1 : type == DT_REG ? 0 : -1;
}

}  // namespace

// The record is allocated to fit its path: folder "/mnt/mmc" (8) and name "a.avi" (5) give a
// pathLength of 14, so 15 bytes after the header, nameOffset 9 and path "/mnt/mmc/a.avi". Returns
// null when the path would reach kPathMax or malloc fails.
UIFileItem* UIFileItem::Make(const char* folder, const char* name, bool isFolder)
{
    std::size_t folderLength = std::strlen(folder), nameLength = std::strlen(name);
    std::size_t pathLength = folderLength + 1 + nameLength;
    if (pathLength >= kPathMax)
        return nullptr;
    auto* item = static_cast<UIFileItem*>(std::malloc(offsetof(UIFileItem, path) + pathLength + 1));
    if (!item)
        return nullptr;
    item->isFolder = isFolder;
    item->nameOffset = static_cast<unsigned>(folderLength + 1);
    std::memcpy(item->path, folder, folderLength);
    item->path[folderLength] = '/';
    std::memcpy(item->path + folderLength + 1, name, nameLength + 1);
    return item;
}

// Returns the row's data pointer, which is a UIFileItem for the rows that OpenDir makes.
const UIFileItem* UIFileItem::Of(const RVXListBoxItem* item)
{
    return item ? static_cast<const UIFileItem*>(item->m_data) : nullptr;
}

UIFileList::UIFileList() : UIBase(nullptr, UIAreaBelowBar())
{
    SetName("FileList");
    SetFgColor(GetThemeColor("DefaultTextColor"));
    LoadImage("/usr/res/images/bg.bmp");

    m_scrollBar = new RVXScrollBar(this, GetThemeRect("ScrollBar"), GetThemeSize("ScrollBtnHigh"),
        RVXScrollBar::VERTICAL, "DefaultScroll");
    m_scrollBar->SetName("ScrollBar");
    m_scrollBar->LoadIcon("/usr/res/images/button_up.bmp", "/usr/res/images/button_up_p.bmp",
        "/usr/res/images/button_down.bmp", "/usr/res/images/button_down_p.bmp", "/usr/res/images/scroll.bmp",
        "/usr/res/images/scroll_p.bmp");
    m_scrollBar->GetFirstArrow()->SetName("ScrollUp");
    m_scrollBar->GetSecondArrow()->SetName("ScrollDown");
    m_scrollBar->GetThumb()->SetName("ScrollThumb");

    // The list holds its scroll bar in its top-right corner: it spans the
    // bar's place too, so the bar lands where the theme puts it.
    RVXRect listRect = GetThemeRect("ListBox");
    const RVXRect barRect = GetThemeRect("ScrollBar");
    // Widens the list to the bar's right edge only when the bar sticks out past the list and both
    // share a top; for example, a list at x 0 that is 740 wide and a bar at x 740 that is 60 wide
    // give a list 800 wide.
    if (barRect.x + barRect.width > listRect.x + listRect.width && barRect.y == listRect.y)
        listRect.width = barRect.x + barRect.width - listRect.x;
    m_listBox = new RVXListBox(this, listRect, GetThemeSize("ScrollStep"), "DefaultListBox");
    m_listBox->SetName("ListBox");
    // A theme size of 0 keeps the list's default font.
    if (int size = GetThemeSize("FileListFontSize"))
        m_listBox->SetFontSize(size);
    m_listBox->LoadImage("/usr/res/images/bg_list.bmp");
    m_listBox->SortItems(CompareItem, true);
    m_listBox->SetBuddy(m_scrollBar);
    // The list's own page handlers leave the redraw to their caller.
    m_scrollBar->RegPageUpHandler(this, UIHandler(&UIFileList::OnPageUp));
    m_scrollBar->RegPageDownHandler(this, UIHandler(&UIFileList::OnPageDown));
    m_scrollBar->RegMoveHandler(this, static_cast<RVXButton::MotionHandler>(&UIFileList::OnMove));
    m_listBox->RegTouchUpHandler(this, static_cast<RVXListBox::Handler>(&UIFileList::OnSelect));
}

// Only the pointers are cleared here; the widgets themselves are deleted as children of the
// screen.
UIFileList::~UIFileList()
{
    // The list owns its rows and its buddy; both go with the screen's children.
    m_listBox = nullptr;
    m_scrollBar = nullptr;
}

void UIFileList::SetPath(const char* path)
{
    // A null path gives an empty root; in both cases the current folder goes back to the root.
    m_rootPath = path ? path : "";
    m_path = m_rootPath;
}

bool UIFileList::IsVideoName(const char* name)
{
    return name && (EndsWithNoCase(name, ".avi") || EndsWithNoCase(name, ".mp4"));
}

// Rows without a record compare equal. A folder "b" sorts before a file "a.avi" in both
// directions; descending order reverses only the names within each group.
int UIFileList::CompareItem(RVXListBoxItem* a, RVXListBoxItem* b, bool ascending)
{
    const UIFileItem* first = UIFileItem::Of(a);
    const UIFileItem* second = UIFileItem::Of(b);
    if (!first || !second)
        return 0;
    if (first->isFolder != second->isFolder)
        return first->isFolder ? -1 : 1;
    int order = std::strcmp(first->Name(), second->Name());
    return ascending ? order : -order;
}

void UIFileList::OpenDir()
{
    // Emptied first, so a folder that cannot be opened leaves no rows from the previous one.
    m_listBox->DeleteAll();
    DIR* folder = opendir(BoardPath(m_path).c_str());
    if (!folder) {
        std::fprintf(stderr, "%s: Can't open %s\n", "OpenDir", m_path.c_str());
        UIGoTo(this, m_menuObj);
        return;
    }
    while (const dirent* entry = readdir(folder)) {
        const char* name = entry->d_name;
        if (name[0] == '.')  // ".", ".." and hidden entries
            continue;
        int kind = EntryKind(folder, entry);
        // Links, devices and non-video files are left out, and Make drops names whose path would
        // be too long.
        if (kind < 0 || (kind == 0 && !IsVideoName(name)))
            continue;
        UIFileItem* record = UIFileItem::Make(m_path.c_str(), name, kind == 1);
        if (!record)
            continue;
        // The row keeps the record and frees it with std::free when the row goes.
        m_listBox->AddItem(new RVXListBoxItem(name, 0xFFFF, record, std::free));
    }
    closedir(folder);
    // Each folder opens at its first page.
    m_listBox->PageTop();
    m_listBox->Redraw(true);
}

void UIFileList::AddControls()
{
    // Indexed by m_mode, so only the three MODE values are valid.
    static const char* const kTitles[3] = {"PlayerNormal", "PlayerEvent", "PlayerParking"};
    UIAddTitle(this, "LblTitle1Btn", kTitles[m_mode], "ReplayTitle", "ReplayTitle");
    UIAddIconButton(this, RVXRect(0, 0, 93, 55), "/usr/res/images/head_l_back.bmp",
        "/usr/res/images/head_l_back_p.bmp", this, UIHandler(&UIFileList::OnPrev));
}

void UIFileList::OnInit()
{
    AddControls();
    UIBase::OnInit();
}

void UIFileList::OnShow()
{
    OpenDir();
    UIBase::OnShow();
}

void UIFileList::OnHide()
{
    // Only the controls of this showing; the list and its bar stay.
    delete FindChild("Title");
    delete FindChild("head_l_back");
    UIBase::OnHide();
}

void UIFileList::OnSdRemove()
{
    UIBase::OnSdRemove();
    // A card pulled while the list shows leads back to the menu.
    if (IsVisible())
        UIGoTo(this, m_menuObj);
}

void UIFileList::OnChangeLanguage()
{
    if (IsVisible()) {
        delete FindChild("Title");
        delete FindChild("head_l_back");
        AddControls();
        Redraw(true);
    }
    UIBase::OnChangeLanguage();
}

void UIFileList::OnSelect(RVXListBoxItem* item)
{
    const UIFileItem* record = UIFileItem::Of(item);
    if (!record)
        return;
    if (record->isFolder) {
        m_path = record->path;
        OpenDir();
        return;
    }
    // Only names ending in .avi or .mp4, in any case, reach the player; a name with no dot stops
    // here.
    const char* dot = std::strrchr(record->Name(), '.');
    if (!dot || (strcasecmp(dot, ".avi") != 0 && strcasecmp(dot, ".mp4") != 0))
        return;
    if (!m_playerObj)
        return;
    m_playerObj->SetItem(item);
    UIGoTo(this, m_playerObj);
}

void UIFileList::OnPageUp(RVXButton* button)
{
    m_listBox->OnPageUp(button);
    m_listBox->Redraw(true);
}

void UIFileList::OnPageDown(RVXButton* button)
{
    m_listBox->OnPageDown(button);
    m_listBox->Redraw(true);
}

void UIFileList::OnMove(RVXButton* button, int x, int y)
{
    // Redraws only when the move actually changed the first visible row.
    const unsigned before = m_listBox->GetTopIndex();
    m_listBox->OnMove(button, x, y);
    if (m_listBox->GetTopIndex() != before)
        m_listBox->Redraw(true);
}

void UIFileList::OnPrev(RVXButton*)
{
    // Below the root one level is cut off, so "/mnt/mmc/EVENT/sub" becomes "/mnt/mmc/EVENT". At
    // the root, or above it, the screen goes to the play mode screen.
    if (m_path != m_rootPath && m_path.size() > m_rootPath.size()) {
        m_path.erase(m_path.rfind('/'));
        OpenDir();
        return;
    }
    UIGoTo(this, m_playModeObj);
}
