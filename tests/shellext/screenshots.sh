#!/usr/bin/env bash
# Screenshots of the extension's submenu (drawn by the Explorer stand-in) and of its progress
# window, on a Wine virtual desktop, saved as PNG files in the given folder.
#   screenshots.sh <output folder> <Zelmor.dll> <explorer_standin.exe> <winprobe.exe>
set -u
out=$1 dll=$2 standin=$3 probe=$4
wine=${SENTRAVO_WINE64:?}
user=zelmorshots
desktop=zelmorshots
# The progress window gets a desktop of its own: the first one may still be closing.
progress_desktop=zelmorprogress
work=$(mktemp -d)
files=$WINEPREFIX/drive_c/zelmor_shots
dllwin="Z:${dll//\//\\}"
pids=()

fail() { echo "FAIL (screenshots): $*" >&2; exit 1; }
cleanup() {
  "$wine" "$probe" set 'Global\KESTROVAN_TEST_EXPLORER_STOP' >/dev/null 2>&1
  for pid in "${pids[@]}"; do
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  "$wine" regsvr32 /s /u "$dllwin" >/dev/null 2>&1
  rm -rf "$work" "$files"
}
trap cleanup EXIT

desktop_window() { # name
  local window=''
  for _ in $(seq 50); do
    window=$(xdotool search --name "^$1" 2>/dev/null | head -1)
    [ -n "$window" ] && break
    sleep 0.1
  done
  echo "$window"
}

mkdir -p "$out" "$files" "$WINEPREFIX/drive_c/users/$user/AppData/Local"
rm -f "$out"/*.png
echo data >"$files/Holiday.txt"
"$wine" regsvr32 /s "$dllwin" || fail "registration failed"

# The submenu, opened from the stand-in's right-click menu.
USER=$user "$wine" explorer "/desktop=$desktop,640x360" "$standin" show 'C:\zelmor_shots\Holiday.txt' \
  >"$work/show.out" 2>&1 &
pids+=($!)
for _ in $(seq 300); do grep -q ready "$work/show.out" 2>/dev/null && break; sleep 0.1; done
grep -q ready "$work/show.out" || fail "the submenu did not open: $(cat "$work/show.out")"
window=$(desktop_window "$desktop")
[ -n "$window" ] || fail "no virtual desktop window"
import -display "$DISPLAY" -window "$window" "$out/submenu.png" || fail "screen capture failed"
"$wine" "$probe" set 'Global\KESTROVAN_TEST_EXPLORER_STOP' >/dev/null

# The progress window of an Encrypt command; nothing takes the row, so it stays.
USER=$user "$wine" explorer "/desktop=$progress_desktop,640x360" "$standin" invoke 0 'C:\zelmor_shots\Holiday.txt' \
  >"$work/invoke.out" 2>&1 &
pids+=($!)
# winprobe sees only its own desktop's windows: the stand-in tells when the window shows.
for _ in $(seq 300); do grep -q progress "$work/invoke.out" 2>/dev/null && break; sleep 0.1; done
grep -q progress "$work/invoke.out" || fail "no progress window: $(cat "$work/invoke.out")"
window=$(desktop_window "$progress_desktop")
import -display "$DISPLAY" -window "$window" "$out/progress.png" || fail "screen capture failed"
"$wine" "$probe" set 'Global\KESTROVAN_TEST_EXPLORER_STOP' >/dev/null
for name in submenu progress; do
  [ -s "$out/$name.png" ] || fail "$name.png missing"
done
echo "saved: $(cd "$out" && ls ./*.png | tr '\n' ' ')"
