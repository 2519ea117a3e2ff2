/*
 * Brings up each toolkit test on a memory screen: the test fonts are placed under the temporary
 * board root, the plane is 480 x 320, and the application from MakeApp is initialised and given
 * the test font at size 16. Drain feeds queued window-system events through the application's
 * handler, and Pixel reads the same plane row by row. Recorder and RecordingApp append each
 * handler call to a log the test owns and return the answer the test set.
 */
#include "rvx_fixture.h"

#include <filesystem>

const char* const kTestFont = "/usr/res/fonts/DejaVuSans.ttf";
const char* const kTestCjkFont = "/usr/res/fonts/NotoSansCJK-Regular.ttc";

void PlaceHostFile(const std::string& host, const std::string& place)
{
    // The board follows no link out of its root: the file itself goes in,
    // as a hard link where the file systems allow, else as a copy.
    std::error_code error;
    // With an error_code, a failed link reports into error rather than throwing; the copy fallback
    // has none, so it throws if it fails too.
    std::filesystem::create_hard_link(host, place, error);
    if (error)
        std::filesystem::copy_file(host, place, std::filesystem::copy_options::overwrite_existing);
}

void RvxTest::SetUp()
{
    std::filesystem::create_directories(m_root.host("/usr/res/fonts"));
    PlaceHostFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", m_root.host(kTestFont));
    PlaceHostFile("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", m_root.host(kTestCjkFont));
    // The memory screen is set before the application exists, so Init opens on this plane.
    GsUseMemoryScreen(480, 320);
    m_app = MakeApp();
    ASSERT_TRUE(m_app->Init(MW_DISP_LCD, MW_TV_NTSC));
    m_app->LoadDefaultFont(kTestFont, 16);
}

void RvxTest::TearDown()
{
    m_app.reset();
    RVXFontEngine::UnloadAll();
}

int RvxTest::Drain()
{
    int handled = 0;
    for (;;) {
        GR_EVENT ev {};
        GrCheckNextEvent(&ev);
        if (ev.type == GR_EVENT_TYPE_NONE)
            return handled;
        ++handled;
        rvx_event out = m_app->EventHandler(&ev);
        if (out.type != RVX_EVENT_NONE)
            m_app->PumpIntoEvent(&out);
    }
}

std::uint16_t RvxTest::Pixel(int x, int y) const
{
    // The row width 480 must match the plane set in SetUp; x and y are not checked against 480 x
    // 320.
    return GsScreenPixels()[y * 480 + x];
}

Recorder::Recorder(RVXObj* parent, const RVXRect& rect, const char* name, std::vector<std::string>* log)
    : RVXObj(parent, rect, 0), m_log(log)
{
    SetName(name);
}

void Recorder::OnDraw()
{
    SetFgColor(m_colour);
    DrawRect(0, 0, width, height, true);
}

bool Recorder::Note(const char* what, int a, int b, bool answer)
{
    m_log->push_back(std::string(GetName()) + ":" + what + "(" + std::to_string(a) + "," + std::to_string(b) + ")");
    return answer;
}

bool RecordingApp::OnTouchDown(int x, int y)
{
    m_log->push_back("app:TouchDown(" + std::to_string(x) + "," + std::to_string(y) + ")");
    return m_touchAnswer;
}

bool RecordingApp::OnTimer(unsigned id)
{
    m_log->push_back("app:Timer(" + std::to_string(id) + ",0)");
    return true;
}

bool RecordingApp::OnUser(unsigned p1, unsigned p2, unsigned)
{
    m_log->push_back("app:User(" + std::to_string(p1) + "," + std::to_string(p2) + ")");
    return true;
}
