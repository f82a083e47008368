#!/usr/bin/env bash
# Runs the file coder benchmark: the x86_64 Windows program under Wine. Arguments go to the
# program, e.g. --size 64, --files 200 or --repeat 5 (see tests/bench/coder_bench_main_win.cpp).
# Needs about three times --size of free space in the temporary folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
broot=${SENTRAVO_BUILD_DIR:-$root/build}

[ -f "$broot/win64/build.ninja" ] || bash "$root/scripts/build.sh" win64
cmake --build "$broot/win64" --target coder_bench >/dev/null

echo "== x86_64 Windows program under Wine"
WINEPREFIX="$broot/win64/wineprefix" WINEDEBUG=-all /usr/lib/wine/wine64 \
  "$broot/win64/tests/bench/coder_bench.exe" "$@"
