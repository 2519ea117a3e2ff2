#!/usr/bin/env bash
# Runs one scenario of the whole camera in the simulator on a fresh board
# root, then checks what it left on the card.
# usage: run_scenario.sh BUILD_DIR SCENARIO [PROGRAM ARGS...]
set -euo pipefail
build=$1 scenario=$2
shift 2
root=$(mktemp -d /tmp/zve2e.XXXXXX)
trap 'rm -rf "$root"' EXIT
status=0
timeout 120 "$build/sim/boardsim" --root "$root" --headless --scenario "$scenario" --exit "$@" \
  > "$root.log" 2>&1 || status=$?
fail() { echo "e2e: $*"; cat "$root.log"; rm -f "$root.log"; exit 1; }
[ "$status" -eq 0 ] || fail "scenario $(basename "$scenario") failed (status $status)"
# The recorder's storage manager laid out the card.
for kind in NORMAL EVENT PARK; do
  [ -d "$root/.sim/card/$kind" ] || fail "the card has no $kind folder"
done
# Every run of the recorder ended in order when the board stopped.
grep -q "received Terminate signal" "$root.log" || fail "the recorder did not shut down in order"
# Lines the scenario expects in files on the card ("FILE<tab>TEXT"), in
# order, when a SCENARIO.card file lists them.
if [ -f "$scenario.card" ]; then
  while IFS=$'\t' read -r file text; do
    [ -n "$file" ] || continue
    grep -qF -- "$text" "$root/.sim/card/$file" || fail "the card's $file lacks \"$text\""
  done < "$scenario.card"
fi
rm -f "$root.log"
echo "e2e: $(basename "$scenario") passed"
