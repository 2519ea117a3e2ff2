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
started=$(date +%s%3N)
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
# What a driver hands over: zvexport on a copy of the card, with a foreign
# file and a recording cut short put beside the camera's.
copy=$root/copy out=$root/export
cp -a "$card" "$copy"
sub=$(ls -d "$copy"/NORMAL/*/ | sort | head -1)
echo "not a recording" > "${sub}20991231_235958_I2.avi"
first=$(ls "$copy"/NORMAL/*/*.avi | sort | head -1)
head -c $(( $(stat -c %s "$first") / 2 )) "$first" > "${sub}20991231_235959_I2.avi"
before=$(cd "$copy" && find . -type f -exec sha256sum {} + | sort)
export_status=0
"$build/tools/zvexport/zvexport" -o "$out" "$copy" > "$root/summary.txt" 2> "$root/export.err" || export_status=$?
[ "$export_status" -eq 1 ] || fail "zvexport ended with $export_status, expected 1 (two files it could not read whole)"
[ "$before" == "$(cd "$copy" && find . -type f -exec sha256sum {} + | sort)" ] || fail "zvexport changed the card"
grep -q "20991231_235958_I2.avi: not a recording" "$root/export.err" || fail "no message for the foreign file: $(cat "$root/export.err")"
grep -q "20991231_235959_I2.avi: damaged or cut short" "$root/export.err" || fail "no message for the cut file: $(cat "$root/export.err")"
[ "$(wc -l < "$root/export.err")" -eq 2 ] || fail "messages for files that are fine: $(cat "$root/export.err")"
refused=0
"$build/tools/zvexport/zvexport" -o "$copy/export" "$copy" > /dev/null 2>&1 || refused=$?
[ "$refused" -eq 2 ] && [ ! -e "$copy/export" ] || fail "zvexport wrote into the card ($refused)"
for f in route.gpx gsensor.csv gps.csv forces.png summary.txt; do
  [ -s "$out/$f" ] || fail "zvexport wrote no $f"
done
# The CSV holds every record of the card's files once (an event file
# repeats what the continuous file holds).
records() { for f in $(find "$card" -name '*.avi' | sort); do track "$f" | tail -n +2; done | grep -e "$1" | sort -u | wc -l; }
[ "$(( $(wc -l < "$out/gsensor.csv") - 1 ))" -eq "$(records ' x [+-]')" ] || fail "gsensor.csv does not hold every G-sensor record"
[ "$(( $(wc -l < "$out/gps.csv") - 1 ))" -eq "$(records ' \$GPRMC,')" ] || fail "gps.csv does not hold every RMC record"
# The route is the simulator's: a straight line from 37.5665 N 126.9780 E
# on course 45 at 16.7 m/s while driving, standing still while parked;
# every point within GPS precision of it.
awk -v lat0=37.5665 -v lon0=126.978 '
  /<trkpt/ {
    match($0, /lat="[^"]*"/); lat = substr($0, RSTART + 5, RLENGTH - 6) + 0
    match($0, /lon="[^"]*"/); lon = substr($0, RSTART + 5, RLENGTH - 6) + 0
    match($0, /T[0-9:]*\./); split(substr($0, RSTART + 1, 8), hms, ":"); t = hms[1] * 3600 + hms[2] * 60 + hms[3]
    north = (lat - lat0) * 111320; east = (lon - lon0) * 111320 * cos(lat * 3.14159265 / 180)
    off = (east - north) / sqrt(2); if (off < 0) off = -off
    if (off > 1.0) { printf "point %d is %.2f m off the route\n", n, off; bad = 1 }
    if (n > 0 && t > last) {
      step = sqrt((north - pn) ^ 2 + (east - pe) ^ 2) / (t - last)
      if (step > 0.5 && (step < 16.2 || step > 17.2)) { printf "point %d moved %.2f m/s\n", n, step; bad = 1 }
      if (step > 0.5) moving++
    }
    pn = north; pe = east; last = t; n++
  }
  END { if (n < 60 || moving < 30) { printf "only %d points, %d moving\n", n, moving; bad = 1 } exit bad }
' "$out/route.gpx" > "$root/route.check" || fail "the route is not the scripted one: $(cat "$root/route.check")"
# The impacts are the scripted one: the 2.5 g shock along x at 12 s (the
# sensor reads up to 2 g); the door's jolts of 0.4 g are not impacts.
grep -q "^Impacts:    1$" "$out/summary.txt" || fail "impacts are not the scripted one: $(cat "$out/summary.txt")"
shock=$(grep -m1 "world: shock 2.50 g along x" "$log" | sed 's/.*\[ *\([0-9.]*\)\].*/\1/')
impact=$(awk '/ peak / { print $1 }' "$out/summary.txt")
awk -v started="$started" -v shock="$shock" -v impact="$impact" 'BEGIN {
  split(impact, p, /[-T:Z]/); cmd = "date -u -d \"" p[1] "-" p[2] "-" p[3] " " p[4] ":" p[5] ":" int(p[6]) "\" +%s"
  cmd | getline seconds; close(cmd); at = seconds * 1000 + (p[6] - int(p[6])) * 1000
  d = at - (started + shock * 1000); if (d < 0) d = -d; exit d > 3000 }' \
  || fail "the impact at $impact is not the shock at $shock s"
grep -Eq " peak (1\.[5-9][0-9]|2\.[0-9][0-9]) g along x" "$out/summary.txt" || fail "the impact's peak: $(cat "$out/summary.txt")"
# The card proves itself with the camera's key: clean as the camera left
# it; the two files put on the copy are named.
"$build/tools/zvexport/zvexport" --verify --key "$root/mnt/userdata/evidence.pub" "$card" > "$root/verify.txt" \
  || fail "the camera's card does not verify: $(cat "$root/verify.txt")"
verify_status=0
"$build/tools/zvexport/zvexport" --verify --key "$root/mnt/userdata/evidence.pub" "$copy" > "$root/verify.txt" || verify_status=$?
[ "$verify_status" -eq 1 ] && [ "$(grep -c '^inserted: NORMAL/.*/20991231_23595[89]_I2.avi$' "$root/verify.txt")" -eq 2 ] \
  || fail "the copy with two files put in: $(cat "$root/verify.txt")"
echo "e2e: $(basename "$scenario") passed"
