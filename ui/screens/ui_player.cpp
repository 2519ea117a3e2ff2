/*
 * Runs the playback screen over a child player program. OnInit builds the controls and sends PLAY
 * for the row given by SetItem. The program's reports reach OnUser, which sets m_status, the seek
 * range and position, or moves to the next video. Timers hide the controls and the volume buttons
 * and poll the position. Buttons step through the list's video rows, pause, switch track or swap
 * picture-in-picture, and set the volume. Leave and OnHide stop and quit the program, and OnHide
 * also destroys the widgets so the next showing rebuilds them.
 */
#include "ui_player.h"

#include "ui_devices.h"
#include "ui_dvr.h"
#include "ui_filelist.h"
#include "ui_indicator.h"
#include "ui_menu.h"
#include "ui_popup.h"
#include "ui_screen_parts.h"

#include "hvbbsetup.h"
#include "rvx_app.h"
#include "rvx_button.h"
#include "rvx_label.h"
#include "rvx_list.h"
#include "rvx_progressbar.h"
#include "zvbbipc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Position, pictures and touch handler of one control button; AddControls makes one button per
// row.
struct ButtonPlace {
    int x, y, w, h;
    const char* up;
    const char* down;
    void (UIPlayer::*handler)(RVXButton*);
};

// In the order of UIPlayer's BTN_ numbers.
const ButtonPlace kButtons[UIPlayer::kButtons] = {
    {0, 267, 77, 53, "/usr/res/images/button_play_exit.bmp", "/usr/res/images/button_play_exit_p.bmp",
        &UIPlayer::OnClose},
    {403, 267, 77, 53, "/usr/res/images/button_play_home.bmp", "/usr/res/images/button_play_home_p.bmp",
        &UIPlayer::OnHome},
    {77, 267, 77, 53, "/usr/res/images/button_play_back.bmp", "/usr/res/images/button_play_back_p.bmp",
        &UIPlayer::OnPrev},
    {154, 267, 77, 53, "/usr/res/images/button_play_stop.bmp", "/usr/res/images/button_play_stop_p.bmp",
        &UIPlayer::OnPauseResume},
    {231, 267, 77, 53, "/usr/res/images/button_play_fast.bmp", "/usr/res/images/button_play_fast_p.bmp",
        &UIPlayer::OnNext},
    {308, 267, 95, 53, "/usr/res/images/button_play.bmp", "/usr/res/images/button_play_p.bmp", &UIPlayer::OnChannel},
    {422, 29, 54, 44, "/usr/res/images/button_vol_spk.bmp", "/usr/res/images/button_vol_spk_p.bmp", &UIPlayer::OnSpk},
    {422, 29, 54, 44, "/usr/res/images/button_vol_down.bmp", "/usr/res/images/button_vol_down_p.bmp",
        &UIPlayer::OnVolDown},
    {422, 77, 54, 44, "/usr/res/images/button_vol_up.bmp", "/usr/res/images/button_vol_up_p.bmp",
        &UIPlayer::OnVolUp},
};

bool Playing(int status) { return status == UIPlayer::ST_PLAYING || status == UIPlayer::ST_RESUMED; }

bool IsVideoRow(const RVXListBoxItem* item)
{
    const UIFileItem* record = UIFileItem::Of(item);
    // A row qualifies only when it carries file data, is not a folder and has a video file name.
    return record && !record->isFolder && UIFileList::IsVideoName(record->Name());
}

}  // namespace

UIPlayer::UIPlayer() : UIBase(nullptr, UIAreaWhole())
{
    if (m_globalPlayer) {
        std::fprintf(stderr, "UIPlayer Object already exists!\n");
        std::exit(1);
    }
    m_globalPlayer = this;
    SetName("Player");
    // The foreground colour is the video colour key; OnDraw fills the whole window with it and
    // AddControls gives it to the title background.
    SetFgColor(UIDvr::VideoColourKey());
    m_halfWidth = width / 2;
    m_halfHeight = height / 2;
}

UIPlayer::~UIPlayer()
{
    if (m_globalPlayer == this)
        m_globalPlayer = nullptr;
}

void UIPlayer::StopTimer(unsigned& id)
{
    if (id != 0xFFFF)
        KillTimer(id);
    id = 0xFFFF;
}

