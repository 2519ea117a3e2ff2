#!/usr/bin/env bash
# bbui on a simulated board, as a person uses it: the board boots with a
# card and bbui shows the live view, recording (with "card-pull": the card
# pulled and put back there, and recorded on again); its menu button leads
# to the main menu, the same menu bbui shows when
# it starts without a card; then, with the card back, a tap on each of the
# six menu buttons opens a screen of its own, and its back button returns
# to the menu. Taps go to the centres of the rectangles that the theme
# gives the buttons. Screens are told apart by the LCD below the status bar
# (whose clock moves).
# usage: run_bbui_menu.sh BUILD_DIR [card-pull]
set -euo pipefail
build=$1 leave=${2:-menu-button}
root=$(mktemp -d /tmp/zve2e.XXXXXX)
log=$root.log
sim=
cleanup() {
  if [ -n "$sim" ]; then kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; fi
  rm -rf "$root" "$log"
}
trap cleanup EXIT
fail() { tail -n 60 "$log"; echo "e2e: $*"; exit 1; }
ctl() { "$build/sim/boardctl" --root "$root" "$@"; }

# English settings stored, the panel calibrated.
ZV_BOARD_ROOT=$root "$build/tests/e2e/zv_bbui_prep" 1 || fail "cannot prepare the board"
# The theme the board shows, read as the board's own file.
theme=/usr/res/theme_eng.xml
. "$(dirname "$0")/bbui_screen.sh"
"$build/sim/boardsim" --root "$root" --headless > "$log" 2>&1 &
sim=$!

wait_state programs '.*bbui' || fail "bbui did not start"
wait_state card.mounted 1 || fail "the card was not mounted"
if [ "$leave" = card-pull ]; then
  # The card pulled in the live view and put back: the live view stays,
  # bbui and its recorder run on, and the recorder records on the card
  # again (its next file is opened there).
  live_wait grep -q "openSession: continuous file" "$log" || fail "the live view does not record"
  ctl card remove > /dev/null
  wait_state card.mounted 0 || fail "the card was not unmounted"
  sleep 3  # the card stays out a moment, as a driver's hand takes it
  live_recorder_runs || fail "the recorder ended when the card was pulled"
  opened=$(grep -c "openSession: continuous file" "$log")
  ctl card insert > /dev/null
  wait_state card.mounted 1 || fail "the card was not mounted again"
  until=$((SECONDS + 150))
  while [ "$(grep -c "openSession: continuous file" "$log")" -le "$opened" ] && [ "$SECONDS" -lt "$until" ]; do
    sleep 1
  done
  [ "$(grep -c "openSession: continuous file" "$log")" -gt "$opened" ] || fail "nothing was recorded after the card came back"
  file=$(grep "openSession: continuous file" "$log" | tail -n 1 | sed 's/.*continuous file \/mnt\/mmc\///')
  [ -s "$root/.sim/card/$file" ] || fail "the file recorded after the card came back is not on it ($file)"
  wait_state programs '.*bbui' 5 || fail "bbui ended"
fi
leave_live
menu=$(settle) || fail "the menu did not settle"
ctl card remove > /dev/null

# Started without a card, bbui shows the main menu: the same screen.
ctl power reset > /dev/null
wait_state boot 2 || fail "the board did not boot again"
wait_state programs '.*bbui' || fail "bbui did not start again"
again=$(settle) || fail "the screen did not settle after the restart"
[ "$again" = "$menu" ] || fail "without a card bbui does not start on the menu it showed before"

ctl card insert > /dev/null
wait_state card.mounted 1 || fail "the card was not mounted again"
settle > /dev/null || fail "the menu did not settle after the card came back"

# Each menu button opens a screen of its own; its back button (a theme
# item, or the screen pattern's corner button) returns to the menu.
seen=" $menu "
for pair in MenuDVR:DVRMenu MenuReplay:HeadLeftPlayMode MenuSafe:HeadLeftSafeMode \
            MenuAudio:HeadLeftAudio MenuGSensor:HeadLeftGsensor MenuSettings:HeadLeftSetup; do
  button=${pair%%:*} back=${pair#*:}
  tap_item button "$button" 26
  if [ "$button" = MenuDVR ]; then
    leave_live
    now=$(settle) || fail "the menu did not settle after the live view"
    [ "$now" = "$menu" ] || fail "the live view's menu button did not return to the menu"
    continue
  fi
  screen=$(settle "$menu") || fail "$button opened no screen"
  case "$seen" in *" $screen "*) fail "$button opened a screen seen before" ;; esac
  seen="$seen$screen "
  tap_item button "$back" 26
  now=$(settle "$screen") || fail "the back button of $button's screen did nothing"
  [ "$now" = "$menu" ] || fail "the back button of $button's screen did not return to the menu"
done
echo "e2e: bbui menu passed"
