#!/usr/bin/env bash
# The touch calibration on a simulated board, as a person does it: the
# board starts without a stored calibration, so bbui shows the calibration
# screen first; three taps on its crosses (the panel reports skewed raw
# units, see the board's README) and OK on the question store the 24-byte
# file, and from then on taps land where they are made: without a card
# bbui goes on to the menu, whose settings button opens its screen and
# that screen's back button returns.
# The crosses follow from the screen size, the question's OK button from
# the popup's place; the other taps go to the centres of theme rectangles.
# usage: run_bbui_calibration.sh BUILD_DIR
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
fail() { tail -n 60 "$log"; echo "e2e: $*"; exit 1; }
ctl() { "$build/sim/boardctl" --root "$root" "$@"; }

# English settings stored.
ZV_BOARD_ROOT=$root "$build/tests/e2e/zv_bbui_prep" 1 || fail "cannot prepare the board"
calibration=$root/usr/res/data/calibration_tsc2007_480x320.dat
theme=/usr/res/theme_eng.xml
. "$(dirname "$0")/bbui_screen.sh"
"$build/sim/boardsim" --root "$root" --headless > "$log" 2>&1 &
sim=$!


# The simulator stores a factory calibration when it installs the board;
# without it, the next start begins with the calibration screen.
wait_state programs '.*bbui' || fail "bbui did not start"
rm -f "$calibration"
ctl card remove > /dev/null
ctl power reset > /dev/null
wait_state boot 2 || fail "the board did not boot again"
wait_state programs '.*bbui' || fail "bbui did not start again"
first=$(settle) || fail "the calibration screen did not settle"
# The three targets of a W x H screen: (W/10, H/10), (W-1-W/10, H/2), (W/2, (H-1)/2).
w=480 h=320
last=$first
for target in "$((w / 10)) $((h / 10))" "$((w - 1 - w / 10)) $((h / 2))" "$((w / 2)) $(((h - 1) / 2))"; do
  ctl tap $target > /dev/null || fail "tap on the cross at $target refused"
  last=$(settle "$last") || fail "the tap on the cross at $target changed nothing"
done
[ ! -e "$calibration" ] || fail "the calibration was stored before it was confirmed"
# The question popup at (57, 38); its OK button at (59, 175), 107 x 49.
ctl tap $((57 + 59 + 107 / 2)) $((38 + 175 + 49 / 2)) > /dev/null || fail "tap on OK refused"
for _ in $(seq 1 100); do [ -e "$calibration" ] && break; sleep 0.3; done
[ "$(stat -c %s "$calibration" 2>/dev/null)" = 24 ] || fail "no 24-byte calibration file after OK"

menu=$(settle "$last") || fail "bbui did not go on to the menu after the calibration"
tap_item button MenuSettings 26
settings=$(settle "$menu") || fail "the menu's settings button did not take the tap"
tap_item button HeadLeftSetup 26
back=$(settle "$settings") || fail "the settings screen's back button did not take the tap"
[ "$back" = "$menu" ] || fail "the back button did not return to the menu"
echo "e2e: bbui calibration passed"
