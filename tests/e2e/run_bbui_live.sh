#!/usr/bin/env bash
# The live view on a simulated board, as a driver uses it. Modes:
#  record: the board boots with a card and both cameras; the live view runs
#    the recorder (two video tracks); a tap brings the controls; the menu
#    button stops the recorder (its file complete) and shows the main menu;
#    the menu's live-view button starts it again; an impact shows the event
#    state (the menu button then only answers with a notice); external power
#    cut for more than 3 s shows "CutOffMsg", the recorder is stopped and
#    the board goes off; every file on the card is complete and plays.
#  unplug: the rear camera's unplug key restarts the recorder with the
#    front camera alone (one video track in the new files); plugged in
#    again, the rear camera's steady video restarts it with both.
#  park: the parking button puts the recorder in parking (the screen goes
#    dark); a touch wakes it; the parking button again ends parking and the
#    parking report shows; parked again on a board hotter than the cut-off
#    for a minute, the camera powers down in safe mode.
#  error: the recorder ends on a signal and reports a recording error: the
#    board reboots (the live view's notice lasts only until the MCU resets
#    the CPU) and the camera comes back recording.
# Taps go to the centres of the theme's rectangles; screens are told apart
# by pixels of the theme's controls over the moving video.
# usage: run_bbui_live.sh BUILD_DIR [record|unplug|park|error]
set -euo pipefail
build=$1 mode=${2:-record}
root=$(mktemp -d /tmp/zve2e.XXXXXX)
log=$root.log
sim=
cleanup() {
  if [ -n "$sim" ]; then kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; fi
  rm -rf "$root" "$log"
}
trap cleanup EXIT
fail() { tail -n "${ZV_E2E_LOG_LINES:-80}" "$log"; echo "e2e: $*"; exit 1; }
ctl() { "$build/sim/boardctl" --root "$root" "$@"; }
card="$root/.sim/card"
theme=/usr/res/theme_eng.xml

ZV_BOARD_ROOT=$root "$build/tests/e2e/zv_bbui_prep" 1 || fail "cannot prepare the board"
if [ "$mode" = park ]; then
  ZV_BOARD_ROOT=$root "$build/tests/e2e/zv_setup_edit" parkingReport=1 tempGuard=1 tempCutOff=70 tempWakeUp=50 \
    || fail "cannot store the settings"
fi
"$build/sim/boardsim" --root "$root" --headless > "$log" 2>&1 &
sim=$!

