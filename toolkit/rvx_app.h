// The one application object: opens the display, owns the root window, the
// shared graphics context, the default font and the current theme, runs the
// event loop and dispatches toolkit events, and lets other threads post
// events into the loop.
//
// Thread contract: everything runs on the UI's main thread except PostEvent
// (any thread, takes m_mutex) and SignalHandler (any thread, takes no lock).
// m_mutex serialises every window-system call of the process.
#pragma once

#include "rvx_event.h"
#include "rvx_font.h"
#include "rvx_theme.h"

#include <pthread.h>

class RVXObj;

class RVXApp : public RVXEvent, public RVXFontEngine {
public:
    RVXApp();
    ~RVXApp() override;

    bool Init(MW_DISP_MODE mode, MW_DISP_TV_TYPE tvType);
    static RVXApp* GetApp() { return m_globalApp; }
    static int GetScreenWidth() { return m_scrWidth; }
    static int GetScreenHeight() { return m_scrHeight; }
    static GR_WINDOW_ID GetWinId() { return m_wid; }
    static GR_GC_ID GetGcId() { return m_gcid; }
    bool LoadDefaultFont(const char* path, int size);
    static RVXFont* GetDefaultFont() { return m_defaultFont; }
    RVXTheme* LoadTheme(const char* path);
    static RVXTheme* GetTheme() { return m_theme; }
    static RVXObj* FindObjById(unsigned windowId);
    static RVXObj* FindObjByName(const char* name);

    bool PumpIntoEvent(rvx_event* ev);
    virtual void RunLoop();
    void Run() { RunLoop(); }
    void Quit() { m_quit = true; }
    void Shutdown();

    static bool PostEvent(int type, unsigned p1, unsigned p2, unsigned p3);
    static void RegAboartHandler(void (*handler)()) { m_abortHandler = handler; }
    static void RegSegVHandler(void (*handler)()) { m_segVHandler = handler; }
    static void SignalRegister();
    static void SignalUnregister();
    static void SignalHandler(int signal);

    static unsigned LoadImage(const char* path, int flags);
    static unsigned LoadImageBuffer(const void* data, int size, int flags);
    static unsigned LoadImageBufferRaw(const void* data, int width, int height, int size, int format, int flags);
    static void FreeImage(unsigned imageId);
    static int GetFB(MW_FB_INFO* info);
    static int SetFB(MW_FB_INFO* info);
    static void ResetFB();
    static void Tv2Lcd();
    static void Lcd2Tv();
    static void ErrorHandler(GR_EVENT* event);

    bool OnExposure(int x, int y, int width, int height, GR_RECT* extra) override;

    static pthread_mutex_t m_mutex;

protected:
    bool m_quit = false;

    static RVXApp* m_globalApp;
    static int m_scrWidth;
    static int m_scrHeight;
    static GR_WINDOW_ID m_wid;
    static GR_GC_ID m_gcid;
    static RVXFont* m_defaultFont;
    static RVXTheme* m_theme;
    static void (*m_abortHandler)();
    static void (*m_segVHandler)();
};

// Holds RVXApp::m_mutex for a scope.
class RVXLock {
public:
    RVXLock() { pthread_mutex_lock(&RVXApp::m_mutex); }
    ~RVXLock() { pthread_mutex_unlock(&RVXApp::m_mutex); }
    RVXLock(const RVXLock&) = delete;
    RVXLock& operator=(const RVXLock&) = delete;
};
