#!/usr/bin/env bash
# Runs a sensor scenario of the recorder in the simulator on a fresh board
# root with settings stored first, then checks the recorder's printed lines
# (in order, from SCENARIO's .expect file), the camera's parking commands
# and, once the engine records, the files on the card.
# usage: run_sensor_scenario.sh BUILD_DIR SCENARIO SETTINGS PROGRAM ARGS...
#   SETTINGS: comma-separated FIELD=VALUE for zv_setup_edit
set -euo pipefail
build=$1 scenario=$2 settings=$3
shift 3
root=$(mktemp -d /tmp/zve2e.XXXXXX)
log=$root.log
trap 'rm -rf "$root" "$log"' EXIT
fail() { echo "e2e: $*"; cat "$log"; exit 1; }
mkdir -p "$root/mnt/userdata"
IFS=, read -r -a fields <<< "$settings"
ZV_BOARD_ROOT=$root "$build/tests/e2e/zv_setup_edit" "${fields[@]}" || fail "cannot store the settings"
status=0
timeout 240 "$build/sim/boardsim" --root "$root" --headless --scenario "$scenario" --exit "$@" > "$log" 2>&1 || status=$?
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
# Once the engine records, the impact and the parking period left files.
if compgen -G "$root/.sim/card/NORMAL/*/*.avi" > /dev/null; then
  compgen -G "$root/.sim/card/EVENT/*/*.avi" > /dev/null || fail "no event file on the card"
  compgen -G "$root/.sim/card/PARK/*/*.avi" > /dev/null || fail "no parking file on the card"
fi
echo "e2e: $(basename "$scenario") passed"
