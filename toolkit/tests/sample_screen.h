// A screen as the UI draws them: a picture over the whole screen, a title
// and ten labelled buttons. Used by the screenshot tests and the redraw
// benchmark.
#pragma once

#include "rvx_obj.h"

class SampleButton : public RVXObj {
public:
    SampleButton(RVXObj* parent, const RVXRect& rect, const char* label);
    void OnDraw() override;
};

class SampleScreen : public RVXObj {
public:
    // `labels`: ten button labels.
    SampleScreen(const char* title, const char* const labels[10]);
    ~SampleScreen() override;
    void OnDraw() override;

private:
    unsigned m_image;
    std::string m_title;
};

// Text of the object tree, one object a line, children indented under
// their parent, front to back.
std::string DumpObjectTree();