void UIPlayer::StartTimer(unsigned& id, unsigned ms, bool periodic)
{
    // Any timer already held in this slot is stopped first, so a restart replaces it rather than
    // adding a second one.
    StopTimer(id);
    id = SetTimer(ms, !periodic);
    // A 0 from SetTimer is stored as 0xFFFF, the no-timer mark, so StopTimer never kills an id
    // that was not granted.
    if (id == 0)
        id = 0xFFFF;
}

void UIPlayer::AddControls()
{
    const unsigned key = GetFgColor();
    m_title = new RVXLabel(this, RVXRect(0, 26, width, 20), "", nullptr, "default");
    m_title->SetName("Title");
    m_title->SetBgColor(key);
    m_title->SetTextColor(0xFFFFFFFF);

    // The screen info is read under RVXLock, and its rgb_format picks the seek bar colour in the
    // matching byte order.
    GR_SCREEN_INFO info {};
    {
        RVXLock lock;
        GrGetScreenInfo(&info);
    }
    m_seekBar = new RVXProgressBar(this, RVXRect(0, height - 58, width, 5), "default");
    m_seekBar->SetName("SeekBar");
    m_seekBar->SetBgColor(0xFFFFFFFF);
    m_seekBar->SetBarColor(info.rgb_format ? 0xFF000080 : 0xFF800000);
    m_seekBar->RegTouchUpHandler(this, static_cast<RVXProgressBar::Handler>(&UIPlayer::OnSeek));

    for (int i = 0; i < kButtons; ++i) {
        const ButtonPlace& place = ::kButtons[i];
        m_buttons[i] = UIAddIconButton(this, RVXRect(place.x, place.y, place.w, place.h), place.up, place.down, this,
            UIHandler(place.handler));
    }
    RVXButton* channel = m_buttons[BTN_CHANNEL];
    const char* text = GetThemeString("PlayerVtrack2");
    channel->SetText(text ? text : "");
    channel->SetTextColor(0xFFFFFFFF);
    channel->SetFontSize(19);
    channel->SetTextRect(0, 0, 95, 48);
    // The volume buttons start hidden; OnSpk shows them and ShowControls never does.
    m_buttons[BTN_VOLDOWN]->Hide();
    m_buttons[BTN_VOLUP]->Hide();
}

void UIPlayer::OnInit()
{
    SetKeyFocus();
    if (m_indicatorObj)
        m_indicatorObj->Show();
    // Each showing restarts at track mask 1 and quadrant 0, while m_pipReverse is not reset and
    // keeps the last choice.
    m_status = ST_OPENED;
    m_vtrack = 1;
    m_quadrant = 0;
    AddControls();
    if (m_item) {
        const UIFileItem* record = UIFileItem::Of(m_item);
        // On success the controls hide after kControlsMs; on failure a 1 ms timer calls PlayFailed
        // once the showing is done.
        if (record && Play(record->path, m_vtrack))
            StartTimer(m_hideTimer, kControlsMs, false);
        else
            StartTimer(m_failTimer, 1, false);
    }
    UIBase::OnInit();
}

void UIPlayer::OnShow()
{
    // The panel is woken only when the app record is missing or its lcdSleep flag is clear.
    if (!g_pBbAppInst || !g_pBbAppInst->lcdSleep) {
        // No automatic switch-off while a recording plays.
        TouchSetHibernation(0);
        RVXLock lock;
        LcdExitSleep();
        LcdBacklightOn();
    }
    UIBase::OnShow();
}

void UIPlayer::OnHide()
{
    StopTimer(m_hideTimer);
    StopTimer(m_pollTimer);
    StopTimer(m_volumeTimer);
    StopTimer(m_failTimer);
    // Every way out of this screen ends the program: left running behind
    // the list it would outlive a pulled card.
    if (m_pid.load() > 0) {
        CtrlPlayer(STOP, nullptr);
        CtrlPlayer(QUIT, nullptr);
        m_status = ST_CLOSED;
    }
    // RemoveAllChilds drops the widgets AddControls made, and the pointers are cleared because the
    // methods check them for null before use. The next OnInit builds new ones.
    RemoveAllChilds();
    m_title = nullptr;
    m_seekBar = nullptr;
    for (RVXButton*& button : m_buttons)
        button = nullptr;
    // The row is dropped as well, so a later showing plays nothing unless SetItem is called again.
    m_item = nullptr;
    // Hibernation goes back to the setup's lcdOffTime, or 0 when there is no setup record.
    TouchSetHibernation(g_pBbSetupInst ? int(g_pBbSetupInst->lcdOffTime) : 0);
    UIBase::OnHide();
}

