/*
 * Runs one long job on a worker thread while the main thread animates a loading picture in the
 * popup's modal loop. OnInit loads the frames, starts the frame timer and starts the worker. When
 * the job ends, the worker stores a nonzero result and posts a user event. That event or the next
 * timer tick calls Finish, which joins the worker, stops the timer and ends the loop with the
 * result.
 */
#include "ui_popup_worker.h"

#include "ui_devices.h"
#include "util.h"

#include "rvx_app.h"
#include "rvx_image.h"

#include <cstdio>

namespace {

constexpr std::size_t kWorkerStack = 128 * 1024;

}  // namespace

UIPopupWorker::UIPopupWorker(RVXObj* parent, int x, int y, const char* name, const char* textName)
    : UIPopup(parent, x, y, GetThemeString(textName), nullptr, STYLE_NONE, 0)
{
    SetName(name);
    m_image = new RVXImage(this, RVXRect(153, 200, 54, 7), nullptr);
    m_image->SetName("Loading");
}

UIPopupWorker::~UIPopupWorker()
{
    // The base's destructor hides without reaching this class: the worker
    // is joined here.
    Clean();
    OnHide();
}

void UIPopupWorker::OnInit()
{
    // Only frames not yet loaded are read; OnHide frees them, so a popup shown again reads them
    // anew.
    for (int i = 0; i < kFrames; ++i) {
        if (m_images[i])
            continue;
        char path[64];
        std::snprintf(path, sizeof path, "/usr/res/images/loading_%d.bmp", i + 1);
        m_images[i] = RVXApp::LoadImage(path, 0);
    }
    m_frame = 0;
    ShowFrame();
    if (!m_frameTimer)
        m_frameTimer = SetTimer(kFrameMs, false);
    // The worker starts only while m_started is false. If it cannot start, the failure is posted
    // as if the work had ended, so the modal loop still closes.
    if (!m_started) {
        m_result = 0;
        m_started = UtilStartThread(&m_thread, kWorkerStack, &UIPopupWorker::ThreadProc, this);
        if (!m_started) {
            std::fprintf(stderr, "%s: Can't create worker thread!\n", "OnInit");
            m_result = MAINT_FAILED;
            RVXApp::PostEvent(GR_EVENT_TYPE_USER_NOTIFY, UI_USER_WORKER_DONE, 0, 0);
        }
    }
    UIPopup::OnInit();
}

void* UIPopupWorker::ThreadProc(void* self)
{
    UIPopupWorker* popup = static_cast<UIPopupWorker*>(self);
    int result = popup->Work();
    // Any value other than MAINT_OK counts as a failure, so m_result is nonzero once the work
    // ends.
    popup->m_result = result == MAINT_OK ? MAINT_OK : MAINT_FAILED;
    // Wakes the modal loop; the animation timer finds the result as well
    // should the event be lost.
    RVXApp::PostEvent(GR_EVENT_TYPE_USER_NOTIFY, UI_USER_WORKER_DONE, 0, 0);
    return nullptr;
}

void UIPopupWorker::Clean()
{
    if (m_started) {
        pthread_join(m_thread, nullptr);
        m_started = false;
    }
    if (m_frameTimer) {
        KillTimer(m_frameTimer);
        m_frameTimer = 0;
    }
}

void UIPopupWorker::Finish()
{
    // A result of 0 means the work has not ended yet.
    if (!m_result)
        return;
    Clean();
    SetModalStatus(m_result);
    QuitModal();
}

void UIPopupWorker::ShowFrame()
{
    // 0xFFFF: no picture (one that could not be read is left out).
    m_image->SetImage(m_images[m_frame] ? m_images[m_frame] : 0xFFFF);
}

void UIPopupWorker::OnExit()
{
    Clean();
    UIPopup::OnExit();
}

void UIPopupWorker::OnHide()
{
    for (unsigned& image : m_images) {
        if (image)
            RVXApp::FreeImage(image);
        image = 0;
    }
    // The widget is cleared so it keeps no id of a freed picture.
    if (m_image)
        m_image->SetImage(0xFFFF);
    UIPopup::OnHide();
}

bool UIPopupWorker::OnTimer(unsigned timerId)
{
    if (!m_frameTimer || timerId != m_frameTimer)
        return UIPopup::OnTimer(timerId);
    // The frame wraps: after frame 4 comes frame 0.
    m_frame = (m_frame + 1) % kFrames;
    ShowFrame();
    Finish();
    return true;
}

bool UIPopupWorker::OnUser(unsigned type, unsigned data, unsigned length)
{
    if (type == UI_USER_WORKER_DONE) {
        Finish();
        return true;
    }
    return UIPopup::OnUser(type, data, length);
}

void UIPopupWorker::OnSdInsert() {}

void UIPopupWorker::OnSdRemove() {}
