#!/usr/bin/env bash
# Makes the recorder's sound files: raw signed 16-bit little-endian mono at
# 22050 Hz, the rate the recorder opens its player with.
#   event.pcm, beep.pcm, coin.pcm   chimes, synthesised with sox
#   <lang>/NN.pcm (ko/2-NN.pcm)     prompts 01..20 spoken by espeak-ng
# usage: make_sounds.sh OUT_DIR   (prompt texts: prompts/<lang>.txt beside it)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
raw=(-r 22050 -c 1 -b 16 -e signed-integer -L -t raw)
mkdir -p "$out"

# Chimes. The event chime is three short high tones, the volume beep one
# click-free tone, the lane warning ("coin") a rising pair.
sox -n "${raw[@]}" "$out/event.pcm" synth 0.14 sine 1046 fade 0.005 0.14 0.02 pad 0 0.07 repeat 2 vol 0.7
sox -n "${raw[@]}" "$out/beep.pcm" synth 0.12 sine 1760 fade 0.005 0.12 0.02 vol 0.6
sox -n "${raw[@]}" "$tmp/c1.raw" synth 0.09 square 988 fade 0 0.09 0.01 vol 0.3
sox -n "${raw[@]}" "$tmp/c2.raw" synth 0.35 square 1319 fade 0 0.35 0.3 vol 0.3
cat "$tmp/c1.raw" "$tmp/c2.raw" > "$out/coin.pcm"

# Prompts: folder, file prefix and espeak-ng voice of each language.
speak() {
  local lang=$1 prefix=$2 voice=$3
  mkdir -p "$out/$lang"
  while read -r number text; do
    [ -n "$number" ] || continue
    printf '%s' "$text" > "$tmp/text"
    espeak-ng -v "$voice" -s 150 -w "$tmp/p.wav" -f "$tmp/text"
    sox "$tmp/p.wav" "${raw[@]}" "$out/$lang/$prefix$number.pcm" gain -n -3 rate 22050
  done < "$here/prompts/$lang.txt"
}
speak ko 2- ko
speak en "" en-us
speak ru "" ru
speak cn "" cmn
speak es "" es
speak jp "" ja