void UIPlayer::OnExit()
{
    StopTimer(m_hideTimer);
    StopTimer(m_pollTimer);
    StopTimer(m_volumeTimer);
    if (m_pid.load() > 0) {
        CtrlPlayer(STOP, nullptr);
        CtrlPlayer(QUIT, nullptr);
        m_status = ST_CLOSED;
    }
    UIBase::OnExit();
}

void UIPlayer::OnDraw() { DrawRect(0, 0, width, height, true); }

RVXListBoxItem* UIPlayer::NextFile(RVXListBoxItem* from, bool forward) const
{
    // The search starts at the neighbour of from, never at from itself, and skips folders and
    // non-video rows; a null from gives null.
    for (RVXListBoxItem* row = from ? (forward ? from->m_next : from->m_prev) : nullptr; row;
         row = forward ? row->m_next : row->m_prev) {
        if (IsVideoRow(row))
            return row;
    }
    return nullptr;
}

bool UIPlayer::Play(const char* path, unsigned mask)
{
    if (!path)
        return false;
    // The title shows the path from its tenth character on, or nothing for paths of nine
    // characters or fewer.
    if (m_title)
        m_title->SetText(std::strlen(path) > 9 ? path + 9 : "");
    ZVMPMediaParam media {};
    if (std::strlen(path) >= sizeof media.path) {
        // Cut short it would name another file, or none.
        std::fprintf(stderr, "%s: path too long for the player: %s\n", "Play", path);
        return false;
    }
    std::memcpy(media.path, path, std::strlen(path) + 1);
    media.vtrack = mask;
    ZVMPDisplayParam display = DisplayParams(mask, m_pipReverse);
    // The PLAY data is the media parameters followed directly by the display parameters, in one
    // stack buffer.
    unsigned char data[sizeof media + sizeof display];
    std::memcpy(data, &media, sizeof media);
    std::memcpy(data + sizeof media, &display, sizeof display);
    return CtrlPlayer(PLAY, data);
}

bool UIPlayer::PlayItem()
{
    const UIFileItem* record = UIFileItem::Of(m_item);
    if (record && Play(record->path, m_vtrack))
        return true;
    // PlayFailed may leave the screen, so callers return without touching the controls when this
    // is false.
    PlayFailed();
    return false;
}

void UIPlayer::Notice(const char* key)
{
    const char* text = GetThemeString(key);
    UIPopup popup(this, (width - UIPopup::kWidth) / 2, (height - UIPopup::kHeight) / 2, text ? text : "", nullptr,
        UIPopup::STYLE_OK, 3000);
    popup.Show();
    popup.RunModal();
}

void UIPlayer::PlayFailed()
{
    // A failed rear track (mask 2) falls back once to track 1 after a notice. The retry calls Play
    // directly rather than PlayItem, so a second failure does not loop back here.
    if (m_vtrack == 2 && m_item) {
        Notice("PlayerHaveNotVtrack2");
        m_vtrack = 1;
        if (RVXButton* channel = m_buttons[BTN_CHANNEL]) {
            channel->LoadIcon("/usr/res/images/button_play_backplay.bmp", "/usr/res/images/button_play_backplay_p.bmp",
                nullptr);
            // The label names track 2 again, matching m_vtrack 1.
            const char* text = GetThemeString("PlayerVtrack2");
            channel->SetText(text ? text : "");
        }
        const UIFileItem* record = UIFileItem::Of(m_item);
        if (record && Play(record->path, 1))
            return;
    }
    // A damaged or foreign file: tell, and back to the list to pick another.
    Notice("PlayerPlayFailed");
    Leave(m_fileListObj);
}

void UIPlayer::Leave(RVXObj* target)
{
    StopTimer(m_hideTimer);
    StopTimer(m_pollTimer);
    if (m_pid.load() > 0) {
        CtrlPlayer(STOP, nullptr);
        CtrlPlayer(QUIT, nullptr);
        m_status = ST_CLOSED;
    }
    if (m_indicatorObj)
        m_indicatorObj->Show();
    UIGoTo(this, target);
}

void UIPlayer::ShowVolume(bool show)
{
    for (int i : {BTN_VOLDOWN, BTN_VOLUP}) {
        if (!m_buttons[i])
            continue;
        if (show && m_buttons[i]->IsHidden())
            m_buttons[i]->Show();
        else if (!show && !m_buttons[i]->IsHidden())
            m_buttons[i]->Hide();
    }
}

