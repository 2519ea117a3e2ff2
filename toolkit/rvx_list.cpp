/*
 * Keeps a list box's items in a doubly linked list and in a vector index in the same order, with
 * m_top and m_topIndex marking the first visible row. AddItem places items by the stored
 * comparator. It uses a binary search while the list is known to be in order and a linear scan
 * otherwise. Paging moves m_top along the links, and ScrollResize and ScrollMove keep the
 * scrollbar buddy in step. Touch down on a row takes capture and highlights it; the up handler
 * runs only when the release lands on the same row.
 */
#include "rvx_list.h"

#include "rvx_app.h"

#include <algorithm>

namespace {

// Rounds up and gives 0 for a non-positive side: CeilDiv(10, 4) is (10 + 3) / 4 = 3.
unsigned CeilDiv(long a, long b)
{
    if (b <= 0 || a <= 0)
        return 0;
    return static_cast<unsigned>((a + b - 1) / b);
}

}  // namespace

RVXListBoxItem::RVXListBoxItem(const char* text, unsigned value, void* data, void (*freeData)(void*))
    : m_text(text ? text : ""), m_value(value), m_data(data), m_freeData(freeData)
{
}

RVXListBoxItem::~RVXListBoxItem()
{
    if (m_freeData && m_data)
        m_freeData(m_data);
}

// A part row counts as a row: a height of 100 with rows of 30 gives 4 rows per page.
RVXListBox::RVXListBox(RVXObj* parent, const RVXRect& rect, int rowHeight, const char* themeName)
    : RVXThemeObj(parent, rect, 0, nullptr, nullptr), m_rowWidth(rect.width), m_rowHeight(rowHeight),
      m_rowsPerPage(CeilDiv(rect.height, rowHeight))
{
    GR_SCREEN_INFO screen {};
    {
        RVXLock lock;
        GrGetScreenInfo(&screen);
    }
    m_selectBgColor = screen.rgb_format ? 0xFF008080 : 0xFF808000;  // teal either way
    LoadTheme(themeName);
}

RVXListBox::~RVXListBox()
{
    DeleteAll();
}

// Returns false only for a null item.
bool RVXListBox::AddItem(RVXListBoxItem* item)
{
    if (!item)
        return false;
    item->m_prev = item->m_next = nullptr;
    // The new item goes before the first item it compares below; equal
    // items keep their order of arrival.
    size_t at = m_index.size();
    if (m_compare && m_first) {
        Compare compare = m_compare;
        bool ascending = m_ascending;
        // While in order, upper_bound finds the first item that compares above the new one,
        // placing it after its equals.
        if (m_inOrder) {
            at = static_cast<size_t>(std::upper_bound(m_index.begin(), m_index.end(), item,
                                         [compare, ascending](RVXListBoxItem* a, RVXListBoxItem* b) {
                                             return compare(a, b, ascending) < 0;
                                         }) -
                                     m_index.begin());
        } else {
            // Out of order, the scan stops at the first item the new one compares below.
            for (at = 0; at < m_index.size() && compare(item, m_index[at], ascending) >= 0; ++at) {
            }
        }
    } else if (m_compare && !m_first) {
        // The first item added under a comparator makes the list trivially in order.
        m_inOrder = true;
    }
    RVXListBoxItem* before = at < m_index.size() ? m_index[at] : nullptr;
    if (before) {
        item->m_next = before;
        item->m_prev = before->m_prev;
        if (before->m_prev)
            before->m_prev->m_next = item;
        else
            m_first = item;
        before->m_prev = item;
        // An item inserted right before the top row becomes the top row at the same index.
        if (before == m_top)
            m_top = item;
    } else {
        if (m_compare && m_last && m_compare(item, m_last, m_ascending) < 0)
            m_inOrder = false;
        item->m_prev = m_last;
        if (m_last)
            m_last->m_next = item;
        else
            m_first = item;
        m_last = item;
    }
    // The vector is kept at the same position as the links, so index and list agree.
    m_index.insert(m_index.begin() + static_cast<long>(at), item);
    ++m_count;
    if (!m_top) {
        m_top = m_first;
        m_topIndex = 0;
    }
    ScrollResize();
    ScrollMove();
    return true;
}

