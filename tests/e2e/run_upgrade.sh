#!/usr/bin/env bash
# The upgrade from the card on a fresh simulated board: the signed sample
# package is put on the card before the board starts; afterwards its file is
# installed, the package is gone from the card, and the prompts of the
# upgrade's start and end were played.
# usage: run_upgrade.sh BUILD_DIR SCENARIO
set -euo pipefail
build=$1 scenario=$2
root=$(mktemp -d /tmp/zve2e.XXXXXX)
trap 'rm -rf "$root" "$root.log"' EXIT
fail() { echo "e2e: $*"; cat "$root.log"; exit 1; }
mkdir -p "$root/.sim/card"
cp "$build/upgrade/QMP7100K_9999.bin" "$root/.sim/card/"
status=0
timeout 150 "$build/sim/boardsim" --root "$root" --headless --scenario "$scenario" --exit \
  /usr/bin/zvdvr -cfg /usr/dvr_fhdvga2ch_lcd_standalone.cfg > "$root.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "scenario failed (status $status)"
[ -f "$root/etc/zvdvr/upgrade-sample.txt" ] || fail "the package's file was not installed"
[ ! -e "$root/.sim/card/QMP7100K_9999.bin" ] || fail "the installed package is still on the card"
grep -q "pcmfile : /usr/pcm/.*16.pcm" "$root.log" || fail "no upgrade-start prompt"
grep -q "pcmfile : /usr/pcm/.*17.pcm" "$root.log" || fail "no upgrade-complete prompt"
echo "e2e: $(basename "$scenario") passed"
