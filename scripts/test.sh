#!/usr/bin/env bash
# Prepares the machine, builds all three builds and runs every test: the x86_64 Windows tests
# under Wine, the portable tests natively under the sanitizers. Exit status: 0 when all passed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/norand.sh" "$@"
bash "$root/scripts/prepare-deps.sh" >/dev/null
bash "$root/scripts/build.sh" win64 win32 native
broot=${SENTRAVO_BUILD_DIR:-$root/build}
jobs=$(( $(nproc) * 2 ))
status=0
echo "== native tests (AddressSanitizer, UndefinedBehaviorSanitizer)"
ctest --test-dir "$broot/native" -j"$jobs" --output-on-failure --timeout 600 || status=1
echo "== x86_64 Windows tests under Wine"
ctest --test-dir "$broot/win64" -j"$jobs" --output-on-failure --timeout 900 || status=1
exit $status
