#!/usr/bin/env bash
# Prepares the machine, builds the Windows deliverables (x86_64 and i686), lists them, then
# installs and starts the suite under Wine as an installation would (scripts/suite.sh): both
# services through the service control manager, Zelmor registered, the Dispatcher associated
# with ".wlk" and ".xnk", the stand-ins for nalbo, quenstor and the filter side, the background
# instance under the relay service and the user instance on the display.
#   run.sh          build, then start (an earlier run is stopped and replaced)
#   run.sh stop     stop the suite: no Wine process of its prefix is left
#   run.sh status   what runs
# With a reachable X display in DISPLAY the user instance shows there; without one it runs on a
# private Xvfb display (:199, or SENTRAVO_RUN_DISPLAY) and a screenshot goes to build/run/sevrik.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
broot=${SENTRAVO_BUILD_DIR:-$root/build}
case "${1:-start}" in
stop|status) exec bash "$root/scripts/suite.sh" "$1" ;;
start) ;;
*) echo "usage: $0 [start|stop|status]" >&2; exit 2 ;;
esac

bash "$root/scripts/prepare-deps.sh" >/dev/null
# The deliverables and what the suite starts beside them, not the tests.
bash "$root/scripts/build.sh" win64 win32 -- sevrik decrypt Zelmor Dralven Brosk Ravlo Dispatcher \
  nalbo quenstor filter_standin watch_trigger winprobe sevrik_session_probe

deliverables=(sevrik.exe decrypt.exe Zelmor.dll Dralven.exe Brosk.exe Ravlo.exe Dispatcher.exe)
for b in win64 win32; do
  echo "== $b deliverables"
  for d in "${deliverables[@]}"; do
    [ "$b/$d" = win32/Zelmor.dll ] && { echo "  (Zelmor.dll is built for x86_64 only)"; continue; }
    f=$(find "$broot/$b" -name "$d" -not -path '*/wineprefix/*' -not -path '*/run/*' -print -quit)
    if [ -n "$f" ]; then echo "  built: ${f#"$root"/}"; else echo "  missing: $d"; fi
  done
done

bash "$root/scripts/suite.sh" start
. "$broot/run/suite.state"
if [ "$xvfb_ours" = 1 ]; then
  sleep 1
  import -display "$display" -window root -crop 900x500+0+0 +repage "$broot/run/sevrik.png" &&
    echo "  screenshot of the display: ${broot#"$root"/}/run/sevrik.png"
fi
