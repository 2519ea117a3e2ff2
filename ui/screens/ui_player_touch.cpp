// The player screen's touches: the controls brought back while playing,
// the magnifier while paused (frames cut out by the player program and
// handed over in the shared block 0xB000).
#include "ui_player.h"

#include "ui_indicator.h"

#include "rvx_app.h"
#include "rvx_button.h"
#include "rvx_label.h"
#include "rvx_progressbar.h"
#include "zvbbipc.h"

// Quadrants run clockwise from the top left (0 top-left, 1 top-right, 2 bottom-right, 3
// bottom-left), the order of kCorners below. If the finger lands in the quadrant where the
// magnifier is drawn, the magnifier moves on to the next one so it stays clear of the finger. For
// example, a touch at the top left while m_quadrant is 0 moves it to 1.
void UIPlayer::CheckRegion(int px, int py)
{
    const bool left = px < m_halfWidth, bottom = py >= m_halfHeight;
    const int touched = bottom ? (left ? 3 : 2) : (left ? 0 : 1);
    if (touched == m_quadrant)
        m_quadrant = (m_quadrant + 1) % 4;
}

// Asks the player program for a half-screen cut at the touch point, magnified twice. Negative
// coordinates are clamped to 0 because the fields are unsigned. The frame comes back later through
// OnFrameDataRequestDone.
void UIPlayer::SendFrameRequest(int px, int py)
{
    ZVMPFrameRequestParam request {};
    request.dispWidth = std::uint16_t(width);
    request.dispHeight = std::uint16_t(height);
    request.x = std::uint16_t(px < 0 ? 0 : px);
    request.y = std::uint16_t(py < 0 ? 0 : py);
    request.width = std::uint16_t(m_halfWidth);
    request.height = std::uint16_t(m_halfHeight);
    request.zoom = 2.0f;
    request.format = ZVMP_FRAME_RGB565;
    request.layer = 0;
    CtrlPlayer(FRAME_REQUEST, &request);
}

// While the player program runs and is paused, a touch starts the magnifier. The controls are
// hidden, the touch is captured so motion and release come here, and the first frame is requested.
// Any other touch only brings the controls back.
bool UIPlayer::OnTouchDown(int px, int py)
{
    if (m_pid.load() > 0 && m_status.load() == ST_PAUSED) {
        if (m_indicatorObj)
            m_indicatorObj->Hide();
        if (m_title)
            m_title->Hide();
        if (m_seekBar)
            m_seekBar->Hide();
        for (RVXButton* button : m_buttons)
            if (button && !button->IsHidden())
                button->Hide();
        SetCapture();
        m_quadrant = 0;
        CheckRegion(px, py);
        SendFrameRequest(px, py);
        return true;
    }
    ShowControls();
    return true;
}

bool UIPlayer::OnTouchMotion(int px, int py)
{
    if (GetCapture() == this && m_pid.load() > 0) {
        CheckRegion(px, py);
        SendFrameRequest(px, py);
    }
    return true;
}

bool UIPlayer::OnTouchUp(int, int)
{
    if (GetCapture() != this)
        return true;
    if (m_indicatorObj)
        m_indicatorObj->Show();
    if (m_title)
        m_title->Show();
    if (m_seekBar)
        m_seekBar->Show();
    for (int i = BTN_EXIT; i <= BTN_SPK; ++i)
        if (m_buttons[i])
            m_buttons[i]->Show();
    // A full redraw erases the last magnified frame.
    Redraw(true);
    ReleaseCapture();
    return true;
}

void UIPlayer::OnFrameDataRequestDone(const ZVMPFrameRequestParam* request)
{
    // A frame that arrives after release, or after play resumed, is dropped.
    if (!request || GetCapture() != this || m_status.load() != ST_PAUSED)
        return;
    const int bytes = request->format == ZVMP_FRAME_RGB888 ? 3 : 2;
    // For a 160x120 RGB565 cut, need is 160*120*2 = 38400 bytes. A shorter block, a zero width or
    // height, or a YUV420 frame is not drawn.
    const long need = long(request->width) * request->height * bytes;
    if (request->format == ZVMP_FRAME_YUV420 || request->width == 0 || request->height == 0 ||
        long(request->size) < need)
        return;
    void* image = nullptr;
    ZVBBShmHandle block = ZVBBShmCreate(kFrameKey, request->size, &image);
    if (!block)
        return;
    static const int kCorners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const int x = kCorners[m_quadrant][0] * m_halfWidth, y = kCorners[m_quadrant][1] * m_halfHeight;
    const int w = request->width < m_halfWidth ? request->width : m_halfWidth;
    const int h = request->height < m_halfHeight ? request->height : m_halfHeight;
    // Repainting first erases the magnifier drawn at the previous quadrant.
    OnDraw();
    DrawImageBufferRaw(x, y, request->width, h, image, int(request->size),
        bytes == 3 ? GR_PF_RGB888 : GR_PF_RGB565, 0);
    const unsigned key = SetFgColor(0xFFFFFFFF);
    // Four nested rectangles make a 4-pixel white border. The colour in use before is put back
    // after.
    for (int i = 0; i < 4; ++i)
        DrawRect(x + i, y + i, w - 2 * i, h - 2 * i, false);
    SetFgColor(key);
    ZVBBShmDestroy(block);
}
