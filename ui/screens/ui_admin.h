// The service screen: factory settings, power tests, recorder start and
// stop and the log copy, reached by a tap sequence on the information
// screen.
//
// Thread contract: the UI's main thread.
#pragma once

#include "ui_base.h"

class RVXButton;

class UIAdmin : public UIBase {
public:
    UIAdmin();
    // The screen to return to (the information screen).
    void SetReturnObj(RVXObj* target) { m_returnObj = target; }

    void OnInit() override;
    void OnHide() override;
    void OnDraw() override;
    void OnClose(RVXButton* button);

private:
    RVXObj* m_returnObj = nullptr;
};