# Waits (at most about 60 s) until a command succeeds.
until_true() {
  for _ in $(seq 1 200); do
    "$@" && return 0
    sleep 0.3
  done
  return 1
}
has_state() { ctl state 2>/dev/null | grep -qE "^$1 $2"; }
recorder_runs() { has_state programs '.*zvdvr'; }
recorder_gone() { ! has_state programs '.*zvdvr'; }
open_files() { find "$card/$1" -name '*.tmp' 2>/dev/null | grep -q .; }
no_open_files() { ! find "$card" -name '*.tmp' 2>/dev/null | grep -q .; }
count_files() { find "$card/NORMAL" -name '*.avi' 2>/dev/null | wc -l; }
more_files_than() { [ "$(count_files)" -gt "$1" ]; }
# "x y" of the centre of a theme rectangle.
centre() {
  local where
  where=$(ZV_BOARD_ROOT=$root "$build/tests/e2e/zv_theme_rect" "$theme" "$1" "$2") || fail "the theme has no $1 $2"
  set -- $where
  echo "$2 $3"
}
tap_at() { ctl tap "$1" "$2" > /dev/null || fail "tap at $1,$2 refused"; }
shot=0
# The LCD's pixel at (x, y) as rrggbb.
pixel() {
  shot=$((shot + 1))
  ctl screenshot lcd "$root/shot$shot.png" > /dev/null || return 1
  ffmpeg -loglevel error -i "$root/shot$shot.png" -vf "crop=1:1:$1:$2" -f rawvideo -pix_fmt rgb24 - | xxd -p
  rm -f "$root/shot$shot.png"
}
# The navy of the theme's buttons and popups (the video has none).
navy() {
  local p r g b
  p=$(pixel "$1" "$2") || return 1
  r=$((16#${p:0:2})) g=$((16#${p:2:2})) b=$((16#${p:4:2}))
  [ "$r" -lt 64 ] && [ "$g" -lt 80 ] && [ "$b" -ge 48 ] && [ "$b" -gt $((r + 32)) ]
}
not_navy() { ! navy "$@"; }
# The LCD at a step of the scenario, kept in $ZV_E2E_SHOTS when it is set.
keep_shot() {
  [ -n "${ZV_E2E_SHOTS:-}" ] || return 0
  mkdir -p "$ZV_E2E_SHOTS"
  ctl screenshot lcd "$ZV_E2E_SHOTS/$mode-$1.png" > /dev/null && echo "e2e: LCD $1 in $ZV_E2E_SHOTS/$mode-$1.png"
}
# Every complete recording of a folder has `tracks` video tracks and decodes.
check_files() {
  local folder=$1 tracks=$2 f streams n
  mapfile -t files < <(find "$card/$folder" -name '*.avi' | sort)
  [ "${#files[@]}" -ge 1 ] || fail "no recording in $folder"
  for f in "${files[@]}"; do
    streams=$(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$f" | sort | tr '\n' ' ')
    n=$(grep -o video <<< "$streams" | wc -l)
    [ "$n" -eq "$tracks" ] || fail "$(basename "$f"): $tracks video tracks expected, has: $streams"
    ffmpeg -v error -xerror -i "$f" -f null - 2> "$root.decode" || fail "$(basename "$f") does not play: $(cat "$root.decode")"
    echo "e2e: $folder/$(basename "$f") plays ($streams)"
  done
}

until_true has_state programs '.*bbui' || fail "bbui did not start"
until_true has_state card.mounted 1 || fail "the card was not mounted"
until_true recorder_runs || fail "the live view did not start the recorder"
until_true open_files NORMAL || fail "the recorder records nothing"

read -r menu_x menu_y < <(centre button DVRMenu)
# A pixel of the menu button's navy face, clear of its icon and label.
face_x=$((menu_x + 38)) face_y=$((menu_y - 16))
until_true not_navy "$face_x" "$face_y" || fail "the controls did not hide after 3 s"

if [ "$mode" = unplug ]; then
  before=$(count_files)
  ctl cam unplug rear > /dev/null
  # The recorder closes its file and starts again with the front camera.
  until_true more_files_than "$before" || fail "unplugging the rear camera did not stop the recording"
  until_true recorder_runs || fail "the recorder did not start again"
  until_true open_files NORMAL || fail "the recorder records nothing after the restart"
  keep_shot one-camera
  # Leave through the menu so that the one-camera file is complete.
  until_true not_navy "$face_x" "$face_y" || fail "the controls did not hide after the restart"
  tap_at 300 250
  until_true navy "$face_x" "$face_y" || fail "a tap did not bring the controls after the restart"
  tap_at "$menu_x" "$menu_y"
  until_true recorder_gone || fail "the menu button did not stop the recorder"
  until_true no_open_files || fail "the recording was left unfinished"
  newest=$(find "$card/NORMAL" -name '*.avi' | sort | tail -1)
  tracks=$(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$newest" | grep -c video || true)
  [ "$tracks" -eq 1 ] || fail "after the rear camera was unplugged the recorder records $tracks cameras"
  # Back in the live view with one camera, the rear camera plugged in again:
  # after 3 s of steady video the watch restarts the recorder with both.
  read -r dvr_x dvr_y < <(centre button MenuDVR)
  tap_at "$dvr_x" $((dvr_y + 26))
  until_true recorder_runs || fail "the live view did not start the recorder again"
  until_true open_files NORMAL || fail "the recorder records nothing in the live view again"
  before=$(count_files)
  ctl cam plug rear > /dev/null
  until_true more_files_than "$before" || fail "plugging the rear camera in did not restart the recorder"
  until_true recorder_runs || fail "the recorder did not start again with the rear camera"
  two_cameras() { find "$card/NORMAL" -name '*_I2.tmp' | grep -q .; }
  until_true two_cameras || fail "the recorder did not take the rear camera"
  echo "e2e: bbui live unplug passed"
  exit 0
fi

if [ "$mode" = park ]; then
  read -r park_x park_y < <(centre button DVRPrk)
  press_park() {
    tap_at 300 250
    until_true navy "$face_x" "$face_y" || fail "a tap did not bring the controls"
    tap_at "$park_x" "$park_y"
  }
  until_true not_navy "$face_x" "$face_y" || fail "the controls did not hide"
  press_park
  until_true has_state backlight off || fail "parking did not darken the screen"
  until_true has_state lcd.sleep 1 || fail "parking did not put the LCD to sleep"
  echo "e2e: parked, the screen dark"
  tap_at 300 250
  until_true has_state backlight on || fail "a touch did not wake the screen in parking"
  until_true not_navy "$face_x" "$face_y" || fail "the waking touch did more than wake"
  echo "e2e: the screen woken"
  press_park
  # The report of the parked time: a popup over the live view.
  until_true navy 70 260 || fail "no parking report"
  keep_shot report
  until_true not_navy 70 260 || fail "the parking report did not close by itself"
  recorder_runs || fail "the recorder stopped"
  press_park
  until_true has_state backlight off || fail "parking again did not darken the screen"
  ctl temp 80 > /dev/null
  # A minute above the cut-off: the notice, the recorder stopped, the board off.
  for _ in $(seq 1 3); do until_true grep -q "Enter Blackbox Safe Mode! (80 / 70)" "$log" && break; done
  grep -q "Enter Blackbox Safe Mode! (80 / 70)" "$log" || fail "the hot board did not enter the safe mode"
  until_true has_state power off || fail "the board did not power off in safe mode"
  no_open_files || fail "the safe mode left an unfinished recording"
  check_files NORMAL 2
  echo "e2e: bbui live park passed"
  exit 0
fi

if [ "$mode" = error ]; then
  # The board's recorder (this board's, not another simulator's).
  recorder=""
  for p in /proc/[0-9]*; do
    [ "$( { tr '\0' '\n' < "$p/cmdline"; } 2>/dev/null | head -1)" = /usr/bin/zvdvr ] || continue
    { tr '\0' '\n' < "$p/environ"; } 2>/dev/null | grep -qx "ZV_BOARD_ROOT=$root" || continue
    recorder=${p#/proc/}
  done
  [ -n "$recorder" ] || fail "the recorder's process was not found"
  kill -TERM "$recorder"
  # The notice lasts only until the MCU resets the CPU, right after it.
  until_true grep -q "received Terminate signal" "$log" || fail "the recorder did not take the signal"
  until_true has_state boot 2 || fail "the recording error did not reboot the board"
  until_true has_state programs '.*bbui' || fail "bbui did not start again"
  until_true recorder_runs || fail "the live view did not start the recorder after the reboot"
  until_true open_files NORMAL || fail "the camera records nothing after the reboot"
  echo "e2e: bbui live error passed"
  exit 0
fi

# A tap on the picture brings the controls (after the double-tap time).
tap_at 300 250
until_true navy "$face_x" "$face_y" || fail "a tap did not bring the controls"
keep_shot controls
# They hide again by themselves.
until_true not_navy "$face_x" "$face_y" || fail "the controls stayed"

# The menu button: the recorder stops, its file is complete, the menu shows.
tap_at 300 250
until_true navy "$face_x" "$face_y" || fail "no controls for the menu button"
tap_at "$menu_x" "$menu_y"
until_true recorder_gone || fail "the menu button did not stop the recorder"
until_true no_open_files || fail "leaving the live view left an unfinished recording"
read -r dvr_x dvr_y < <(centre button MenuDVR)
dvr_y=$((dvr_y + 26))
until_true navy "$dvr_x" $((dvr_y - 40)) || fail "the main menu did not show"
first=$(count_files)
[ "$first" -ge 1 ] || fail "no complete recording after the menu button"

# The menu's live-view button: the recorder runs again.
tap_at "$dvr_x" "$dvr_y"
until_true recorder_runs || fail "the live view did not start the recorder again"
until_true open_files NORMAL || fail "the recorder records nothing after the menu"
until_true not_navy "$face_x" "$face_y" || fail "the controls did not hide in the live view"

# An impact: while the event file is written the menu button only shows the
# notice, and the recorder keeps running.
ctl shock 3 > /dev/null
until_true open_files EVENT || fail "the impact made no event recording"
tap_at 300 250
until_true navy "$face_x" "$face_y" || fail "no controls during the event"
tap_at "$menu_x" "$menu_y"
until_true navy 150 95 || fail "the menu button showed no event notice"
keep_shot event
recorder_runs || fail "the menu button stopped the recorder during an event"
until_true not_navy 150 95 || fail "the event notice did not close by itself"

# External power cut for more than 3 s: the notice, the recorder stopped,
# the board off.
ctl dc off > /dev/null
until_true navy 100 225 || fail "no power-down notice"
keep_shot cutoff
until_true has_state power off || fail "the board did not power off"
no_open_files || fail "the power-down left an unfinished recording"
grep -q "Power Off" "$log" || fail "the watch did not report the power cut"
check_files NORMAL 2
check_files EVENT 2
echo "e2e: bbui live record passed"
