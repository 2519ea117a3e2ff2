// The base of every popup: a message that may close by itself, and the
// rule that only one popup exists at a time. A new popup replaces the
// current one: a popup made with Create (on the heap) is destroyed, one that
// its creator keeps as an automatic object is only hidden and forgotten.
//
// Thread contract: the UI's main thread (the watch thread builds its
// power-down popup only when nothing else runs any more).
#pragma once

#include "ui_base.h"

#include <utility>
#include <vector>

class UISplash : public UIBase {
public:
    UISplash(RVXObj* parent, const RVXRect& rect, const char* text, unsigned autoCloseMs);
    ~UISplash() override;

    // A popup on the heap, destroyed by its replacement (or DestroyGlobal).
    template <class T, class... Args>
    static T* Create(Args&&... args)
    {
        T* popup = new T(std::forward<Args>(args)...);
        popup->m_owned = true;
        return popup;
    }
    static UISplash* GetGlobal() { return m_globalSplash; }
    // Destroys the current popup when it is on the heap, forgets it
    // otherwise.
    static void DestroyGlobal();

    bool IsOwned() const { return m_owned; }
    unsigned GetAutoClose() const { return m_autoClose; }
    int RunModal() override;
    bool OnTimer(unsigned timerId) override;
    void OnInit() override;
    void OnShow() override;
    void OnHide() override;
    void OnExit() override;

protected:
    void KillAutoClose();
    // A popup whose handler or modal loop is running is not destroyed
    // under it: its replacement only retires it, and the end of the last
    // busy section destroys it. EndBusy may therefore delete the object.
    void BeginBusy() { ++m_busy; }
    void EndBusy();

    unsigned m_autoClose = 0;
    unsigned m_timer = 0;  // 0 = none

    static UISplash* m_globalSplash;

private:
    static void Replace(UISplash* next);

    bool m_owned = false;
    int m_busy = 0;
    bool m_retired = false;
    static std::vector<UISplash*> m_retiredList;
};
