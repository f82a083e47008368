#!/usr/bin/env bash
# Runs the AES stream benchmark twice: the x86_64 Windows program under Wine, and the same
# program built natively without sanitizers. Arguments go to the program, e.g. --size 64 or
# --repeat 5 (see tests/bench/aes_stream_bench.cpp). Needs about three times --size of free space
# in the temporary folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deps=${SENTRAVO_CACHE:-/var/cache/sentravo-deps}
broot=${SENTRAVO_BUILD_DIR:-$root/build}

[ -f "$broot/win64/build.ninja" ] || bash "$root/scripts/build.sh" win64
cmake --build "$broot/win64" --target aes_stream_bench >/dev/null
native=$broot/native-bench
if [ ! -f "$native/build.ninja" ]; then
  cmake -S "$root" -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSENTRAVO_TESTS=OFF \
        -DSENTRAVO_DEPS_DIR="$deps" >/dev/null
fi
cmake --build "$native" --target aes_stream_bench >/dev/null

echo "== native (Linux)"
"$native/tests/bench/aes_stream_bench" "$@"
echo "== x86_64 Windows program under Wine"
WINEPREFIX="$broot/win64/wineprefix" WINEDEBUG=-all /usr/lib/wine/wine64 \
  "$broot/win64/tests/bench/aes_stream_bench.exe" "$@"
