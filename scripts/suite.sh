#!/usr/bin/env bash
# Installs and starts the built suite under Wine as an installation would, or stops it:
#   suite.sh start | stop | status
# start: stops an earlier run of the same run folder first, then (in a Wine prefix of the run
#   folder) copies the programs into C:\Program Files\Sentravo, installs and starts both services
#   through the service control manager (the relay service starts the background instance, the
#   launcher service the session agent, which runs the nalbo and quenstor stand-ins), registers
#   Zelmor, associates ".wlk" and ".xnk" with the Dispatcher, starts the filter side's stand-in,
#   plays the user's logon (nalbo "/regpath" announces the user's data folder to the relay) and
#   starts the user instance on the display.
# stop: closes the user instance, stops and removes the services, ends the stand-ins, ends the
#   prefix's wineserver and every process of the prefix, and the Xvfb server that start started.
#
# Environment: SENTRAVO_BUILD_DIR (the build root; the programs come from its win64 build, or from
# SENTRAVO_WIN64_DIR),
# SENTRAVO_RUN_DIR (default <build root>/run), SENTRAVO_USER (the Windows account of the user
# instance, default "sentravo"), DISPLAY (used when an X server answers there; otherwise a private
# Xvfb server on SENTRAVO_RUN_DISPLAY, default :199).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/norand.sh" "$@"
broot=${SENTRAVO_BUILD_DIR:-$root/build}
bin=${SENTRAVO_WIN64_DIR:-$broot/win64}
run=${SENTRAVO_RUN_DIR:-$broot/run}
state=$run/suite.state
logs=$run/logs
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
export WINEPREFIX=$run/wineprefix WINEDEBUG=-all
# The suite's own texts are Japanese (code page 932): its programs run, and the prefix is made,
# as on a Japanese desktop.
export LANG=ja_JP.UTF-8
unset LC_ALL LC_CTYPE LC_MESSAGES
install_win='C:\Program Files\Sentravo'
install=$WINEPREFIX/drive_c/Program\ Files/Sentravo
services=(Brosk Dralven) # stopped in this order: the agent first, then the relay

say() { echo "$@"; }
fail() { echo "suite: $*" >&2; exit 1; }

# The Windows-side tools run from the build tree.
tool() { # file name
  local found
  found=$(find "$bin" -name "$1" -not -path '*/wineprefix/*' -not -path '*/run/*' -print -quit 2>/dev/null)
  [ -n "$found" ] || fail "$1 is not built in $bin"
  echo "$found"
}

probe() { "$wine" "$probe_exe" --process sevrik.exe "$@" 2>/dev/null | tr -d '\r'; return "${PIPESTATUS[0]}"; }

