// A horizontal bar showing a position in a range; touches on it are
// reported to handlers as positions (the player's seek bar). Theme section
// "progressbar".
#pragma once

#include "rvx_themeobj.h"

class RVXProgressBar : public RVXThemeObj {
public:
    typedef void (RVXObj::*Handler)(RVXProgressBar*, unsigned value);

    RVXProgressBar(RVXObj* parent, const RVXRect& rect, const char* themeName);

    unsigned GetMinRange() const { return m_min; }
    unsigned GetMaxRange() const { return m_max; }
    void SetRange(unsigned min, unsigned max);
    unsigned GetStep() const { return m_step; }
    void SetStep(unsigned step) { m_step = step; }
    unsigned GetPos() const { return m_pos; }
    void SetPos(unsigned pos);
    unsigned StepIt();
    unsigned GetBarColor() const { return m_barColor; }
    unsigned SetBarColor(unsigned colour);
    void RegTouchDownHandler(RVXObj* target, Handler handler);
    void RegTouchUpHandler(RVXObj* target, Handler handler);
    void RegTouchMotionHandler(RVXObj* target, Handler handler);
    void LoadTheme(const char* name);
    // The position a touch at screen column x stands for.
    unsigned ValueAt(int x) const;

    void OnDraw() override;
    bool OnTouchDown(int x, int y) override;
    bool OnTouchUp(int x, int y) override;
    bool OnTouchMotion(int x, int y) override;

protected:
    unsigned m_barColor;
    unsigned m_min = 0, m_max = 100, m_step = 1, m_pos = 0;
    RVXObj* m_downTarget = nullptr;
    Handler m_downHandler = nullptr;
    RVXObj* m_upTarget = nullptr;
    Handler m_upHandler = nullptr;
    RVXObj* m_motionTarget = nullptr;
    Handler m_motionHandler = nullptr;
};
