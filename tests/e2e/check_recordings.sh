#!/usr/bin/env bash
# Runs a scenario of the stand-alone recorder in the simulator on a fresh
# board root, then checks the recordings it left on the card: complete
# (no ".tmp" left), named, each with both cameras and the sound, and each
# decoding to its end.
# usage: check_recordings.sh BUILD_DIR SCENARIO [PROGRAM ARGS...]
set -euo pipefail
build=$1 scenario=$2
shift 2
root=$(mktemp -d /tmp/zve2e.XXXXXX)
trap 'rm -rf "$root" "$root.log"' EXIT
status=0
timeout 150 "$build/sim/boardsim" --root "$root" --headless --scenario "$scenario" --exit "$@" \
  > "$root.log" 2>&1 || status=$?
fail() { echo "e2e: $*"; tail -200 "$root.log"; exit 1; }
[ "$status" -eq 0 ] || fail "scenario $(basename "$scenario") failed (status $status)"
card="$root/.sim/card"
tmp=$(find "$card/NORMAL" -name '*.tmp' | head -1)
[ -z "$tmp" ] || fail "an unfinished recording is left: $tmp"
mapfile -t files < <(find "$card/NORMAL" -name '*_I2.avi' | sort)
[ "${#files[@]}" -ge 2 ] || fail "expected a recording of each run, found ${#files[@]}"
for f in "${files[@]}"; do
  name=$(basename "$f")
  [[ "$name" =~ ^[0-9]{8}_[0-9]{6}_I2\.avi$ ]] || fail "bad name $name"
  streams=$(ffprobe -v error -show_entries stream=codec_type,codec_name -of csv=p=0 "$f" | sort | tr '\n' ' ')
  [[ "$streams" == *"h264,video"*"h264,video"* || "$streams" == *"video,h264"*"video,h264"* ]] \
    || fail "$name: two camera tracks expected, has: $streams"
  [[ "$streams" == *"pcm_s16le"* ]] || fail "$name: no sound track: $streams"
  ffmpeg -v error -xerror -i "$f" -f null - 2> "$root.decode" || fail "$name does not decode: $(cat "$root.decode")"
  seconds=$(ffprobe -v error -select_streams v:0 -show_entries format=duration -of csv=p=0 "$f")
  echo "e2e: $name ${seconds}s: $streams"
done
# The recorder's log lines go to the log daemon's file on the card: a run
# cut by the reset leaves its file repaired at the next start.
grep -Eqs "(Closed|Repaired) /mnt/mmc/NORMAL" "$card/hvlog.txt" || fail "no recording was completed in the card's log"
echo "e2e: $(basename "$scenario") passed"
