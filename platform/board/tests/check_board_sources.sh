#!/usr/bin/env bash
# Product code must build for the board: no file of it (tests, fuzz targets
# and test doubles aside) includes a header of the simulator or of the
# simulated backend. The board build links without the simulator; this
# check names the offending line before anyone cross-builds.
set -euo pipefail
top=${1:?usage: check_board_sources.sh <source-dir>}
cd "$top"
headers=$(find sim platform/board/sim -name '*.h' -printf '%f\n' | sort -u)
pattern=$(printf '%s\n' $headers | sed 's/\./\\./g' | paste -sd'|' -)
found=$(grep -rnE "#include [\"<]([^\">]*/)?($pattern)[\">]" \
    common platform/engine platform/ipc platform/setup platform/nanox platform/trace \
    platform/board/linux platform/board/*.h platform/board/*.cpp \
    recorder toolkit player outside $( [ -d ui ] && echo ui ) \
    --include='*.h' --include='*.cpp' --include='*.c' \
  | grep -vE '/(tests|fuzz|standins)/' || true)
if [ -n "$found" ]; then
  echo "product code includes simulator headers:"
  echo "$found"
  exit 1
fi
echo "product code includes no simulator header ($(printf '%s\n' $headers | wc -l) headers checked)"
