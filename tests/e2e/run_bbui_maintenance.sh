#!/usr/bin/env bash
# The card format and the software upgrade from the setup list on a
# simulated board, as a driver or a workshop does them. Modes:
#  format: the board boots with a card and the live view records; the menu,
#    settings, the card format entry, its start button and OK on the
#    question format the card; the board reboots, the old recordings are
#    gone and the live view records on the card again (a complete new file
#    once the live view is left).
#  upgrade: the signed sample package lies in the card's top folder; the
#    menu, settings, the upgrade entry (the list's second page), its start
#    button and OK install it: its file is in place, "/upgrade" is gone
#    and the board reboots. Then the same package with one byte changed:
#    the failure notice, nothing installed, no "/upgrade", no reboot, and
#    its OK returns to the setup list.
# Taps go to the centres of theme rectangles and to the setup list's rows
# by the theme's row height; the notice screens' start button and the
# popups' buttons have no theme item (see the comments where they are
# tapped).
# usage: run_bbui_maintenance.sh BUILD_DIR format|upgrade
set -euo pipefail
build=$1 mode=$2
root=$(mktemp -d /tmp/zve2e.XXXXXX)
log=$root.log
sim=
cleanup() {
  if [ -n "$sim" ]; then kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; fi
  rm -rf "$root" "$log"
}
trap cleanup EXIT
fail() { tail -n 80 "$log"; echo "e2e: $*"; exit 1; }
ctl() { "$build/sim/boardctl" --root "$root" "$@"; }
card=$root/.sim/card
theme=/usr/res/theme_eng.xml
. "$(dirname "$0")/bbui_screen.sh"

theme_value() {  # KIND NAME ATTRIBUTE
  grep -o "<$1 name=\"$2\"[^>]*" "$root$theme" | grep -o " $3=\"[0-9]*\"" | grep -o '[0-9]*'
}
tap_row() {  # ROW: the setup list's row, counted from the top of its page
  local top step margin
  top=$(theme_value rect ListBox y) step=$(theme_value size ScrollStep value)
  margin=$(theme_value listbox SetupListBox marginTop)
  ctl tap 100 $((26 + top + margin + step * $1 + step / 2)) > /dev/null || fail "tap on row $1 refused"
}
rows_per_page() {  # the rows the list box shows: its height less the margin, in rows rounded up
  local height step margin
  height=$(theme_value rect ListBox h) step=$(theme_value size ScrollStep value)
  margin=$(theme_value listbox SetupListBox marginTop)
  echo $(((height - margin + step - 1) / step))
}
page_down() {  # the scroll bar's lower arrow, at the foot of the theme's bar
  local x y w h arrow
  x=$(theme_value rect ScrollBar x) y=$(theme_value rect ScrollBar y)
  w=$(theme_value rect ScrollBar w) h=$(theme_value rect ScrollBar h)
  arrow=$(theme_value size ScrollBtnHigh value)
  ctl tap $((x + w / 2)) $((26 + y + h - arrow / 2)) > /dev/null || fail "tap on the scroll arrow refused"
}
# The notice screens place their start button at (185, 202), 107 x 49, below
# the status bar (ui_setup_notice.cpp): no theme item.
tap_start() { ctl tap $((185 + 107 / 2)) $((26 + 202 + 49 / 2)) > /dev/null || fail "tap on start refused"; }
# The popups sit at (57, 38) of the screen; their buttons are 107 x 49 at
# y 175, OK at x 59 beside Cancel, at x 129 alone (ui_popup.cpp): no theme
# item.
tap_popup_ok_of_two() { ctl tap $((57 + 59 + 107 / 2)) $((38 + 175 + 49 / 2)) > /dev/null || fail "tap on OK refused"; }
tap_popup_ok_alone() { ctl tap $((57 + 129 + 107 / 2)) $((38 + 175 + 49 / 2)) > /dev/null || fail "tap on OK refused"; }

wait_until() {  # SECONDS COMMAND...: waits until the command succeeds
  local until=$((SECONDS + $1))
  shift
  while [ "$SECONDS" -lt "$until" ]; do
    "$@" && return 0
    sleep 0.3
  done
  return 1
}
# The log from line FROM on has "openSession: continuous file".
records_since() { tail -n "+$1" "$log" | grep -q "openSession: continuous file"; }
boots() { ctl state 2>/dev/null | sed -n 's/^boot \([0-9]*\).*/\1/p'; }
# From the start (or a reboot) to the setup list: the live view records, is
# left, and the menu's settings button opens the list.
to_setup_list() {  # LOG_LINE: the log line from which the live view's recording counts
  wait_state programs '.*bbui' 120 || fail "bbui did not start"
  wait_state card.mounted 1 || fail "the card was not mounted"
  # A start after a reboot on the loaded machine may take long: up to 2 min.
  wait_until 120 live_recorder_runs || fail "the live view did not start the recorder"
  wait_until 120 records_since "$1" || fail "the live view does not record"
  leave_live
  menu=$(settle) || fail "the menu did not settle"
  tap_item button MenuSettings 26
  list=$(settle "$menu") || fail "the settings button opened nothing"
}

