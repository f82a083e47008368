#!/usr/bin/env bash
# Starts or stops the Wine environment of one build tree's test run:
#   wine-fixture.sh up <wineprefix> <:display> [<winprobe.exe>]
#   wine-fixture.sh down <wineprefix> <:display>
# "up" starts an Xvfb server on the display (if none answers there), then one persistent
# wineserver, Wine's services and, given winprobe, a holder of the default desktop, detached from
# the caller's pipes (services and the desktop's process inherit the standard streams of the
# process that starts them; a pipe they hold never closes).
# "down" stops that prefix's wineserver and the Xvfb server that "up" started.
set -u
action=$1 prefix=$2 display=$3
export WINEPREFIX=$prefix WINEDEBUG=-all DISPLAY=$display
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
pidfile="$prefix.xvfb.pid"

display_up() { xdpyinfo -display "$display" >/dev/null 2>&1; }

case "$action" in
up)
  if ! display_up; then
    setsid Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
    echo $! > "$pidfile"
    for _ in $(seq 100); do display_up && break; sleep 0.1; done
    display_up || { echo "Xvfb did not start on $display" >&2; exit 1; }
  fi
  # A server left by test discovery (which runs before the fixture) ends by itself: wait for it.
  # One that is still there after the wait is persistent already (an earlier "up"): keep it.
  if timeout 30 "$WINESERVER" -w </dev/null >/dev/null 2>&1; then
    setsid "$WINESERVER" -p </dev/null >/dev/null 2>&1
  fi
  # The first process of a server runs wineboot itself (creating the prefix when needed) and
  # waits for it. Running "wineboot --init" on top would start a second services.exe, and two
  # service control managers answer clients in turn: a service one creates the other never knows.
  "$WINE" cmd /c exit </dev/null >/dev/null 2>&1 || { echo "wine did not start" >&2; exit 1; }
  # The desktop's process ends a second after its last user and the next window starts another,
  # with the standard error of whichever test needed it: one holder keeps it for the whole run.
  if [ -n "${4:-}" ]; then
    held="$prefix.desktop-held"
    rm -f "$held"
    setsid "$WINE" "$4" hold-desktop </dev/null >"$held" 2>/dev/null &
    for _ in $(seq 300); do grep -q holding "$held" 2>/dev/null && break; sleep 0.1; done
    grep -q holding "$held" || { echo "the desktop holder did not start" >&2; exit 1; }
  fi
  ;;
down)
  "$WINESERVER" -k </dev/null >/dev/null 2>&1
  "$WINESERVER" -w </dev/null >/dev/null 2>&1
  if [ -f "$pidfile" ]; then
    kill "$(cat "$pidfile")" 2>/dev/null
    rm -f "$pidfile"
  fi
  ;;
*) echo "usage: $0 up|down <wineprefix> <:display>" >&2; exit 2 ;;
esac
exit 0
