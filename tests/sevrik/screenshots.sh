#!/usr/bin/env bash
# Screenshots of the main window, the progress dialog and the error box on a Wine virtual desktop
# (which draws window frames), saved as PNG files in the given folder.
#   screenshots.sh <output folder> <sevrik.exe> <nalbo.exe> <sevrik_showcase.exe> <winprobe.exe>
set -u
out=$1 sevrik=$2 nalbo=$3 showcase=$4 probe_exe=$5
wine=${SENTRAVO_WINE64:?}
e2e_user=sevrike2e
profile=$WINEPREFIX/drive_c/users/$e2e_user
desktop=sevrikshots
work=$(mktemp -d)
pids=()

fail() { echo "FAIL (screenshots): $*" >&2; exit 1; }
cleanup() {
  "$wine" "$probe_exe" set 'Global\KESTROVAN_TEST_SHOWCASE_STOP' >/dev/null 2>&1
  sleep 1
  "$wine" "$probe_exe" set 'Global\KESTROVAN_STANDIN_NALBO_STOP' >/dev/null 2>&1
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$out" "$profile/AppData/Local" "$profile/Documents"
rm -f "$out"/*.png
"$wine" "$nalbo" >"$work/nalbo.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q ready "$work/nalbo.out" 2>/dev/null && break; sleep 0.1; done

USER=$e2e_user "$wine" explorer "/desktop=$desktop,1000x420" "$sevrik" &
pids+=($!)
rects=$work/rects.txt
USER=$e2e_user LANG=ja_JP.UTF-8 "$wine" explorer "/desktop=$desktop,1000x420" "$showcase" "Z:$rects" &
pids+=($!)
for _ in $(seq 600); do [ -s "$rects" ] && grep -q error_box "$rects" && break; sleep 0.1; done
grep -q error_box "$rects" 2>/dev/null || fail "the windows did not appear"

# Other tests open and close windows on the same display: a window that goes while xdotool looks
# at it ends that search, so look again.
window=''
for _ in $(seq 50); do
  window=$(xdotool search --name "^$desktop" 2>/dev/null | head -1)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "no virtual desktop window"
import -display "$DISPLAY" -window "$window" "$out/desktop.png" || fail "screen capture failed"
while read -r name x y w h; do
  convert "$out/desktop.png" -crop "${w}x${h}+${x}+${y}" +repage "$out/$name.png" || fail "crop of $name"
done <"$rects"
for name in main_window progress_dialog error_box; do
  [ -s "$out/$name.png" ] || fail "$name.png missing"
done
echo "saved: $(cd "$out" && ls ./*.png | tr '\n' ' ')"
