// The base of the two maintenance popups (card format and upgrade): a
// message without buttons, a loading animation of five pictures advanced
// every 300 ms, and one worker thread that does the long work while the
// main thread animates and waits in the popup's modal loop. The work's
// result (MAINT_OK or MAINT_FAILED) becomes the modal status.
//
// Thread contract: everything but Work runs on the UI's main thread. Work
// runs on the worker thread and touches no toolkit object; it hands its
// result over through an atomic and wakes the loop with a posted user
// event, and the main thread joins the worker before it ends the loop, so
// whatever the work wrote is visible to the caller of RunModal.
#pragma once

#include "ui_popup.h"

#include <pthread.h>

#include <atomic>

class RVXImage;

// The user event the worker posts when it is done (beyond the watch
// thread's numbers 0 to 24).
enum { UI_USER_WORKER_DONE = 100 };

class UIPopupWorker : public UIPopup {
public:
    static constexpr int kFrames = 5;
    static constexpr unsigned kFrameMs = 300;

    UIPopupWorker(RVXObj* parent, int x, int y, const char* name, const char* textName);
    ~UIPopupWorker() override;

    void OnInit() override;
    void OnExit() override;
    void OnHide() override;
    bool OnTimer(unsigned timerId) override;
    bool OnUser(unsigned type, unsigned data, unsigned length) override;
    // Card events change nothing while the card is being worked on; the
    // screens learn the card's state from the work's result.
    void OnSdInsert() override;
    void OnSdRemove() override;

    // The picture shown now (0 to 4).
    int GetFrame() const { return m_frame; }
    bool IsWorking() const { return m_started; }

protected:
    // The long work, on the worker thread: MAINT_OK or MAINT_FAILED.
    virtual int Work() = 0;
    // Joins the worker and stops the animation (the popup's Clean).
    void Clean();

private:
    static void* ThreadProc(void* self);
    void ShowFrame();
    // The worker has ended: its result ends the modal loop.
    void Finish();

    RVXImage* m_image = nullptr;
    unsigned m_images[kFrames] = {};
    int m_frame = 0;
    unsigned m_frameTimer = 0;
    pthread_t m_thread {};
    bool m_started = false;
    std::atomic<int> m_result {0};
};
