// A paged list of text rows with a touch selection, an optional sort order
// and an optional scroll bar (its buddy) that it drives. Theme section
// "listbox". The list owns its items and its buddy.
//
// Thread contract: the UI's main thread.
#pragma once

#include "rvx_scrollbar.h"

#include <vector>

class RVXListBoxItem {
public:
    RVXListBoxItem(const char* text, unsigned value, void* data, void (*freeData)(void*));
    virtual ~RVXListBoxItem();
    RVXListBoxItem(const RVXListBoxItem&) = delete;
    RVXListBoxItem& operator=(const RVXListBoxItem&) = delete;

    std::string m_text;
    unsigned m_value;
    void* m_data;
    void (*m_freeData)(void*);
    RVXListBoxItem* m_prev = nullptr;
    RVXListBoxItem* m_next = nullptr;
};

class RVXListBox : public RVXThemeObj {
public:
    typedef int (*Compare)(RVXListBoxItem*, RVXListBoxItem*, bool ascending);
    typedef void (RVXObj::*Handler)(RVXListBoxItem*);

    RVXListBox(RVXObj* parent, const RVXRect& rect, int rowHeight, const char* themeName);
    ~RVXListBox() override;

    bool AddItem(RVXListBoxItem* item);
    // Takes the item out of the list; the caller deletes it.
    bool Delete(RVXListBoxItem* item);
    void DeleteAll();
    void SortItems(Compare compare, bool ascending);
    void PageTop();
    void PageUp(unsigned pages);
    void PageDown(unsigned pages);
    void PageMove(unsigned page);
    void OnPageUp(RVXButton* button);
    void OnPageDown(RVXButton* button);
    void OnMove(RVXButton* button, int x, int y);
    void ScrollResize();
    void ScrollMove();
    void SetBuddy(RVXScrollBar* bar);
    RVXScrollBar* GetBuddy() const { return m_buddy; }
    unsigned SetNormalTextColor(unsigned colour);
    unsigned SetSelectTextColor(unsigned colour);
    unsigned SetSelectBgColor(unsigned colour);
    void SetMargin(int top, int left, int bottom, int right);
    void SetIndent(int indent) { m_indent = indent; }
    void RegTouchDownHandler(RVXObj* target, Handler handler);
    void RegTouchUpHandler(RVXObj* target, Handler handler);
    void LoadTheme(const char* name);

    RVXListBoxItem* GetFirstItem() const { return m_first; }
    RVXListBoxItem* GetTopItem() const { return m_top; }
    unsigned GetTopIndex() const { return m_topIndex; }
    unsigned GetCount() const { return m_count; }
    unsigned GetPageCount() const { return m_pageCount; }
    unsigned GetCurPage() const { return m_curPage; }
    unsigned GetRowsPerPage() const { return m_rowsPerPage; }

    void OnDraw() override;
    bool OnTouchDown(int x, int y) override;
    bool OnTouchUp(int x, int y) override;

protected:
    RVXListBoxItem* ItemAtRow(int row) const;
    // The row under screen row `py`, counted from the top margin.
    int RowAt(int py) const;

    int m_rowWidth;
    int m_rowHeight;
    unsigned m_rowsPerPage;
    RVXListBoxItem* m_first = nullptr;
    RVXListBoxItem* m_last = nullptr;
    unsigned m_count = 0;
    unsigned m_pageCount = 0;
    unsigned m_curPage = 0;
    RVXListBoxItem* m_top = nullptr;
    unsigned m_topIndex = 0;
    int m_pressedRow = -1;
    int m_releasedRow = -1;
    bool m_held = false;
    int m_marginTop = 0, m_marginLeft = 0, m_marginBottom = 0, m_marginRight = 0;
    int m_indent = 0;
    unsigned m_normalTextColor = 0xFF000000;
    unsigned m_selectTextColor = 0xFFFFFFFF;
    unsigned m_selectBgColor;
    Compare m_compare = nullptr;
    bool m_ascending = true;
    RVXScrollBar* m_buddy = nullptr;
    RVXObj* m_downTarget = nullptr;
    Handler m_downHandler = nullptr;
    RVXObj* m_upTarget = nullptr;
    Handler m_upHandler = nullptr;
    // The items in list order, for finding a sorted place in a long list by
    // halving instead of walking it; `m_inOrder` tells whether the list is
    // ordered under the current compare function, so halving finds the same
    // place the walk would.
    std::vector<RVXListBoxItem*> m_index;
    bool m_inOrder = true;
};
