#!/usr/bin/env bash
# Prepares the machine, builds the x86_64 and i686 Windows deliverables and lists them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
broot=${SENTRAVO_BUILD_DIR:-$root/build}
bash "$root/scripts/prepare-deps.sh" >/dev/null
bash "$root/scripts/build.sh" win64 win32
deliverables=(sevrik.exe decrypt.exe Zelmor.dll Dralven.exe Brosk.exe Ravlo.exe Dispatcher.exe)
for b in win64 win32; do
  echo "== $b deliverables"
  found=0
  for d in "${deliverables[@]}"; do
    f=$(find "$broot/$b" -name "$d" -not -path '*/wineprefix/*' -print -quit)
    if [ -n "$f" ]; then echo "  built: ${f#"$root"/}"; found=1; fi
  done
  [ $found = 1 ] || echo "  (no deliverable is built yet)"
done