void UIPlayer::ShowControls()
{
    StopTimer(m_hideTimer);
    if (m_title)
        m_title->MoveObj(0, 26, true);
    if (m_indicatorObj && (m_indicatorObj->IsHidden() || !m_indicatorObj->IsVisible()))
        m_indicatorObj->Show();
    // The seek bar moves up above the buttons to height - 58; HideControls drops it to the bottom
    // five rows.
    if (m_seekBar)
        m_seekBar->MoveObj(0, height - 58, true);
    // BTN_EXIT to BTN_SPK come and go with the controls; ShowVolume handles the volume pair.
    for (int i = BTN_EXIT; i <= BTN_SPK; ++i)
        if (m_buttons[i] && m_buttons[i]->IsHidden())
            m_buttons[i]->Show();
    ShowVolume(false);
    StartTimer(m_hideTimer, kControlsMs, false);
}

void UIPlayer::HideControls()
{
    StopTimer(m_hideTimer);
    if (m_title)
        m_title->MoveObj(0, 0, true);
    if (m_indicatorObj)
        m_indicatorObj->Hide();
    for (int i = BTN_EXIT; i <= BTN_SPK; ++i)
        if (m_buttons[i] && !m_buttons[i]->IsHidden())
            m_buttons[i]->Hide();
    if (m_seekBar)
        m_seekBar->MoveObj(0, height - 5, true);
}

bool UIPlayer::OnTimer(unsigned id)
{
    if (id == m_hideTimer) {
        HideControls();
    } else if (id == m_pollTimer) {
        // A program that ended without a report is reaped and the screen returns to the menu;
        // while paused no position is asked for.
        if (ReapIfEnded()) {
            m_status = ST_CLOSED;
            Leave(m_menuObj);
        } else if (m_status.load() != ST_PAUSED) {
            CtrlPlayer(GET_POSITION, nullptr);
        }
    } else if (id == m_failTimer) {
        StopTimer(m_failTimer);
        PlayFailed();
    } else if (id == m_volumeTimer) {
        StopTimer(m_volumeTimer);
        ShowVolume(false);
    } else {
        // Ids that belong to none of the four timers go to the event base class, and its result is
        // returned.
        return RVXEvent::OnTimer(id);
    }
    return true;
}

bool UIPlayer::OnUser(unsigned type, unsigned data, unsigned length)
{
    switch (type) {
    case 16:
        m_status = ST_PLAYING;
        CtrlPlayer(GET_LENGTH, nullptr);
        break;
    case 17:
        m_status = ST_STOPPED;
        StopTimer(m_pollTimer);
        break;
    case 18: {
        if (!IsVisible())
            break;  // a late report after the screen was left
        StopTimer(m_pollTimer);
        CtrlPlayer(STOP, nullptr);
        // After this report the next video row in the list plays, or the screen returns to the
        // list when there is none.
        if (RVXListBoxItem* next = NextFile(m_item, true)) {
            m_item = next;
            PlayItem();
        } else {
            Leave(m_fileListObj);
        }
        break;
    }
    case 19:
        StopTimer(m_pollTimer);
        if (m_seekBar) {
            // The seek range becomes 0..data and the position 0, then polling starts every
            // kPollMs.
            m_seekBar->SetRange(0, data);
            m_seekBar->SetPos(0);
        }
        StartTimer(m_pollTimer, kPollMs, true);
        break;
    case 20:
        if (m_seekBar)
            m_seekBar->SetPos(data);
        break;
    case 22: {
        void* request = m_eventDataTake ? m_eventDataTake(data) : nullptr;
        if (request)
            OnFrameDataRequestDone(static_cast<const ZVMPFrameRequestParam*>(request));
        // The taken buffer is freed here, also when no request came back, since free of null does
        // nothing.
        std::free(request);
        break;
    }
    case 23:
        // Only a failed PLAY while shown is handled, through the same fallback as a failed start.
        if (data == ZVMP_CMD_PLAY && IsVisible())
            PlayFailed();
        break;
    case 24:
        CtrlPlayer(QUIT, nullptr);
        m_status = ST_CLOSED;
        if (IsVisible())
            Leave(m_menuObj);
        break;
    default:
        break;
    }
    // Every report, handled or not, is also passed to UIBase::OnUser, whose result is returned.
    return UIBase::OnUser(type, data, length);
}

void UIPlayer::OnSdRemove()
{
    // The base class handles the removal first; a visible player then stops the program and goes
    // to the menu.
    UIBase::OnSdRemove();
    if (IsVisible())
        Leave(m_menuObj);
}

