// A toolkit on a memory screen: a temporary board root holding the fonts,
// an application opened on a 480 x 320 RGB565 plane, and objects that
// record every handler call.
#pragma once

#include "rvx_app.h"
#include "rvx_obj.h"
#include "temp_board.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Board paths of the test fonts (links to the Debian fonts).
extern const char* const kTestFont;     // DejaVu Sans
extern const char* const kTestCjkFont;  // Noto Sans CJK
// Puts a host file (a system font) at a host path inside a board root.
void PlaceHostFile(const std::string& host, const std::string& place);

class RvxTest : public ::testing::Test {
protected:
    void SetUp() override;
    virtual std::unique_ptr<RVXApp> MakeApp() { return std::make_unique<RVXApp>(); }
    void TearDown() override;
    // Handles every event queued so far (exposures, timers, posted events);
    // touch events go through PumpIntoEvent. Returns how many were handled.
    int Drain();
    // The pixel at (x, y) of the screen, RGB565.
    std::uint16_t Pixel(int x, int y) const;

    zvtest::TempBoardRoot m_root;
    std::unique_ptr<RVXApp> m_app;
};

// Records handler calls as "name:Handler(a,b)" into a shared log, and answers
// what the test set.
class Recorder : public RVXObj {
public:
    Recorder(RVXObj* parent, const RVXRect& rect, const char* name, std::vector<std::string>* log);
    bool OnTouchDown(int x, int y) override { return Note("TouchDown", x, y, m_touchAnswer); }
    bool OnTouchUp(int x, int y) override { return Note("TouchUp", x, y, m_touchAnswer); }
    bool OnTouchMotion(int x, int y) override { return Note("TouchMotion", x, y, m_touchAnswer); }
    bool OnKeyDown(unsigned key) override { return Note("KeyDown", static_cast<int>(key), 0, m_keyAnswer); }
    bool OnKeyUp(unsigned key) override { return Note("KeyUp", static_cast<int>(key), 0, m_keyAnswer); }
    bool OnTimer(unsigned id) override { return Note("Timer", static_cast<int>(id), 0, true); }
    bool OnUser(unsigned p1, unsigned p2, unsigned) override
    {
        return Note("User", static_cast<int>(p1), static_cast<int>(p2), true);
    }
    void OnInit() override { m_log->push_back(std::string(GetName()) + ":Init"); }
    void OnDraw() override;

    bool m_touchAnswer = false;
    bool m_keyAnswer = false;
    unsigned m_colour = 0xFF0000FF;  // red

private:
    bool Note(const char* what, int a, int b, bool answer);
    std::vector<std::string>* m_log;
};

// The application with its own handlers recorded too.
class RecordingApp : public RVXApp {
public:
    explicit RecordingApp(std::vector<std::string>* log) : m_log(log) {}
    bool OnTouchDown(int x, int y) override;
    bool OnTimer(unsigned id) override;
    bool OnUser(unsigned p1, unsigned p2, unsigned p3) override;
    bool AcceptEvent(rvx_event*) override { return true; }
    bool m_touchAnswer = false;

private:
    std::vector<std::string>* m_log;
};
