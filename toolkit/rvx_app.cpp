/*
 * Holds the single application object: display setup, root window and graphics context, default
 * font and theme, and the event loop with its dispatch order. State lives in statics, so the
 * static getters work without an RVXApp pointer, but they return meaningful values only between
 * Init and destruction. Every window-system call is made under m_mutex through RVXLock, except
 * ResetFB and the signal handler. Other threads post events with PostEvent, and the loop on the
 * main thread hands them to objects by capture, key focus, touch position, then the object list.
 */
#include "rvx_app.h"

#include "rvx_obj.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

RVXApp* RVXApp::m_globalApp = nullptr;
int RVXApp::m_scrWidth = 0;
int RVXApp::m_scrHeight = 0;
GR_WINDOW_ID RVXApp::m_wid = 0;
// 0xFFFF marks "no graphics context", which is what the destructor tests.
GR_GC_ID RVXApp::m_gcid = 0xFFFF;
RVXFont* RVXApp::m_defaultFont = nullptr;
RVXTheme* RVXApp::m_theme = nullptr;
void (*RVXApp::m_abortHandler)() = nullptr;
void (*RVXApp::m_segVHandler)() = nullptr;
pthread_mutex_t RVXApp::m_mutex = PTHREAD_MUTEX_INITIALIZER;

namespace {

const int kSignals[] = {SIGKILL, SIGINT, SIGTERM, SIGABRT, SIGSEGV};

// Checks every sibling at one level before descending, so a match nearer the root wins over a
// deeper one in an earlier branch.
RVXObj* Search(RVXObjList* list, bool (*match)(RVXObj*, const void*), const void* key)
{
    if (!list)
        return nullptr;
    for (RVXObj* o = list->m_first; o; o = o->GetNext())
        if (match(o, key))
            return o;
    for (RVXObj* o = list->m_first; o; o = o->GetNext())
        if (RVXObj* found = Search(o->GetChildList(), match, key))
            return found;
    return nullptr;
}

// Each top-level object and its whole subtree are searched before the next top-level object.
RVXObj* SearchTree(bool (*match)(RVXObj*, const void*), const void* key)
{
    for (RVXObj* o = RVXObj::GetObjList()->m_first; o; o = o->GetNext()) {
        if (match(o, key))
            return o;
        if (RVXObj* found = Search(o->GetChildList(), match, key))
            return found;
    }
    return nullptr;
}

}  // namespace

RVXApp::RVXApp()
{
    // A second instance ends the process rather than sharing the statics.
    if (m_globalApp) {
        std::fprintf(stderr, "RVX: RVXApp Object already exists!\n");
        std::exit(1);
    }
    SignalRegister();
    m_globalApp = this;
    m_emergencyQuit = false;
    m_wid = 0;
    m_defaultFont = nullptr;
}

// The graphics context and window go first under the lock. The theme and font are freed next, then
// the listed signals are set to ignore, and the window system is closed last.
RVXApp::~RVXApp()
{
    {
        RVXLock lock;
        if (m_gcid != 0xFFFF)
            GrDestroyGC(m_gcid);
        m_gcid = 0xFFFF;
        if (m_wid)
            GrDestroyWindow(m_wid);
        m_wid = 0;
    }
    Shutdown();
    SignalUnregister();
    // The fonts go before the window system that made them.
    UnloadAll();
    {
        RVXLock lock;
        GrClose();
    }
    m_globalApp = nullptr;
}

bool RVXApp::Init(MW_DISP_MODE mode, MW_DISP_TV_TYPE tvType)
{
    MW_FB_INFO info {};
    GetFB(&info);
    info.mode = mode;
    // Only modes 0..2 index the layer array; other modes leave the TV type alone.
    if (mode >= 0 && mode < 3)
        info.layer[mode].tvType = tvType;
    info.globalAlpha = 255;
    SetFB(&info);
    RVXLock lock;
    if (GrOpen() < 0) {
        std::fprintf(stderr, "RVX: Unable to open the display!\n");
        return false;
    }
    GrSetErrorHandler(ErrorHandler);
    GR_SCREEN_INFO screen {};
    GrGetScreenInfo(&screen);
    m_scrWidth = screen.cols;
    m_scrHeight = screen.rows;
    m_wid = GrNewWindow(GR_ROOT_WINDOW_ID, 0, 0, m_scrWidth, m_scrHeight, 0, 0xFF000000, 0);
    GrSelectEvents(m_wid, GR_EVENT_MASK_EXPOSURE | GR_EVENT_MASK_TIMER);
    GrRaiseWindow(m_wid);
    GrMapWindow(m_wid);
    m_gcid = GrNewGC();
    return true;
}

