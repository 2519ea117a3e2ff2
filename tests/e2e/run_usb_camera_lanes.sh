#!/usr/bin/env bash
# Runs usb_camera_lanes.txt: the USB camera module takes the firmware image
# from the card (the short one in "/root" is refused and kept), its new
# version is read back, and lane drift gives warnings. The board runs until
# the scenario has passed and a warning was given (or a ceiling is reached).
# usage: run_usb_camera_lanes.sh BUILD_DIR SCENARIO
set -euo pipefail
build=$1 scenario=$2
root=$(mktemp -d /tmp/zve2e.XXXXXX)
log=$root.log
sim=
trap '[ -z "$sim" ] || kill "$sim" 2>/dev/null || true; rm -rf "$root" "$log"' EXIT
fail() { echo "e2e: $*"; cat "$log"; exit 1; }
mkdir -p "$root/.sim/card" "$root/usr" "$root/root" "$root/etc"
printf 'accelerometer = bma250\nwatchdog = on\ncard_capacity = 8G\nrear_camera = on\nuvc_camera = /dev/video1 /dev/video9\n' \
  > "$root/.sim/board.conf"
head -c 5000 /dev/urandom > "$root/.sim/card/COMMON_AP_ORB.bin"
head -c 100 /dev/urandom > "$root/root/COMMON_AP_ORB.bin"
echo 3 > "$root/etc/zvtrace.level"  # the lane warnings' trace lines
sed -e 's/^video1uvc=.*/video1uvc=1/' -e 's/^ldwsenable=.*/ldwsenable=1/' \
  "$build/board-files/usr/dvr_fhdvga2ch_lcd_standalone.cfg" > "$root/usr/dvr_usb_lanes.cfg"
lane_warning="\[DVR_LDWS\] W_\(LEFT\|RIGHT\)"
"$build/sim/boardsim" --root "$root" --headless --scenario "$scenario" \
  /usr/bin/zvdvr -cfg /usr/dvr_usb_lanes.cfg > "$log" 2>&1 &
sim=$!
# Until the scenario has ended and the recorder has warned once, at most 150 s.
for ((i = 0; i < 300; i++)); do
  kill -0 "$sim" 2>/dev/null || break
  if grep -q "scenario: FAILED" "$log"; then break; fi
  if grep -q "scenario: passed" "$log" && grep -q "$lane_warning" "$log"; then break; fi
  sleep 0.5
done
kill -TERM "$sim" 2>/dev/null || true
status=0
wait "$sim" || status=$?
sim=
[ "$status" -eq 0 ] || fail "the simulator ended with status $status"
grep -q "scenario: passed" "$log" || fail "scenario $(basename "$scenario") failed or did not end"
# The short image was refused and kept.
grep -q "/root/COMMON_AP_ORB.bin is no camera firmware" "$log" || fail "the short image was not refused"
[ -f "$root/root/COMMON_AP_ORB.bin" ] || fail "the refused image was removed"
# The card's image went whole: every byte in 64-byte blocks (5000 bytes make
# 79 blocks), the module took it (its version went from 1.2.3 to 1.2.4) and
# the image left the card.
grep -qx "total transfer: 5056" "$log" || fail "the card's image was not sent whole: $(grep "total transfer" "$log" || echo none)"
grep -q "ORB reboot success" "$log" || fail "the module did not come back"
grep -q "ORB FIRMWARE VERSION : 1.2.4" "$log" || fail "the new version was not read back"
[ ! -e "$root/.sim/card/COMMON_AP_ORB.bin" ] || fail "the image taken stays on the card"
warnings=$(grep -c "$lane_warning" "$log" || true)
[ "$warnings" -ge 1 ] || fail "no lane warning while driving"
echo "e2e: $(basename "$scenario") passed ($warnings lane warnings)"
