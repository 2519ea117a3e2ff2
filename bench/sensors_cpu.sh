#!/usr/bin/env bash
# CPU of the recorder's G-sensor and GPS tasks on the simulated board, next
# to the whole recorder's, per hour of device time: the recorder runs alone
# (stand-alone setting) while the car drives with a GPS fix, and the CPU of
# its threads is read from /proc after SECONDS (default 60).
# usage: bench/sensors_cpu.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build} secs=${2:-60}
root=$(mktemp -d /tmp/zvbench.XXXXXX)
"$build/sim/boardsim" --root "$root" --headless /usr/bin/zvdvr -cfg /usr/dvr_fhdvga2ch_lcd_standalone.cfg \
  > "$root.log" 2>&1 &
sim=$!
cleanup() { kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; rm -rf "$root" "$root.log"; }
trap cleanup EXIT
sleep 3
"$build/sim/boardctl" --root "$root" drive > /dev/null
"$build/sim/boardctl" --root "$root" gps fix > /dev/null
pid=""
for _ in $(seq 50); do
  pid=$(pgrep -P "$sim" -x zvdvr || true)
  [ -n "$pid" ] && break
  sleep 0.2
done
[ -n "$pid" ] || { echo "sensors_cpu: the recorder did not start"; cat "$root.log"; exit 1; }
ticks() {  # utime + stime of /proc/PID[/task/TID]/stat
  awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "$1/stat"
}
declare -A before
for task in /proc/"$pid"/task/*; do before[$task]=$(ticks "$task"); done
total0=$(ticks /proc/"$pid")
sleep "$secs"
hz=$(getconf CLK_TCK)
declare -A used
for task in /proc/"$pid"/task/*; do
  name=$(cat "$task/comm")
  used[$name]=$(( ${used[$name]:-0} + $(ticks "$task") - ${before[$task]:-0} ))
done
total=$(( $(ticks /proc/"$pid") - total0 ))
perhour() { awk -v t="$1" -v hz="$hz" -v s="$secs" 'BEGIN { printf "%10.1f s", t / hz * 3600 / s }'; }
echo "CPU per hour of device time (measured over $secs s, driving, GPS fix):"
echo "  G-sensor task  $(perhour "${used[zv-gsensor]:-0}")"
echo "  GPS task       $(perhour "${used[zv-gps]:-0}")"
echo "  recorder total $(perhour "$total")"