// Unlinks the item and drops it from the index without deleting it, so the caller owns it again.
// Finding it is a linear search.
bool RVXListBox::Delete(RVXListBoxItem* item)
{
    auto found = item ? std::find(m_index.begin(), m_index.end(), item) : m_index.end();
    if (found == m_index.end())
        return false;
    m_index.erase(found);
    // The top moves to the next item, or back to the previous one when the top was last, and only
    // then does the top index fall.
    if (item == m_top) {
        if (item->m_next) {
            m_top = item->m_next;
        } else {
            m_top = item->m_prev;
            if (m_topIndex > 0)
                --m_topIndex;
        }
    }
    if (item->m_prev)
        item->m_prev->m_next = item->m_next;
    else
        m_first = item->m_next;
    if (item->m_next)
        item->m_next->m_prev = item->m_prev;
    else
        m_last = item->m_prev;
    item->m_prev = item->m_next = nullptr;
    --m_count;
    ScrollResize();
    ScrollMove();
    return true;
}

void RVXListBox::DeleteAll()
{
    // Deleting each item runs its free function on its data.
    for (RVXListBoxItem* i = m_first; i;) {
        RVXListBoxItem* next = i->m_next;
        delete i;
        i = next;
    }
    m_first = m_last = m_top = nullptr;
    m_index.clear();
    m_inOrder = true;
    m_count = m_pageCount = 0;
    m_topIndex = 0;
    if (m_buddy)
        m_buddy->Hide();
    Redraw(true);
}

// Null disables ordering. The scan stops at the first adjacent pair out of order, which leaves
// m_inOrder false so AddItem scans linearly.
void RVXListBox::SortItems(Compare compare, bool ascending)
{
    // Only stored: the items already there keep their places.
    m_compare = compare;
    m_ascending = ascending;
    m_inOrder = true;
    for (size_t i = 1; compare && i < m_index.size() && m_inOrder; ++i)
        m_inOrder = compare(m_index[i], m_index[i - 1], ascending) >= 0;
}

// For example, 25 items at 10 rows per page give 3 pages. The bar is hidden for fewer than 2
// pages.
void RVXListBox::ScrollResize()
{
    m_pageCount = CeilDiv(m_count, m_rowsPerPage);
    if (!m_buddy)
        return;
    m_buddy->SetRange(0, m_pageCount);
    if (m_pageCount < 2)
        m_buddy->Hide();
    else if (m_buddy->IsHidden())
        m_buddy->Show();
}

void RVXListBox::ScrollMove()
{
    // Rounds up, so a top index of 5 with 10 rows per page reports page 1, as index 10 does.
    m_curPage = CeilDiv(m_topIndex, m_rowsPerPage);
    if (m_buddy)
        m_buddy->SetPos(m_curPage);
}

// Sets the bar to 0 directly and redraws, where the other page moves only call ScrollMove.
void RVXListBox::PageTop()
{
    if (m_top == m_first)
        return;
    m_top = m_first;
    m_topIndex = 0;
    if (m_buddy)
        m_buddy->SetPos(0);
    Redraw(false);
}

// The move is refused whole when fewer rows lie above. At 10 rows per page, 2 pages from a top
// index of 15 ask for 20 rows, and nothing moves.
void RVXListBox::PageUp(unsigned pages)
{
    unsigned long k = static_cast<unsigned long>(m_rowsPerPage) * pages;
    if (k > m_topIndex)
        return;
    for (unsigned long i = 0; i < k && m_top->m_prev; ++i)
        m_top = m_top->m_prev;
    m_topIndex -= static_cast<unsigned>(k);
    ScrollMove();
}

// The move is refused when the new top would be at or past the end. With 25 items and 10 rows per
// page, a top of 10 moves to 20, but a top of 20 stays.
void RVXListBox::PageDown(unsigned pages)
{
    unsigned long k = static_cast<unsigned long>(m_rowsPerPage) * pages;
    if (m_topIndex + k >= m_count)
        return;
    for (unsigned long i = 0; i < k && m_top->m_next; ++i)
        m_top = m_top->m_next;
    m_topIndex += static_cast<unsigned>(k);
    ScrollMove();
}

// Walks from the first item; a page at or beyond the page count is ignored.
void RVXListBox::PageMove(unsigned page)
{
    if (page >= m_pageCount)
        return;
    unsigned index = m_rowsPerPage * page;
    RVXListBoxItem* item = m_first;
    for (unsigned i = 0; i < index && item; ++i)
        item = item->m_next;
    if (!item)
        return;
    m_top = item;
    m_topIndex = index;
    ScrollMove();
}