# The Wine processes of this prefix (the server, Wine's own programs and ours), by their
# executable and the prefix in their environment.
prefix_pids() {
  local pid exe
  for pid in $(ls /proc | grep -E '^[0-9]+$'); do
    exe=$(readlink "/proc/$pid/exe" 2>/dev/null) || continue
    case $exe in /usr/lib/wine/*) ;; *) continue ;; esac
    tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "$pid"
  done
}

# The prefix's processes of one Windows program: those that map its file (the command line may
# not name it).
program_pids() { # file name
  local pid
  for pid in $(prefix_pids); do
    grep -qi "/$1\$" "/proc/$pid/maps" 2>/dev/null && echo "$pid"
  done
}

# The background instance's window is hidden (the relay starts it so): its events tell that it runs.
background_up() { [ "$(probe event 'Global\KESTROVAN_EVENT_OPTION_UPDATE')" != missing ]; }

# The state of a program's service (Dralven, Brosk): see winprobe service.
service_state() { # program
  local name
  case $1 in Dralven) name=RivEde ;; Brosk) name='Ravlo service' ;; *) return 1 ;; esac
  "$wine" "$probe_exe" service "$name" 2>/dev/null | tr -d '\r'
}

# Waits up to 30 s until a program's service is in one of the states given.
service_settles() { # program state...
  local program=$1 i
  shift
  for i in $(seq 150); do
    case " $* " in *" $(service_state "$program") "*) return 0 ;; esac
    sleep 0.2
  done
  return 1
}

# Removes a program's service and waits until the manager no longer lists it: a removed service
# stays, marked for deletion, until its process has gone.
remove_service() { # program
  "$wine" "$install_win\\$1.exe" remove silent </dev/null >>"$logs/services.log" 2>&1
  service_settles "$1" missing
}

wait_gone() { # pid seconds
  local i
  for i in $(seq $(($2 * 10))); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  return 1
}

stop() {
  [ -f "$state" ] || [ -n "$(prefix_pids)" ] || { say "suite: nothing runs for ${run}"; return 0; }
  local display='' xvfb_ours=0
  [ -f "$state" ] && . "$state"
  say "== stopping the suite (prefix $WINEPREFIX)"
  if [ -n "$(prefix_pids)" ]; then
    export DISPLAY=${display:-:0}
    probe_exe=$(tool winprobe.exe)
    # The user instance closes as its user would close it: its shutdown routine runs.
    if [ "$(probe count Sentravo)" != 0 ]; then
      probe post Sentravo 0x10 >/dev/null
      for _ in $(seq 150); do [ "$(probe count Sentravo)" = 0 ] && break; sleep 0.1; done
    fi
    # The services stop through the service control manager; the relay's stop tells the background
    # instance to close itself (about three seconds).
    local s
    for s in "${services[@]}"; do
      [ -f "$install/$s.exe" ] || continue
      "$wine" "$install_win\\$s.exe" stop </dev/null >>"$logs/services.log" 2>&1
    done
    for _ in $(seq 100); do [ -z "$(program_pids sevrik.exe)" ] && break; sleep 0.1; done
    [ -z "$(program_pids sevrik.exe)" ] || say "  sevrik did not close by itself; it ends with the prefix"
    for s in "${services[@]}"; do
      [ -f "$install/$s.exe" ] || continue
      service_settles "$s" stopped missing || say "  the service of $s did not stop"
      # One left when the prefix ends is still registered at the next start.
      remove_service "$s" || say "  the service of $s is still registered"
    done
    [ -p "$run/filter.in" ] && { echo quit >"$run/filter.in"; } 2>/dev/null
  fi
  "$wineserver" -k </dev/null >/dev/null 2>&1
  timeout 30 "$wineserver" -w </dev/null >/dev/null 2>&1
  local pid left=''
  for pid in $(prefix_pids); do
    kill "$pid" 2>/dev/null
    wait_gone "$pid" 5 || kill -9 "$pid" 2>/dev/null
    left="$left $pid"
  done
  [ -z "$left" ] || say "  ended left-over processes:$left"
  if [ "$xvfb_ours" = 1 ] && [ -f "$WINEPREFIX.xvfb.pid" ]; then
    kill "$(cat "$WINEPREFIX.xvfb.pid")" 2>/dev/null
  fi
  rm -f "$WINEPREFIX.xvfb.pid" "$state" "$run/filter.in"
  [ -z "$(prefix_pids)" ] || fail "Wine processes of the prefix are still there: $(prefix_pids | tr '\n' ' ')"
  say "  stopped: no Wine process of the prefix is left"
}

status() {
  [ -f "$state" ] || { say "suite: not running (${run})"; return 1; }
  . "$state"
  export DISPLAY=$display
  probe_exe=$(tool winprobe.exe)
  say "display $display; user instance windows: $(probe count Sentravo)"
  local program
  for program in sevrik.exe Dralven.exe Brosk.exe Ravlo.exe filter_standin.exe; do
    say "$program: $(program_pids "$program" | wc -l)"
  done
  say "Wine processes of the prefix: $(prefix_pids | wc -l)"
}

start() {
  stop || exit 1
  mkdir -p "$run" "$logs"
  rm -f "$logs"/*.log
  local user=${SENTRAVO_USER:-sentravo}
  local xvfb_ours=0 display
  if [ -n "${DISPLAY:-}" ] && xdpyinfo -display "$DISPLAY" >/dev/null 2>&1; then
    display=$DISPLAY
  else
    display=${SENTRAVO_RUN_DISPLAY:-:199}
    xdpyinfo -display "$display" >/dev/null 2>&1 || xvfb_ours=1
  fi
  export DISPLAY=$display
  printf 'display=%q\nxvfb_ours=%q\nuser=%q\n' "$display" "$xvfb_ours" "$user" >"$state"

  local sevrik decrypt zelmor dralven brosk ravlo dispatcher nalbo quenstor filter session_probe
  sevrik=$(tool sevrik.exe) decrypt=$(tool decrypt.exe) zelmor=$(tool Zelmor.dll) dralven=$(tool Dralven.exe)
  brosk=$(tool Brosk.exe) ravlo=$(tool Ravlo.exe) dispatcher=$(tool Dispatcher.exe) nalbo=$(tool nalbo.exe)
  quenstor=$(tool quenstor.exe) filter=$(tool filter_standin.exe) probe_exe=$(tool winprobe.exe)
  session_probe=$(tool sevrik_session_probe.exe)

  say "== starting the suite under Wine (prefix $WINEPREFIX, display $display)"
  # Services take the environment of the process that boots the prefix: booted as SYSTEM, the
  # relay service starts sevrik's background instance in its run mode.
  USER=SYSTEM bash "$root/scripts/wine-fixture.sh" up "$WINEPREFIX" "$display" >>"$logs/wine.log" 2>&1 ||
    fail "Wine did not start (see $logs/wine.log)"
  local account
  for account in SYSTEM "$user"; do
    mkdir -p "$WINEPREFIX/drive_c/users/$account/"{AppData/Local,AppData/Roaming,Documents,Desktop}
  done

  # The installation: the seven deliverables and the companions the session agent runs.
  rm -rf "$install"
  mkdir -p "$install"
  cp "$sevrik" "$decrypt" "$zelmor" "$dralven" "$brosk" "$ravlo" "$dispatcher" "$nalbo" "$quenstor" "$install/" ||
    fail "cannot copy the programs"
  # What nalbo does when the agent runs it: "/regpathlocal" prepares nothing here (the filter
  # side's stand-in holds the channel); "/regpath", the user's logon, announces the user's data
  # folder and id to the relay service (never reached here: Wine lists no logon session).
  printf '/regpathlocal\t0\n/regpath\tannounce\n' >"$install/nalbo.script"

  # The filter side: the policy channel, the access log, and the companion's port that the session
  # agent watches. It reads commands from a FIFO of the run
  # folder (see the stand-in); opened for reading and writing it never sees the end of its input.
  rm -f "$run/filter.in"
  mkfifo "$run/filter.in"
  setsid "$wine" "$filter" --log --port --system 38 '\Device\HarddiskVolume1\windows' <>"$run/filter.in" \
    >"$logs/filter.log" 2>&1 &
  for _ in $(seq 300); do grep -q ready "$logs/filter.log" 2>/dev/null && break; sleep 0.1; done
  grep -q ready "$logs/filter.log" || fail "the filter stand-in did not start (see $logs/filter.log)"

  # The services, as the installer registers them, started through the service control manager.
  # One still registered from a run whose prefix ended without the stop is removed first: an
  # install over it fails (the service exists).
  local s
  for s in Dralven Brosk; do
    [ "$(service_state "$s")" = missing ] && continue
    say "  removing the service of $s left by an earlier run"
    "$wine" "$install_win\\$s.exe" stop </dev/null >>"$logs/services.log" 2>&1
    service_settles "$s" stopped missing || fail "the service of $s left by an earlier run does not stop"
    remove_service "$s" || fail "the service of $s left by an earlier run is still registered"
  done
  for s in Dralven Brosk; do
    "$wine" "$install_win\\$s.exe" install silent </dev/null >>"$logs/services.log" 2>&1 ||
      fail "$s did not install (its service: $(service_state "$s"); see $logs/services.log)"
  done
  "$wine" regsvr32 /s "$install_win\\Zelmor.dll" </dev/null >>"$logs/services.log" 2>&1 ||
    fail "Zelmor did not register"
  local ext
  for ext in .wlk .xnk; do
    "$wine" reg add "HKLM\\Software\\Classes\\$ext" /ve /d Sentravo.Container /f >/dev/null 2>&1 ||
      fail "cannot associate $ext"
  done
  "$wine" reg add 'HKLM\Software\Classes\Sentravo.Container\shell\open\command' /ve \
    /d "\"$install_win\\Dispatcher.exe\" \"%1\"" /f >/dev/null 2>&1 || fail "cannot associate the Dispatcher"

  # The user's logon: nalbo's user run would announce the user's data folder and id to the relay,
  # which stores them for the background instance. Under Wine every process shares one token whose
  # account is the one that booted the prefix (SYSTEM here), so the relay refuses another user's
  # announcement: the values are stored as the relay would store them, the folder's announcer being
  # that one account (Wine gives it this SID) and recorded first.
  local store_win="C:\\users\\$user\\AppData\\Local\\ChromletStore"
  "$wine" reg add 'HKLM\SOFTWARE\Kestrovan\zQK_reg' /v announcer /d "S-1-5-21-0-0-0-1000|$store_win" /f /reg:32 \
    >/dev/null 2>&1 && "$wine" reg add 'HKLM\SOFTWARE\Kestrovan\zQK_reg' /ve /d "$store_win" /f /reg:32 >/dev/null 2>&1 &&
    "$wine" reg add 'HKLM\SOFTWARE\Kestrovan\zQK_id' /ve /d "$user" /f /reg:32 >/dev/null 2>&1 ||
    fail "cannot store the user's data folder"

  for s in Dralven Brosk; do
    "$wine" "$install_win\\$s.exe" start </dev/null >>"$logs/services.log" 2>&1 ||
      fail "$s did not start (see $logs/services.log)"
  done
  for _ in $(seq 300); do background_up && break; sleep 0.1; done
  background_up || fail "the relay service did not start the background instance"
  # The launcher starts the agent a second after it reports running; the agent's stop event tells
  # that it is there.
  for _ in $(seq 300); do [ "$(probe event 'Global\KESTROVAN_TESTDRIVER_EVENT')" != missing ] && break; sleep 0.1; done
  [ "$(probe event 'Global\KESTROVAN_TESTDRIVER_EVENT')" != missing ] || fail "the launcher service did not start Ravlo"

  USER=$user setsid "$wine" "$install_win\\sevrik.exe" </dev/null >"$logs/user.log" 2>&1 &
  probe window Sentravo 30000 >/dev/null || fail "the user instance did not start (see $logs/user.log)"
  # What the installer writes for Zelmor: where sevrik lives.
  USER=$user "$wine" "$session_probe" write Positions ApplicationPath "$install_win\\sevrik.exe" \
    </dev/null >>"$logs/services.log" 2>&1 || fail "cannot store the program path"

  say "  installed in $install_win (Linux: $install)"
  say "  services: RivEde (Dralven, relay), Ravlo service (Brosk, launcher); Zelmor registered;"
  say "            .wlk and .xnk open with the Dispatcher"
  say "  running:  sevrik background instance (started by the relay service, runs as SYSTEM),"
  say "            Ravlo with the quenstor and nalbo stand-ins (started by the launcher service),"
  say "            the filter side's stand-in, sevrik's user instance (account $user)"
  say "  processes: $(for p in sevrik.exe Dralven.exe Brosk.exe Ravlo.exe filter_standin.exe; do
                        printf '%s %s  ' "$p" "$(program_pids "$p" | wc -l)"; done)"
  say "  display:  $display$( [ "$xvfb_ours" = 1 ] && echo " (a private Xvfb server; look at it with:
            import -display $display -window root shot.png   or   x11vnc -display $display)")"
  say "  logs:     $logs"
  say "  stop:     bash scripts/run.sh stop"
}

case "${1:-}" in
start) start ;;
stop) stop ;;
status) status ;;
*) echo "usage: $0 start|stop|status" >&2; exit 2 ;;
esac
