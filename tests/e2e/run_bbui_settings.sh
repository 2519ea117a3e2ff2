#!/usr/bin/env bash
# bbui's settings screens on a simulated board, as a person uses them: from
# the live view's menu the G-sensor screen raises the driving sensitivity
# and saves, the audio screen switches the microphone off and saves; the
# settings file on the board's storage holds both at once; the power is cut
# right after the second save, and after the new start both screens show
# the saved values, and the recorder started next (alone, in its
# stand-alone setting) takes the saved sensitivity's threshold. Taps go to the centres of the theme's rectangles; the
# G-sensor screen's arrows are not theme items but fixed places of the
# screen (driving row at y 83, up arrow at x 383, 49 x 49, below the
# 26-row status bar).
# usage: run_bbui_settings.sh BUILD_DIR
set -euo pipefail
build=$1
root=$(mktemp -d /tmp/zve2e.XXXXXX)
log=$root.log
sim=
cleanup() {
  if [ -n "$sim" ]; then kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; fi
  rm -rf "$root" "$log"
}
trap cleanup EXIT
fail() { tail -n 60 "$log" >&2; echo "e2e: $*" >&2; exit 1; }
ctl() { "$build/sim/boardctl" --root "$root" "$@"; }

# English settings stored (driving sensitivity 5, microphone on), the panel calibrated.
ZV_BOARD_ROOT=$root "$build/tests/e2e/zv_bbui_prep" 1 || fail "cannot prepare the board"
ZV_BOARD_ROOT=$root "$build/tests/e2e/zv_setup_edit" drivingSensitivity=5 || fail "cannot store the settings"
theme=/usr/res/theme_eng.xml
. "$(dirname "$0")/bbui_screen.sh"
store=$root/mnt/userdata/setup.dat
"$build/sim/boardsim" --root "$root" --headless > "$log" 2>&1 &
sim=$!

# A field of the stored settings record (after the file's 16-byte header).
stored() { od -An -t d4 -j $((16 + $1)) -N 4 "$store" | tr -d ' '; }
# From the live view to the main menu.
to_menu() {
  wait_state programs '.*bbui' || fail "bbui did not start"
  wait_state card.mounted 1 || fail "the card was not mounted"
  leave_live
  settle || fail "the menu did not settle"
}

menu=$(to_menu)
[ "$(stored 122)" = 5 ] && [ "$(stored 102)" = 1 ] || fail "the prepared settings are not stored"

tap_item button MenuGSensor 26
gsensor=$(settle "$menu") || fail "the G-sensor screen did not open"
ctl tap $((383 + 24)) $((26 + 83 + 24)) > /dev/null
gsensor_edited=$(settle "$gsensor") || fail "the driving sensitivity did not change"
tap_item button HeadRightGsensor 26
now=$(settle "$gsensor_edited") || fail "saving the G-sensor screen did nothing"
[ "$now" = "$menu" ] || fail "saving the G-sensor screen did not return to the menu"
[ "$(stored 122)" = 6 ] || fail "the driving sensitivity stored is $(stored 122), not 6"

tap_item button MenuAudio 26
audio=$(settle "$menu") || fail "the audio screen did not open"
tap_item button AudioVolumeOff 26
audio_edited=$(settle "$audio") || fail "the microphone switch did nothing"
tap_item button HeadRightAudio 26
[ "$(stored 102)" = 0 ] || fail "the microphone stored is $(stored 102), not off"
# Cut the power right after the save.
ctl power reset > /dev/null
wait_state boot 2 || fail "the board did not boot again"
[ "$(stored 122)" = 6 ] && [ "$(stored 102)" = 0 ] || fail "the power cut lost the saved settings"

menu=$(to_menu)
tap_item button MenuGSensor 26
now=$(settle "$menu") || fail "the G-sensor screen did not open after the restart"
[ "$now" = "$gsensor_edited" ] || fail "after the restart the G-sensor screen does not show the saved sensitivity"
tap_item button HeadLeftGsensor 26
settle "$now" > /dev/null || fail "the G-sensor screen's back button did nothing"
tap_item button MenuAudio 26
now=$(settle "$menu") || fail "the audio screen did not open after the restart"
[ "$now" = "$audio_edited" ] || fail "after the restart the audio screen does not show the microphone off"

# The recorder started next: driving sensitivity 6 is the threshold 70.
kill "$sim" 2>/dev/null || true
wait "$sim" 2>/dev/null || true
"$build/sim/boardsim" --root "$root" --headless --standalone > "$log" 2>&1 &
sim=$!
for _ in $(seq 1 100); do
  grep -q "Trigger G" "$log" && break
  sleep 0.3
done
grep -q "Trigger G x=70 y=70 z=70" "$log" || fail "the recorder did not take the saved driving sensitivity"
echo "e2e: bbui settings passed"