void UIPlayer::OnClose(RVXButton*)
{
    // The status bar's timer is stopped before leaving; Leave then shows the bar again.
    if (m_indicatorObj)
        m_indicatorObj->Stop();
    Leave(m_fileListObj);
}

void UIPlayer::OnHome(RVXButton*)
{
    if (m_indicatorObj)
        m_indicatorObj->Stop();
    Leave(m_menuObj);
}

void UIPlayer::OnPrev(RVXButton*) { Step(false); }

void UIPlayer::OnNext(RVXButton*) { Step(true); }

void UIPlayer::Step(bool forward)
{
    StopTimer(m_hideTimer);
    if (RVXListBoxItem* row = NextFile(m_item, forward)) {
        StopTimer(m_pollTimer);
        CtrlPlayer(STOP, nullptr);
        m_item = row;
        // A failed start has already gone through PlayFailed, which may leave the screen, so
        // nothing more is done.
        if (!PlayItem())
            return;
    }
    // Also reached at the first or last video, where the file stays and only the controls hide.
    ShowVolume(false);
    HideControls();
}

void UIPlayer::OnPauseResume(RVXButton*)
{
    StopTimer(m_hideTimer);
    RVXButton* button = m_buttons[BTN_PAUSE];
    const int status = m_status.load();
    // Only a playing or paused player reacts; in any other status the button is just redrawn.
    if (Playing(status)) {
        CtrlPlayer(PAUSE, nullptr);
        // The controls stay while paused; a touch now opens the magnifier.
        if (button)
            button->LoadIcon("/usr/res/images/button_play_play.bmp", "/usr/res/images/button_play_play_p.bmp", nullptr);
    } else if (status == ST_PAUSED) {
        if (button)
            button->LoadIcon("/usr/res/images/button_play_stop.bmp", "/usr/res/images/button_play_stop_p.bmp", nullptr);
        CtrlPlayer(RESUME, nullptr);
        Redraw(true);
        ShowVolume(false);
        HideControls();
    }
    if (button)
        button->Redraw(false);
}

void UIPlayer::OnChannel(RVXButton*)
{
    StopTimer(m_hideTimer);
    if (!Playing(m_status.load()))
        return;
    // Masks 1 and 2 switch tracks by restarting the file. Any other mask keeps playing and only
    // swaps the two windows with a DISPLAY command.
    if (m_vtrack == 1 || m_vtrack == 2) {
        StopTimer(m_pollTimer);
        CtrlPlayer(STOP, nullptr);
        const bool toRear = m_vtrack == 1;
        m_vtrack = toRear ? 2 : 1;
        // The button names the other camera.
        const char* text = GetThemeString(toRear ? "PlayerVtrack1" : "PlayerVtrack2");
        if (RVXButton* channel = m_buttons[BTN_CHANNEL])
            channel->SetText(text ? text : "");
        if (!PlayItem())
            return;
    } else {
        m_pipReverse = !m_pipReverse;
        ZVMPDisplayParam display = DisplayParams(m_vtrack, m_pipReverse);
        CtrlPlayer(DISPLAY, &display);
    }
    ShowVolume(false);
    HideControls();
}

void UIPlayer::OnSpk(RVXButton*)
{
    ShowVolume(true);
    // The volume buttons hide again after kControlsMs unless ChangeVolume restarts the timer.
    StartTimer(m_volumeTimer, kControlsMs, false);
}

void UIPlayer::OnVolUp(RVXButton*) { ChangeVolume(+1); }

void UIPlayer::OnVolDown(RVXButton*) { ChangeVolume(-1); }

void UIPlayer::ChangeVolume(int step)
{
    StopTimer(m_volumeTimer);
    if (g_pBbSetupInst) {
        // The level stays in 0..5 and reaches the audio driver as 0..100: level 4 plus 1 gives 5,
        // sent as 100, and level 5 plus 1 stays 5.
        int level = int(g_pBbSetupInst->speakerVolume) + step;
        level = level < 0 ? 0 : level > 5 ? 5 : level;
        g_pBbSetupInst->speakerVolume = level;
        AudioSetVolume(UI_AUDIO_SPEAKER, level * 20);
        // The new level is saved to the setup at once, and the volume timer restarts so the
        // buttons stay for kControlsMs after the last press.
        SetupSave();
    }
    StartTimer(m_volumeTimer, kControlsMs, false);
}

void UIPlayer::OnSeek(RVXProgressBar*, unsigned) {}
