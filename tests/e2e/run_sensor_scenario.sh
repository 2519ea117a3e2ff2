#!/usr/bin/env bash
# Runs a sensor scenario of the recorder in the simulator on a fresh board
# root with settings and configuration values stored first, then checks the
# recorder's printed lines (in order, from SCENARIO's .expect file), the
# camera's parking commands and the files on the card, read back with
# zv_data_track.
# usage: run_sensor_scenario.sh BUILD_DIR SCENARIO SETTINGS CFG_VALUES
#   SETTINGS: comma-separated FIELD=VALUE for zv_setup_edit
#   CFG_VALUES: comma-separated key=value over the stand-alone configuration
set -euo pipefail
build=$1 scenario=$2 settings=$3 values=$4
root=$(mktemp -d /tmp/zve2e.XXXXXX)
log=$root.log
trap 'rm -rf "$root" "$log"' EXIT
fail() { echo "e2e: $*"; cat "$log"; exit 1; }
mkdir -p "$root/mnt/userdata" "$root/usr"
IFS=, read -r -a fields <<< "$settings"
ZV_BOARD_ROOT=$root "$build/tests/e2e/zv_setup_edit" "${fields[@]}" || fail "cannot store the settings"
cfg=/usr/dvr_sensors_e2e.cfg
cp "$build/board-files/usr/dvr_fhdvga2ch_lcd_standalone.cfg" "$root$cfg"
IFS=, read -r -a pairs <<< "$values"
for pair in "${pairs[@]}"; do
  key=${pair%%=*}
  sed -i "s/^$key=.*/$pair/" "$root$cfg"
  grep -q "^$pair\$" "$root$cfg" || fail "no key $key in the configuration"
done
status=0
timeout 300 "$build/sim/boardsim" --root "$root" --headless --scenario "$scenario" --exit \
  /usr/bin/zvdvr -cfg "$cfg" > "$log" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "scenario $(basename "$scenario") failed (status $status)"
# The expected lines, each after the one before.
at=0
while IFS= read -r line; do
  case "$line" in ''|'#'*) continue ;; esac
  found=$(tail -n +"$((at + 1))" "$log" | grep -n -F -m1 -- "$line" | cut -d: -f1 || true)
  [ -n "$found" ] || fail "line not printed after line $at: $line"
  at=$((at + found))
done < "${scenario%.txt}.expect"
# Camera 0 went into parking ("9") and out of it ("10"), in that order.
commands=$(cat "$root/proc/video7" 2>/dev/null || true)
[[ "$commands" == *910 ]] || fail "camera 0 commands were '$commands', expected parking in and out at the end"
card=$root/.sim/card
track() { "$build/tests/e2e/zv_data_track" "$1"; }
length() { track "$1" | awk 'NR == 1 { print int($2) }'; }
# The first event file: the shock (an x reading over 60) at least 8 s into
# it, G-sensor lines and GPS sentences in its data track.
event=$(ls "$card"/EVENT/*/*.avi 2>/dev/null | sort | head -1)
[ -n "$event" ] || fail "no event file on the card"
into=$(track "$event" | awk 'NR == 2 { first = $1 } / x [+-][0-9]+\[/ { v = $3; sub(/\[.*/, "", v); if (v + 0 > 60 && !s) s = $1 } END { print s ? int((s - first) / 1000) : -1 }')
[ "$into" -ge 8 ] || fail "the shock is $into s into $event, not after the pre-event time"
[ "$(track "$event" | grep -c ' x [+-]')" -gt 100 ] || fail "no G-sensor lines in $event"
[ "$(track "$event" | grep -c ' \$GPRMC,')" -gt 5 ] || fail "no GPS sentences in $event"
# A parking file of at least the minimum parking length (30 s).
park=$(ls "$card"/PARK/*/*.avi 2>/dev/null | sort | head -1)
[ -n "$park" ] || fail "no parking file on the card"
[ "$(length "$park")" -ge 29 ] || fail "the parking file $park is $(length "$park") s long"
# Continuous recording resumed after parking.
last=$(ls "$card"/NORMAL/*/*.avi 2>/dev/null | xargs -n1 basename | sort | tail -1)
[[ "$last" > "$(basename "$park")" ]] || fail "no continuous file after the parking file ($last)"
echo "e2e: $(basename "$scenario") passed"