void RVXListBox::OnPageUp(RVXButton*) { PageUp(1); }
void RVXListBox::OnPageDown(RVXButton*) { PageDown(1); }

// Maps a drag position on the bar to a page and pages by the difference. For example, with a
// height of 300, rows of 30 and a range of 0 to 3, the span is 4 and each page is 240 / 4 = 60
// pixels. Then y = 250 gives 120 / 60 = page 2, so from page 0 this calls PageDown(2).
void RVXListBox::OnMove(RVXButton*, int, int y)
{
    if (!m_buddy)
        return;
    unsigned span = m_buddy->GetMaxRange() - m_buddy->GetMinRange() + 1;
    unsigned perPage = span ? static_cast<unsigned>(height - 2 * m_rowHeight) / span : 0;
    if (perPage == 0)
        return;
    // Above the track counts as the first page, not as a wrapped-around one.
    long from = static_cast<long>(y) - 100 - m_rowHeight;
    unsigned target = from < 0 ? 0 : static_cast<unsigned>(from) / perPage;
    unsigned position = m_buddy->GetPos();
    if (target > position)
        PageDown(target - position);
    else if (target < position)
        PageUp(position - target);
}

// A different earlier bar is deleted. The new one becomes a child placed at the right edge, and
// the box's page members are cast to the button handler types the bar expects.
void RVXListBox::SetBuddy(RVXScrollBar* bar)
{
    if (m_buddy && m_buddy != bar)
        delete m_buddy;
    m_buddy = bar;
    if (!bar)
        return;
    AddChild(bar);
    bar->MoveObj(width - bar->width, 0, true);
    bar->RegPageUpHandler(this, static_cast<RVXButton::TouchHandler>(&RVXListBox::OnPageUp));
    bar->RegPageDownHandler(this, static_cast<RVXButton::TouchHandler>(&RVXListBox::OnPageDown));
    bar->RegMoveHandler(this, static_cast<RVXButton::MotionHandler>(&RVXListBox::OnMove));
    ScrollResize();
    ScrollMove();
}

unsigned RVXListBox::SetNormalTextColor(unsigned colour)
{
    unsigned old = m_normalTextColor;
    m_normalTextColor = colour;
    return old;
}

unsigned RVXListBox::SetSelectTextColor(unsigned colour)
{
    unsigned old = m_selectTextColor;
    m_selectTextColor = colour;
    return old;
}

unsigned RVXListBox::SetSelectBgColor(unsigned colour)
{
    unsigned old = m_selectBgColor;
    m_selectBgColor = colour;
    return old;
}

void RVXListBox::SetMargin(int top, int left, int bottom, int right)
{
    m_marginTop = top;
    m_marginLeft = left;
    m_marginBottom = bottom;
    m_marginRight = right;
    m_rowWidth = width - left - right;
    // Recomputes the rows per page from the space inside the margins. For example, a height of 300
    // with margins of 10 and 10 and rows of 40 gives ceil(280 / 40) = 7.
    m_rowsPerPage = CeilDiv(height - top - bottom, m_rowHeight);
    m_pageCount = CeilDiv(m_count, m_rowsPerPage);
}

void RVXListBox::RegTouchDownHandler(RVXObj* target, Handler handler)
{
    m_downTarget = target;
    m_downHandler = handler;
}

void RVXListBox::RegTouchUpHandler(RVXObj* target, Handler handler)
{
    m_upTarget = target;
    m_upHandler = handler;
}

void RVXListBox::LoadTheme(const char* name)
{
    RVXTheme* theme = RVXApp::GetTheme();
    RVXThemeItem* item = theme && name ? theme->FindItem("listbox", name) : nullptr;
    if (!item)
        return;
    unsigned long v = 0;
    if (theme->GetInteger(item, "normalTextColor", v))
        SetNormalTextColor(static_cast<unsigned>(v));
    if (theme->GetInteger(item, "selectTextColor", v))
        SetSelectTextColor(static_cast<unsigned>(v));
    if (theme->GetInteger(item, "selectBgColor", v))
        SetSelectBgColor(static_cast<unsigned>(v));
    unsigned long top = 0, left = 0, bottom = 0, right = 0;
    // Margins are applied only when all four keys are present.
    if (theme->GetInteger(item, "marginTop", top) && theme->GetInteger(item, "marginLeft", left) &&
        theme->GetInteger(item, "marginBottom", bottom) && theme->GetInteger(item, "marginRight", right))
        SetMargin(static_cast<int>(top), static_cast<int>(left), static_cast<int>(bottom), static_cast<int>(right));
    if (theme->GetInteger(item, "indent", v))
        SetIndent(static_cast<int>(v));
    RVXThemeObj::LoadTheme(item);
}