// The new font is built before the old one is deleted, so the pointer never refers to freed
// memory. The result is always true.
bool RVXApp::LoadDefaultFont(const char* path, int size)
{
    RVXFont* font = new RVXFont(path, size);
    delete m_defaultFont;
    m_defaultFont = font;
    return true;
}

// On failure the previous theme is dropped too, so GetTheme returns null rather than a stale
// theme.
RVXTheme* RVXApp::LoadTheme(const char* path)
{
    RVXTheme* theme = RVXTheme::Load(path);
    if (!theme) {
        std::fprintf(stderr, "RVX: Theme load fail!\n");
        delete m_theme;
        m_theme = nullptr;
        return nullptr;
    }
    const char* fontPath = nullptr;
    unsigned long size = 0;
    RVXThemeItem* item = theme->FindItem("font", "default");
    theme->GetString(item, "path", &fontPath);
    theme->GetInteger(item, "size", size);
    // The default font comes from the theme's "font" item named "default". The font is loaded
    // before the old theme is deleted.
    LoadDefaultFont(fontPath, static_cast<int>(size));
    delete m_theme;
    m_theme = theme;
    return theme;
}

RVXObj* RVXApp::FindObjById(unsigned windowId)
{
    // The id is passed by address because the search key is an untyped pointer.
    return SearchTree([](RVXObj* o, const void* key) { return o->GetWinId() == *static_cast<const unsigned*>(key); },
        &windowId);
}

RVXObj* RVXApp::FindObjByName(const char* name)
{
    if (!name)
        return nullptr;
    return SearchTree([](RVXObj* o, const void* key) { return std::strcmp(o->GetName(), static_cast<const char*>(key)) == 0; },
        name);
}

// The dispatch order is capture, then key focus for key events, then the object under a touch
// point, then the application itself, then each top-level object in list order.
bool RVXApp::PumpIntoEvent(rvx_event* ev)
{
    if (RVXEvent* capture = GetCapture())
        return capture->ProcessEvent(ev);
    if ((ev->type == RVX_EVENT_KEYDOWN || ev->type == RVX_EVENT_KEYUP) && GetKeyFocus() &&
        GetKeyFocus()->ProcessEvent(ev))
        return true;
    if (ev->type >= RVX_EVENT_TOUCHDOWN && ev->type <= RVX_EVENT_TOUCHMOTION) {
        if (RVXObj* under = RVXObj::FindObjList(ev->param1, ev->param2)) {
            under->ProcessEvent(ev, false);
            return true;
        }
    }
    if (ProcessEvent(ev))
        return true;
    for (RVXObj* o = RVXObj::GetObjList()->m_first; o;) {
        // The next object is read first, so an object that removes itself while handling the event
        // does not break the walk.
        RVXObj* next = o->GetNext();
        if (o->ProcessEvent(ev, false))
            return true;
        o = next;
    }
    return false;
}

void RVXApp::RunLoop()
{
    // Cleared on entry, so a Quit from an earlier loop does not end this one at once.
    m_quit = false;
    while (!m_quit) {
        if (m_emergencyQuit)
            break;
        rvx_event ev {};
        if (GetEvent(&ev))
            PumpIntoEvent(&ev);
    }
}

void RVXApp::Shutdown()
{
    delete m_theme;
    m_theme = nullptr;
    delete m_defaultFont;
    m_defaultFont = nullptr;
}

// Callable from any thread. An event is allocated for each client subscribed to the root window
// and filled with the type and three words; the return is false before Init, after teardown, or
// while the window is unmapped.
bool RVXApp::PostEvent(int type, unsigned p1, unsigned p2, unsigned p3)
{
    RVXLock lock;
    GR_WINDOW_RECORD* record = m_wid ? GsPrepareWindow(m_wid) : nullptr;
    if (!record || !record->mapped || !record->realized)
        return false;
    for (const GR_EVENT_CLIENT& subscription : record->eventclients) {
        GR_EVENT* ev = GsAllocEvent(subscription.client);
        if (!ev)
            continue;
        ev->general.type = type;
        ev->general.wid = m_wid;
        ev->general.words[0] = p1;
        ev->general.words[1] = p2;
        ev->general.words[2] = p3;
    }
    GrPostEventDone();
    return true;
}

void RVXApp::SignalRegister()
{
    for (int sig : kSignals) {
        struct sigaction action {}, old {};
        action.sa_handler = SignalHandler;
        sigemptyset(&action.sa_mask);
        // A signal that was already ignored when the process started stays ignored.
        if (sigaction(sig, &action, &old) == 0 && old.sa_handler == SIG_IGN)
            sigaction(sig, &old, nullptr);
    }
}

