#!/usr/bin/env bash
# Runs usb_camera_lanes.txt: the USB camera module takes the firmware image
# from the card (the short one in "/root" is refused and kept), its new
# version is read back, and lane drift gives warnings.
# usage: run_usb_camera_lanes.sh BUILD_DIR SCENARIO
set -euo pipefail
build=$1 scenario=$2
root=$(mktemp -d /tmp/zve2e.XXXXXX)
log=$root.log
trap 'rm -rf "$root" "$log"' EXIT
fail() { echo "e2e: $*"; cat "$log"; exit 1; }
mkdir -p "$root/.sim/card" "$root/usr" "$root/root" "$root/etc"
printf 'accelerometer = bma250\nwatchdog = on\ncard_capacity = 8G\nrear_camera = on\nuvc_camera = /dev/video1 /dev/video9\n' \
  > "$root/.sim/board.conf"
head -c 5000 /dev/urandom > "$root/.sim/card/COMMON_AP_ORB.bin"
head -c 100 /dev/urandom > "$root/root/COMMON_AP_ORB.bin"
echo 3 > "$root/etc/zvtrace.level"  # the lane warnings' trace lines
sed -e 's/^video1uvc=.*/video1uvc=1/' -e 's/^ldwsenable=.*/ldwsenable=1/' \
  "$build/board-files/usr/dvr_fhdvga2ch_lcd_standalone.cfg" > "$root/usr/dvr_usb_lanes.cfg"
status=0
timeout 120 "$build/sim/boardsim" --root "$root" --headless --scenario "$scenario" --exit \
  /usr/bin/zvdvr -cfg /usr/dvr_usb_lanes.cfg > "$log" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "scenario $(basename "$scenario") failed (status $status)"
grep -q "/root/COMMON_AP_ORB.bin is no camera firmware" "$log" || fail "the short image was not refused"
[ -f "$root/root/COMMON_AP_ORB.bin" ] || fail "the refused image was removed"
grep -A3 "size = 5000" "$log" | grep -q "total transfer: 5056" || fail "the card's image was not sent whole"
grep -q "ORB reboot success" "$log" || fail "the module did not come back"
grep -q "ORB FIRMWARE VERSION : 1.2.4" "$log" || fail "the new version was not read back"
[ ! -e "$root/.sim/card/COMMON_AP_ORB.bin" ] || fail "the image taken stays on the card"
warnings=$(grep -c "\[DVR_LDWS\] W_\(LEFT\|RIGHT\)" "$log" || true)
[ "$warnings" -ge 1 ] || fail "no lane warning while driving"
echo "e2e: $(basename "$scenario") passed ($warnings lane warnings)"