// Counts rows from the top row; a negative row or one past the last item gives null.
RVXListBoxItem* RVXListBox::ItemAtRow(int row) const
{
    RVXListBoxItem* item = m_top;
    for (int i = 0; i < row && item; ++i)
        item = item->m_next;
    return row < 0 ? nullptr : item;
}

// py is absolute, so the box's own y is taken off first. With y 50, top margin 10 and rows of 30,
// py 125 gives 65 / 30 = row 2.
int RVXListBox::RowAt(int py) const
{
    return (py - y - m_marginTop) / m_rowHeight;
}

void RVXListBox::OnDraw()
{
    // Without a picture behind the rows the box is erased to its colour, so
    // rows paged out and a row no longer held leave nothing behind.
    if (m_image == 0xFFFF) {
        unsigned old = GetFgColor();
        SetFgColor(GetBgColor());
        DrawRect(0, 0, width, height, true);
        SetFgColor(old);
    }
    RVXThemeObj::OnDraw();
    int row = 0;
    // Stops at the last item or at the first row starting below the box, and draws nothing when
    // the row height is zero.
    for (RVXListBoxItem* item = m_top; item && m_rowHeight > 0; item = item->m_next, ++row) {
        int y = m_marginTop + row * m_rowHeight;
        if (y >= height)
            break;
        {
            RVXLock lock;
            // Clips drawing to this row so long text stays out of the margins and the next row.
            GR_REGION_ID region = GrNewRegion();
            GR_RECT clip {m_marginLeft, y, m_rowWidth, m_rowHeight};
            GrUnionRectWithRegion(region, &clip);
            GrSetGCRegion(m_gcId, region);
            GrDestroyRegion(region);
        }
        // A row is highlighted only while the touch is held and it is the pressed row.
        bool selected = m_held && row == m_pressedRow;
        if (selected) {
            SetFgColor(m_selectBgColor);
            DrawRect(m_marginLeft, y, m_rowWidth, m_rowHeight, true);
        }
        if (!item->m_text.empty()) {
            SetFgColor(selected ? m_selectTextColor : m_normalTextColor);
            // Centres the text by font size: rows of 30 with a 16-pixel font start the text 7
            // below the row top.
            DrawText(m_marginLeft + m_indent, y + (m_rowHeight - GetFontSize()) / 2, item->m_text.c_str());
        }
        RVXLock lock;
        // Clearing the clip keeps later drawing from being confined to the last row.
        GrSetGCRegion(m_gcId, 0);
    }
}

// Coordinates are absolute. A touch outside the row area or beyond the page's rows is refused,
// though m_pressedRow is still recorded.
bool RVXListBox::OnTouchDown(int px, int py)
{
    if (px < x + m_marginLeft || px - x > width - m_marginRight || m_rowHeight <= 0)
        return false;
    // Rows start below the top margin, where they are drawn; a touch in the
    // margin selects no row.
    if (py - y < m_marginTop)
        return false;
    int row = RowAt(py);
    m_pressedRow = row;
    if (row < 0 || static_cast<unsigned>(row) >= m_rowsPerPage)
        return false;
    // Capture is taken even on an empty row so that the matching release comes back here.
    SetCapture();
    m_held = true;
    RVXListBoxItem* item = ItemAtRow(row);
    if (!item)
        return true;
    Redraw(false);
    if (m_downTarget && m_downHandler)
        (m_downTarget->*m_downHandler)(item);
    return true;
}

// Clears the highlight and releases capture before checking position. When Contains rejects the
// point, no handler runs.
bool RVXListBox::OnTouchUp(int px, int py)
{
    if (GetCapture() != this)
        return false;
    m_held = false;
    ReleaseCapture();
    Redraw(false);
    if (!Contains(px, py))
        return false;
    // A release in the top margin counts as no row, so it cannot match the pressed row.
    m_releasedRow = m_rowHeight > 0 && py - y >= m_marginTop ? RowAt(py) : -1;
    RVXListBoxItem* item = m_releasedRow == m_pressedRow ? ItemAtRow(m_releasedRow) : nullptr;
    if (item && m_upTarget && m_upHandler)
        (m_upTarget->*m_upHandler)(item);
    return true;
}