void RVXApp::SignalUnregister()
{
    for (int sig : kSignals)
        signal(sig, SIG_IGN);
}

void RVXApp::SignalHandler(int sig)
{
    const char* line = nullptr;
    switch (sig) {
    case SIGKILL: line = "RVX: Received \"Kill\" signal\n"; break;
    case SIGINT: line = "RVX: Received \"Interrupt\" signal\n"; break;
    case SIGTERM: line = "RVX: Received \"Termination\" signal\n"; break;
    case SIGABRT: line = "RVX: Received \"Abort\" signal\n"; break;
    case SIGSEGV: line = "RVX: Received \"Segmentation fault\" signal\n"; break;
    }
    if (line) {
        // write is used because it is async-signal-safe, unlike stdio.
        ssize_t ignored = write(STDERR_FILENO, line, std::strlen(line));
        (void)ignored;
    }
    if (sig == SIGABRT && m_abortHandler)
        m_abortHandler();
    if (sig == SIGSEGV) {
        if (m_segVHandler)
            m_segVHandler();
        // Returning re-runs the faulting instruction: let that one end the
        // process instead of faulting here for ever.
        signal(SIGSEGV, SIG_DFL);
    }
    // No lock here: the interrupted thread may hold the display mutex.
    GsPostQuitFromSignal();
}

unsigned RVXApp::LoadImage(const char* path, int flags)
{
    // 0xFFFF is the "no image" id returned for a null path; the same holds for the two buffer
    // loaders.
    if (!path)
        return 0xFFFF;
    RVXLock lock;
    return GrLoadImageFromFile(path, flags);
}

unsigned RVXApp::LoadImageBuffer(const void* data, int size, int flags)
{
    if (!data)
        return 0xFFFF;
    RVXLock lock;
    return GrLoadImageFromBuffer(data, size, flags);
}

unsigned RVXApp::LoadImageBufferRaw(const void* data, int width, int height, int size, int format, int flags)
{
    if (!data)
        return 0xFFFF;
    RVXLock lock;
    return GrLoadImageFromBufferRaw(data, width, height, size, format, flags);
}

void RVXApp::FreeImage(unsigned imageId)
{
    RVXLock lock;
    GrFreeImage(imageId);
}

int RVXApp::GetFB(MW_FB_INFO* info)
{
    RVXLock lock;
    return GrGetFB(info);
}

int RVXApp::SetFB(MW_FB_INFO* info)
{
    RVXLock lock;
    return GrSetFB(info);
}

void RVXApp::ResetFB()
{
    GrResetFB();
}

void RVXApp::Tv2Lcd()
{
    RVXLock lock;
    MW_FB_INFO info {};
    GrGetFB(&info);
    // A no-op unless the display is in TV mode. Afterwards the cached screen size is refreshed for
    // the LCD.
    if (info.mode != MW_DISP_TV)
        return;
    info.mode = MW_DISP_LCD;
    GrSetFB(&info);
    GR_SCREEN_INFO screen {};
    GrGetScreenInfo(&screen);
    m_scrWidth = screen.cols;
    m_scrHeight = screen.rows;
}

void RVXApp::Lcd2Tv()
{
    RVXLock lock;
    MW_FB_INFO info {};
    GrGetFB(&info);
    if (info.mode != MW_DISP_LCD)
        return;
    info.mode = MW_DISP_TV;
    // Switching to TV always selects NTSC.
    info.layer[MW_DISP_TV].tvType = MW_TV_NTSC;
    GrSetFB(&info);
    GR_SCREEN_INFO screen {};
    GrGetScreenInfo(&screen);
    m_scrWidth = screen.cols;
    m_scrHeight = screen.rows;
    GrGetFB(&info);
    // The clear colour is chosen by the screen's rgb_format.
    GrClearScreen(screen.rgb_format ? 0xFFF09CC8 : 0xFFC89CF0);
}

void RVXApp::ErrorHandler(GR_EVENT* event)
{
    std::fprintf(stderr, "RVX: Error (%s) ", event->error.name ? event->error.name : "?");
    // An unknown or out-of-range code falls back to message 0, which is then used as the format
    // for the error id.
    int code = event->error.code > 0 && event->error.code < GR_ERROR_COUNT ? event->error.code : 0;
    std::fprintf(stderr, nxErrorStrings[code], event->error.id);
}

bool RVXApp::OnExposure(int, int, int, int, GR_RECT*)
{
    // Any exposure redraws every top-level object, whatever area was exposed.
    RVXObj::GetObjList()->Redraw();
    return true;
}