ZV_BOARD_ROOT=$root "$build/tests/e2e/zv_bbui_prep" 1 || fail "cannot prepare the board"
package=$build/upgrade/NORVAX52_9999.bin
if [ "$mode" = upgrade ]; then
  [ -f "$package" ] || fail "no sample package $package"
  mkdir -p "$card"
  cp "$package" "$card/"
fi
"$build/sim/boardsim" --root "$root" --headless > "$log" 2>&1 &
sim=$!
wait_state boot 1 || fail "the board did not boot"

case $mode in
format)
  to_setup_list 1
  mapfile -t old < <(cd "$card" && find NORMAL EVENT PARK -type f 2>/dev/null)
  [ "${#old[@]}" -gt 0 ] || fail "the live view left no recording on the card"
  # The card format entry: the fourth row of the first page.
  tap_row 3
  notice=$(settle "$list") || fail "the card format entry opened nothing"
  tap_start
  ask=$(settle "$notice") || fail "the start button asked nothing"
  mark=$(($(wc -l < "$log") + 1))
  tap_popup_ok_of_two
  wait_state boot 2 180 || fail "the board did not reboot after the format"
  for f in "${old[@]}"; do
    [ ! -e "$card/$f" ] || fail "the formatted card still holds $f"
  done
  echo "e2e: the format removed ${#old[@]} recordings"
  to_setup_list "$mark"
  # Leaving the live view ended its recording: a complete file that plays.
  mapfile -t fresh < <(find "$card/NORMAL" -name '*.avi' 2>/dev/null | LC_ALL=C sort)
  [ "${#fresh[@]}" -gt 0 ] || fail "nothing was recorded on the formatted card"
  ! find "$card" -name '*.tmp' | grep -q . || fail "a recording was left unfinished"
  length=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "${fresh[-1]}") \
    || fail "the new recording does not read"
  awk -v s="$length" 'BEGIN { exit !(s > 0) }' || fail "the new recording is empty ($length s)"
  echo "e2e: recorded again: $(basename "${fresh[-1]}"), $length s"
  ;;
upgrade)
  installed=$root/etc/zvdvr/upgrade-sample.txt
  [ ! -e "$installed" ] || fail "the sample's file is there before the upgrade"
  per_page=$(rows_per_page)
  # Run from the setup list: its upgrade entry (the ninth) on the next page.
  to_upgrade() {
    page_down
    page2=$(settle "$list") || fail "the scroll arrow did not turn the setup list's page"
    tap_row $((8 - per_page))
    notice=$(settle "$page2") || fail "the upgrade entry opened nothing"
    tap_start
    ask=$(settle "$notice") || fail "the start button asked nothing"
    tap_popup_ok_of_two
  }
  to_setup_list 1
  to_upgrade
  wait_state boot 2 180 || fail "the board did not reboot after the upgrade"
  [ -f "$installed" ] || fail "the package's file was not installed"
  cmp -s "$installed" "$(dirname "$0")/../../res/upgrade/sample/rootfs/etc/zvdvr/upgrade-sample.txt" \
    || fail "the installed file differs from the package's"
  [ ! -e "$root/upgrade" ] || fail "\"/upgrade\" is left after the upgrade"
  echo "e2e: the signed package installed"

  # The same package with one byte of its body changed.
  rm -f "$installed" "$card"/NORVAX52*
  cp "$package" "$card/NORVAX52_9999.bin"
  size=$(stat -c %s "$card/NORVAX52_9999.bin")
  at=$((size * 2 / 3))
  byte=$(od -An -tu1 -j "$at" -N1 "$card/NORVAX52_9999.bin" | tr -d ' ')
  printf "$(printf '\\%03o' $((byte ^ 0x5a)))" | dd of="$card/NORVAX52_9999.bin" bs=1 seek="$at" conv=notrunc status=none
  cmp -s "$package" "$card/NORVAX52_9999.bin" && fail "the package copy was not altered"
  mark=$(($(wc -l < "$log") + 1))
  to_setup_list "$mark"
  to_upgrade
  failed=$(settle "$ask") || fail "the upgrade did not end"
  [ "$failed" != "$page2" ] || fail "the refused upgrade returned to the list without its notice"
  [ "$(boots)" = 2 ] || fail "the refused upgrade restarted the board"
  [ ! -e "$installed" ] || fail "the altered package installed its file"
  [ ! -e "$root/upgrade" ] || fail "\"/upgrade\" is left after the refused upgrade"
  tail -n "+$mark" "$log" | grep -q "package signature does not match\|package unreadable" \
    || fail "the refusal was not logged"
  tap_popup_ok_alone
  back=$(settle "$failed") || fail "the failure notice did not take OK"
  [ "$back" = "$page2" ] || fail "OK on the failure notice did not return to the setup list"
  echo "e2e: the altered package was refused"
  ;;
*) fail "unknown mode $mode" ;;
esac
echo "e2e: bbui $mode passed"
