#!/usr/bin/env bash
# Prepares the machine, builds the Windows deliverables (x86_64 and i686), lists them, then runs
# the suite under Wine: the nalbo stand-in (nalbo is outside the suite) and the user instance of
# sevrik with its window. (The background instance is the relay service's to start.)
#
# With a reachable X display in DISPLAY the suite stays up until you close the main window.
# Without one it runs on a private Xvfb display, saves a screenshot of the main window to
# build/run/sevrik.png and stops.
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

sevrik=$(find "$broot/win64" -name sevrik.exe -not -path '*/wineprefix/*' -print -quit)
nalbo=$(find "$broot/win64/tests" -name nalbo.exe -print -quit)
probe_exe=$(find "$broot/win64/tests" -name winprobe.exe -print -quit)
[ -n "$sevrik" ] && [ -n "$nalbo" ] && [ -n "$probe_exe" ] || { echo "sevrik or its stand-ins were not built" >&2; exit 1; }

run=$broot/run
mkdir -p "$run"
export WINEPREFIX=$run/wineprefix WINEDEBUG=-all
wine=/usr/lib/wine/wine64
interactive=1
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo -display "$DISPLAY" >/dev/null 2>&1; then
  interactive=0
  export DISPLAY=:199
fi
bash "$root/scripts/wine-fixture.sh" up "$WINEPREFIX" "$DISPLAY"
probe() { "$wine" "$probe_exe" --process sevrik.exe "$@" | tr -d '\r'; }
user_pid=''
stop() {
  [ -n "$user_pid" ] && kill "$user_pid" 2>/dev/null
  probe set 'Global\KESTROVAN_STANDIN_NALBO_STOP' >/dev/null 2>&1 || true
  bash "$root/scripts/wine-fixture.sh" down "$WINEPREFIX" "$DISPLAY"
}
trap stop EXIT

echo "== starting the suite under Wine (prefix ${WINEPREFIX#"$root"/}, display $DISPLAY)"
"$wine" "$nalbo" >"$run/nalbo.log" 2>&1 &
for _ in $(seq 100); do grep -q ready "$run/nalbo.log" 2>/dev/null && break; sleep 0.1; done

if [ $interactive = 1 ]; then
  "$wine" "$sevrik" >"$run/user.log" 2>&1 &
  user_pid=$!
  probe window Sentravo 30000 >/dev/null || { echo "the main window did not appear" >&2; exit 1; }
  echo "  user instance: main window is up; close it to stop the suite"
  wait "$user_pid" || true
  user_pid=''
  exit 0
fi

# The private display has no window manager: a Wine virtual desktop draws the window frames. Its
# windows are out of the probe's reach from outside, so the instance marker tells that sevrik is up.
"$wine" explorer /desktop=sentravo,800x400 "$sevrik" >"$run/user.log" 2>&1 &
user_pid=$!
for _ in $(seq 300); do [ "$(probe event KESTROVAN_APP_INSTANCE_MARKER)" = set ] && break; sleep 0.1; done
[ "$(probe event KESTROVAN_APP_INSTANCE_MARKER)" = set ] || { echo "sevrik did not start" >&2; exit 1; }
sleep 2
import -display "$DISPLAY" -window root -crop 800x400+0+0 +repage "$run/sevrik.png"
echo "  user instance is up; no display: screenshot saved to ${run#"$root"/}/sevrik.png"
