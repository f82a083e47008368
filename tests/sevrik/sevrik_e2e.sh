#!/usr/bin/env bash
# End-to-end runs of sevrik under Wine with the nalbo stand-in, and with the relay's stand-in
# wherever the background instance runs.
#   sevrik_e2e.sh <scenario> <sevrik.exe> <nalbo.exe> <winprobe.exe> <sevrik_session_probe.exe>
#                 [<Dispatcher.exe> [<relay_standin.exe>]]
# Scenarios: null_nalbo, nalbo_timeout, fresh_database, foreign_version, second_start, dispatcher,
# dispatcher_road, background, session, watched.
# The user instance runs as a user of its own, so its reg.db and documents are the test's alone.
set -u
scenario=$1 sevrik=$2 nalbo=$3 probe_exe=$4 session_probe=${5:-} dispatcher=${6:-} relay_standin=${7:-}
wine=${SENTRAVO_WINE64:?}
e2e_user=sevrike2e
profile=$WINEPREFIX/drive_c/users/$e2e_user
store=$profile/AppData/Local/ChromletStore
work=$(mktemp -d)
nalbo_pid='' sevrik_pid='' second_pid=''
zqk_reg_key='HKLM\SOFTWARE\Kestrovan\zQK_reg' zqk_reg_saved='' zqk_reg_changed=''

fail() { echo "FAIL ($scenario): $*" >&2; exit 1; }
. "$(dirname "$0")/../standins/relay_standin.sh"
# Windows of other programs (tests that run beside this one) do not count.
probe() { "$wine" "$probe_exe" --process sevrik.exe "$@" | tr -d '\r'; return "${PIPESTATUS[0]}"; }

cleanup() {
  [ -n "$nalbo_pid" ] && { probe set 'Global\KESTROVAN_STANDIN_NALBO_STOP' >/dev/null 2>&1; wait "$nalbo_pid" 2>/dev/null; }
  for pid in $sevrik_pid $second_pid; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  relay_standin_stop
  if [ -n "$zqk_reg_changed" ]; then
    if [ -n "$zqk_reg_saved" ]; then
      "$wine" reg add "$zqk_reg_key" /ve /d "$zqk_reg_saved" /f /reg:32 >/dev/null 2>&1
    else
      "$wine" reg delete "$zqk_reg_key" /f /reg:32 >/dev/null 2>&1
    fi
    "$wine" reg delete "$zqk_reg_key" /v announcer /f /reg:32 >/dev/null 2>&1
  fi
  # The other scenarios start from a usable reg.db (or none).
  [ "$scenario" = foreign_version ] && rm -f "$store/reg.db"
  [ "$scenario" = watched ] && rm -rf "$profile/watched"
  rm -rf "$work"
}
trap cleanup EXIT

start_nalbo() { # stand-in arguments
  "$wine" "$nalbo" "$@" >"$work/nalbo.out" 2>&1 &
  nalbo_pid=$!
  for _ in $(seq 300); do grep -q ready "$work/nalbo.out" 2>/dev/null && return 0; sleep 0.1; done
  fail "the nalbo stand-in did not start: $(cat "$work/nalbo.out")"
}

# The background instance closes itself once its status polls of the relay have failed eleven
# times in a row (about five seconds); as installed, the relay's pipe answers them for as long
# as the scenario needs it. Its process id goes to second_pid.
start_background() {
  [ -n "$relay_standin" ] || fail "no relay stand-in given"
  relay_standin_start "$wine" "$relay_standin" "$probe_exe" "$work"
  start_sevrik SYSTEM
  second_pid=$sevrik_pid
  sevrik_pid=''
  probe window Chromlet 20000 >/dev/null || fail "no background window"
}

start_sevrik() { # user, arguments
  local user=$1; shift
  USER=$user "$wine" "$sevrik" "$@" &
  sevrik_pid=$!
}

# Waits for a process to end; its exit status, or a failure after the time limit.
wait_exit() { # pid seconds
  local pid=$1 limit=$2
  for _ in $(seq $((limit * 10))); do
    if ! kill -0 "$pid" 2>/dev/null; then wait "$pid"; return $?; fi
    sleep 0.1
  done
  fail "process $pid still runs after ${limit}s"
}

# Waits up to five seconds until the main window is minimised (1) or not (0).
wait_iconic() { # 0 or 1
  for _ in $(seq 50); do
    placed=$(probe window Sentravo 1000) && [ "${placed%% *}" = "iconic=$1" ] && return 0
    sleep 0.1
  done
  return 1
}

expect_box() { # caption, expected text
  local text
  text=$(probe box "$1" 20000 ok) || fail "no message box '$1'"
  [ "$text" = "$2" ] || fail "box text: '$text', expected '$2'"
}

reg_db_query() { # SQL
  python3 - "$store/reg.db" "$1" <<'PY'
import sqlite3, sys
connection = sqlite3.connect(sys.argv[1])
for row in connection.execute(sys.argv[2]):
    print("|".join(str(v) for v in row))
PY
}

not_initialized=$'The system has not been initialized. \nPlease wait.\n'

store_win="C:\\users\\$e2e_user\\AppData\\Local\\ChromletStore"
# The background instance's own code, in a process of its own: the accessors as SYSTEM.
background_probe() { USER=SYSTEM "$wine" "$session_probe" "$@" | tr -d '\r'; return "${PIPESTATUS[0]}"; }
# The relay service would announce the user's data folder to the background instance; here the
# machine value is set by hand (and restored).
announce_store() {
  [ -n "$session_probe" ] || fail "no session probe given"
  zqk_reg_saved=$("$wine" reg query "$zqk_reg_key" /ve /reg:32 2>/dev/null | tr -d '\r' |
                  sed -n 's/.*REG_SZ[[:space:]]*//p')
  zqk_reg_changed=1
  # With the account the relay would record as announcing it (Wine's one account).
  "$wine" reg add "$zqk_reg_key" /v announcer /d "S-1-5-21-0-0-0-1000|$store_win" /f /reg:32 >/dev/null &&
    "$wine" reg add "$zqk_reg_key" /ve /d "$store_win" /f /reg:32 >/dev/null || fail "cannot set zQK_reg"
  mkdir -p "$store"
}
mkdir -p "$profile/AppData/Local" "$profile/Documents"

case $scenario in
null_nalbo)
  # Without nalbo's event: one error box, then the program ends without a window.
  start_sevrik "$e2e_user"
  expect_box Sentravo "${not_initialized}(NULL NALBO)"
  wait_exit "$sevrik_pid" 15 || fail "exit status $?"
  sevrik_pid=''
  [ "$(probe count Sentravo)" = 0 ] || fail "a main window appeared"
  [ "$(probe event KESTROVAN_APP_INSTANCE_MARKER)" = missing ] || fail "the instance marker was left"
  ;;

nalbo_timeout)
  # The event exists but is clear: the box comes back about a second after each dismissal until
  # the event is set; then the start goes on.
  start_nalbo --clear
  start_sevrik "$e2e_user"
  expect_box Sentravo "${not_initialized}(NALBO TIMEOUT)"
  dismissed=$(date +%s%N)
  expect_box Sentravo "${not_initialized}(NALBO TIMEOUT)"
  gap_ms=$(( ($(date +%s%N) - dismissed) / 1000000 ))
  [ "$gap_ms" -ge 900 ] || fail "the box came back after ${gap_ms} ms"
  [ "$(probe count Sentravo)" = 0 ] || fail "the window appeared before the event was set"
  probe set 'Global\KESTROVAN_SKIP_PATH_EVENT' || fail "cannot set the event"
  # The box shown at that moment is the last one.
  probe box Sentravo 5000 ok >/dev/null
  probe window Sentravo 20000 >/dev/null || fail "no main window after the event was set"
  probe post Sentravo 0x10 || fail "cannot close the window"
  wait_exit "$sevrik_pid" 15 || fail "exit status $?"
  sevrik_pid=''
  ;;

fresh_database)
  # An empty reg.db gets the schema before the window appears; Enter and Esc do nothing; a close
  # runs the shutdown routine, which stores the window position.
  start_nalbo
  rm -f "$store/reg.db"
  : >"$store/reg.db" 2>/dev/null || { mkdir -p "$store" && : >"$store/reg.db"; }
  rm -rf "$profile/Documents/Encrypted Files" "$profile/Documents/Decrypted Files" "$profile/Documents/Self Extractors"
  start_sevrik "$e2e_user"
  placed=$(probe window Sentravo 20000) || fail "no main window"
  [ "$(reg_db_query 'select version_no, comment from version')" = "0|development version" ] || fail "no version row"
  tables=$(reg_db_query "select name from sqlite_master where type='table' order by name" | tr '\n' ' ')
  [ "$tables" = "company entry guarded_folders log section software value version " ] || fail "tables: $tables"
  [ "$(reg_db_query 'select company_name, software_name from company join software using (company_id)')" = "Kestrovan|zQK" ] ||
    fail "company and software rows missing"
  for folder in "Encrypted Files" "Decrypted Files" "Self Extractors"; do
    [ -d "$profile/Documents/$folder" ] || fail "documents subfolder '$folder' missing"
  done
  [ "$(probe event KESTROVAN_APP_INSTANCE_MARKER)" = set ] || fail "no instance marker"
  [ "$placed" = "iconic=0 100 100 $(echo "$placed" | cut -d' ' -f4-)" ] || fail "window not at (100, 100): $placed"

  probe post Sentravo 0x100 0x0D && probe post Sentravo 0x100 0x1B || fail "cannot post the keys"
  sleep 1
  [ "$(probe count Sentravo)" = 1 ] || fail "Enter or Esc closed the window"
  [ -z "$(reg_db_query "select entry from entry where entry = 'initial'")" ] || fail "Enter or Esc ran the shutdown routine"

  probe post Sentravo 0x10 || fail "cannot close the window"
  wait_exit "$sevrik_pid" 15 || fail "exit status $?"
  sevrik_pid=''
  [ "$(reg_db_query "select value from value join entry using (entry_id) where entry = 'initial'")" = "100,100" ] ||
    fail "window position not stored"
  ;;

foreign_version)
  # Tables of another schema version: creating the schema meets them, and the start ends with the
  # box that names the database code and the failing step (the company table, step 3).
  start_nalbo
  mkdir -p "$store"
  rm -f "$store/reg.db"
  python3 - "$store/reg.db" <<'PY' || fail "cannot prepare reg.db"
import sqlite3, sys
connection = sqlite3.connect(sys.argv[1])
connection.executescript(
    "create table company( company_id text primary key, company_name text not null unique);"
    "create table version( version_no integer primary key, comment text);"
    "insert into version values(1, 'other version');")
connection.close()
PY
  start_sevrik "$e2e_user"
  expect_box Sentravo $'The system has failed to be initialized.\nPlease re-start Sentravo.(1, 3)'
  wait_exit "$sevrik_pid" 15 || fail "exit status $?"
  sevrik_pid=''
  [ "$(probe count Sentravo)" = 0 ] || fail "a main window appeared"
  [ "$(probe event KESTROVAN_APP_INSTANCE_MARKER)" = missing ] || fail "the instance marker was left"
  [ "$(reg_db_query 'select version_no from version')" = 1 ] || fail "the version row changed"
  [ -z "$(reg_db_query "select name from sqlite_master where name = 'software'")" ] || fail "a half schema was left"
  ;;

second_start)
  # A second start in the same session asks the first to come to the front (over the first's own
  # pipe) and ends at once.
  start_nalbo
  start_sevrik "$e2e_user"
  probe window Sentravo 20000 >/dev/null || fail "no main window"
  probe post Sentravo 0x112 0xF020 || fail "cannot minimise the window"
  wait_iconic 1 || fail "the window was not minimised"
  first_pid=$sevrik_pid
  start_sevrik "$e2e_user"
  second_pid=$sevrik_pid
  sevrik_pid=$first_pid
  wait_exit "$second_pid" 15 || fail "second start: exit status $?"
  second_pid=''
  wait_iconic 0 || fail "the first window did not come back"
  [ "$(probe count Sentravo)" = 1 ] || fail "a second window appeared"
  probe nobox Sentravo 500 || fail "the second start showed a box"
  probe post Sentravo 0x10 || fail "cannot close the window"
  wait_exit "$sevrik_pid" 15 || fail "exit status $?"
  sevrik_pid=''
  ;;

dispatcher)
  # Started with "Dispatcher" in its command line, the window starts minimised and then tells the
  # waiting Dispatcher that it is there; the test is case-sensitive.
  start_nalbo
  # Its lines go straight to the file: through a pipe they would wait in a buffer until it ends.
  "$wine" "$probe_exe" wait-event KESTROVAN_DISP_WAIT_APP 30000 >"$work/wait.out" &
  waiter=$!
  for _ in $(seq 200); do grep -q created "$work/wait.out" 2>/dev/null && break; sleep 0.1; done
  grep -q created "$work/wait.out" || fail "the waiting event was not made: $(cat "$work/wait.out")"
  start_sevrik "$e2e_user" open Dispatcher
  placed=$(probe window Sentravo 20000) || fail "no main window"
  [ "${placed%% *}" = iconic=1 ] || fail "not minimised: $placed"
  wait "$waiter" || fail "the waiting event was not set: $(cat "$work/wait.out")"
  probe post Sentravo 0x10 || fail "cannot close the window"
  wait_exit "$sevrik_pid" 15 || fail "exit status $?"
  start_sevrik "$e2e_user" open dispatcher
  placed=$(probe window Sentravo 20000) || fail "no main window"
  [ "${placed%% *}" = iconic=0 ] || fail "minimised by a lower-case argument: $placed"
  probe post Sentravo 0x10 || fail "cannot close the window"
  wait_exit "$sevrik_pid" 15 || fail "exit status $?"
  sevrik_pid=''
  ;;

dispatcher_road)
  # The Dispatcher beside sevrik, as installed. Without a user instance it starts sevrik and
  # sends once sevrik's window is ready; with one it sends at once. The files named are no
  # containers: each request ends in sevrik's error box (its caption is in the Japanese code
  # page, found by its real text). A Dispatcher that gives up (sevrik not ready within its ten
  # seconds, the instance's pipe not answering) sends nothing, so the box is what shows that
  # the request went out; the order of ready event and request is the Dispatcher's own test.
  [ -n "$dispatcher" ] || fail "no Dispatcher given"
  export LANG=ja_JP.UTF-8
  not_restored='復元できませんでした。The system could not open the encrypted file.'
  install=$work/install
  mkdir -p "$install"
  cp "$sevrik" "$install/sevrik.exe" && cp "$dispatcher" "$install/Dispatcher.exe" || fail "cannot install"
  start_nalbo
  USER=$e2e_user "$wine" "$install/Dispatcher.exe" 'C:\x\a.wlk' &
  dispatcher_pid=$!
  probe window Sentravo 20000 >/dev/null || fail "sevrik did not start"
  sevrik_pid=$(pgrep -f 'install/sevrik.exe' | head -1)
  wait_exit "$dispatcher_pid" 30 || fail "Dispatcher: exit status $?"
  box=$(probe box 'zQKメッセージ' 20000 ok) || fail "no error box for the first request"
  [ "$box" = "$not_restored C:\x\a.wlk" ] || fail "box: $box"
  USER=$e2e_user "$wine" "$install/Dispatcher.exe" 'C:\x y\b.wlk'
  # Wine quotes the argument with a space, as an association's "%1": sevrik takes the path
  # without the quotes.
  box=$(probe box 'zQKメッセージ' 20000 ok) || fail "no error box for the second request"
  [ "$box" = "$not_restored C:\x y\b.wlk" ] || fail "box: $box"
  [ "$(probe count Sentravo)" = 1 ] || fail "a second window appeared"
  probe post Sentravo 0x10 || fail "cannot close the window"
  for _ in $(seq 150); do [ "$(probe count Sentravo)" = 0 ] && break; sleep 0.1; done
  [ "$(probe count Sentravo)" = 0 ] || fail "sevrik did not close"
  sevrik_pid=''
  ;;

background)
  # Started as SYSTEM: the background instance creates its events and shows no box.
  start_nalbo
  start_background
  for event in EXPLORER_ENCODE_MENU EXPLORER_DECODE_MENU OPTION_UPDATE; do
    [ "$(probe event "Global\\KESTROVAN_EVENT_$event")" = clear ] || fail "event $event not created clear"
  done
  for event in DECODER_THREAD_WORKING ENCODER_THREAD_WORKING; do
    [ "$(probe event "Global\\KESTROVAN_$event")" = set ] || fail "event $event not created set"
  done
  # The idle encoder clears the batch-done event on each pass: it exists, set or not.
  [ "$(probe event 'Global\KESTROVAN_EVENT_QUEUED_FILES_PROCESSING')" != missing ] || fail "no batch-done event"
  [ "$(probe event 'Global\KESTROVAN_DRIVER_LOG_UPDATE')" = clear ] || fail "driver log event not created clear"
  probe nobox Sentravo 1500 || fail "a message box appeared"
  [ "$(probe count Sentravo)" = 0 ] || fail "a user instance window appeared"
  # It polls the relay's status; once the relay has gone, it closes itself.
  for _ in $(seq 300); do grep -q 'SYS-USER/GET/RUNNING_STATUS' "$work/relay.out" && break; sleep 0.1; done
  grep -q 'SYS-USER/GET/RUNNING_STATUS' "$work/relay.out" || fail "no status poll: $(cat "$work/relay.out")"
  kill -0 "$second_pid" 2>/dev/null || fail "the background instance ended while the relay answered"
  relay_standin_stop
  wait_exit "$second_pid" 60 || fail "exit status $?"
  second_pid=''
  [ "$(probe count Chromlet)" = 0 ] || fail "the background window stayed"
  ;;

session)
  # The session identity between the two instances.
  announce_store
  mapping_name='Global\KESTROVAN_SHARED_SESSION_ID'
  marker_win="$store_win\\__s_i__d__"

  start_nalbo
  start_background
  [ "$(probe mapping "$mapping_name" 12)" = 534944303030303030303000 ] ||
    fail "mapping after the background start: $(probe mapping "$mapping_name" 12)"

  start_sevrik "$e2e_user"
  probe window Sentravo 20000 >/dev/null || fail "no main window"
  marker=$(probe file "$marker_win")
  attributes=${marker#attributes=}; attributes=${attributes%% *}
  [ $(( attributes & 2 )) = 2 ] || fail "marker not hidden: $marker"
  [ "${marker##* }" = open=sharing ] || fail "marker not held unshared: $marker"
  hex=$(probe mapping "$mapping_name" 12)
  tag=$(python3 -c 'import sys; print(bytes.fromhex(sys.argv[1]).decode("ascii"))' "${hex:0:22}")
  [ "${hex:22:2}" = 00 ] || fail "tag not terminated: $hex"
  [[ $tag =~ ^SID0000[0-7][0-9A-F]{3}$ ]] && [ "$tag" != SID00000000 ] || fail "published tag: '$tag'"
  [ "$(background_probe suffix)" = "$tag" ] || fail "the background side does not read the tag"

  # A kept password under the plain name, then one for this logon only under the tagged name.
  kept=1111111111111111111111111111111111111111111111111111111111111111
  digest=5e884898da28047151d0e56f8dc6292773603d0d6aabbdd62a11ef721d1542d8
  background_probe write Password save_pwd_or_key 1 && background_probe set-password2 "$kept" &&
  background_probe write Password save_pwd_or_key 0 && background_probe set-password2 "$digest" ||
    fail "cannot store the passwords"
  [ "$(background_probe get-password2)" = "$digest" ] || fail "the logon's password does not read back"
  [ "$(reg_db_query "select count(*) from entry where entry = 'hs2$tag'")" = 1 ] || fail "no entry hs2$tag"
  # Tagged forms of key entries this run never wrote, in other sections and of an earlier logon,
  # and an entry of another name that only looks tagged.
  background_probe write Positions "KeyImagePath2$tag" x &&
  background_probe write DialogPath RefImageSID00000042 x &&
  background_probe write Other otherSID00001234 x || fail "cannot store the entries"

  probe post Sentravo 0x10 || fail "cannot close the window"
  wait_exit "$sevrik_pid" 15 || fail "exit status $?"
  sevrik_pid=''
  left=$(reg_db_query "select entry from entry where entry like '%SID%' order by entry" | tr '\n' ' ')
  [ "$left" = "otherSID00001234 " ] || fail "entries left after the exit: $left"
  [ "$(reg_db_query "select count(*) from entry where entry in ('hs2', 'save_pwd_or_key', 'initial')")" = 3 ] ||
    fail "other entries were touched"
  # No user instance any more: the marker stays but is free; the background side draws fresh tags
  # and finds no password of the ended logon.
  [ "$(probe file "$marker_win")" = "${marker%% *} open=ok" ] || fail "marker after the exit: $(probe file "$marker_win")"
  [ "$(background_probe suffix)" != "$tag" ] || fail "the ended logon's tag is still used"
  [ -z "$(background_probe get-password2)" ] || fail "a password of the ended logon was read"
  [ "$(probe mapping "$mapping_name" 12)" = "$hex" ] || fail "the mapping lost the last tag"

  probe post Chromlet 0x10 || fail "cannot close the background window"
  wait_exit "$second_pid" 15 || fail "background exit status $?"
  second_pid=''
  ;;

watched)
  # Automatic encryption in the background instance: message 0x403 while the option-update event
  # is clear rebuilds the watch from the user's settings and clears the update flag; files then
  # created, copied or moved in, also in a subfolder that was there before, become shareable
  # containers beside them, made by the background encoder; containers and read-only files stay;
  # a file is encrypted only once its writer is done with it.
  announce_store
  watched=$profile/watched
  rm -rf "$watched"
  mkdir -p "$watched/old"
  start_nalbo
  start_background
  # The user instance makes the user's reg.db.
  start_sevrik "$e2e_user"
  probe window Sentravo 20000 >/dev/null || fail "no main window"
  digest=$(printf '%s' watched-password | sha256sum | cut -d' ' -f1)
  background_probe write Password save_pwd_or_key 1 && background_probe set-password2 "$digest" &&
    background_probe write auto_enc_dir watching_dir "C:\\users\\$e2e_user\\watched|1" &&
    background_probe write auto_enc_dir update 1 || fail "cannot store the watched folders"
  [ "$(probe event 'Global\KESTROVAN_EVENT_OPTION_UPDATE')" = clear ] || fail "a rebuild is not pending"
  probe post Chromlet 0x403 || fail "cannot post the rebuild"
  for _ in $(seq 100); do
    [ "$(probe event 'Global\KESTROVAN_EVENT_OPTION_UPDATE')" = set ] && break; sleep 0.1
  done
  [ "$(probe event 'Global\KESTROVAN_EVENT_OPTION_UPDATE')" = set ] || fail "the rebuild did not set the event"
  [ "$(background_probe read auto_enc_dir update)" = 0 ] || fail "update: $(background_probe read auto_enc_dir update)"

  # A file still being written when it appears (its writer shares reading and deleting) is taken
  # only once the writer is done: its container holds all of it.
  probe slow-write "C:\\users\\$e2e_user\\watched\\slow.bin" 300000 1500 &
  writer=$!
  # The other files are complete before they appear (moved in) or written at once.
  printf 'moved in' >"$work/moved.txt" && printf 'copied in' >"$work/copied.txt" &&
    printf 'read-only' >"$work/ro.txt" && chmod 444 "$work/ro.txt" && printf 'old' >"$work/keep.wlk" || fail "no sources"
  mv "$work/moved.txt" "$watched/moved.txt"
  cp "$work/copied.txt" "$watched/old/copied.txt"
  printf 'created' >"$watched/created.txt"
  mv "$work/keep.wlk" "$watched/keep.wlk"
  mv "$work/ro.txt" "$watched/old/ro.txt"
  expected=("$watched/moved.txt" "$watched/old/copied.txt" "$watched/created.txt" "$watched/slow.bin")
  done_all=''
  for _ in $(seq 300); do
    done_all=1
    for f in "${expected[@]}"; do { [ -s "$f.xnk" ] && [ ! -e "$f" ]; } || done_all=''; done
    [ -n "$done_all" ] && break
    sleep 0.1
  done
  [ -n "$done_all" ] || fail "not encrypted: $(cd "$watched" && find . -type f | sort | tr '\n' ' ')"
  # The containers themselves are not encrypted again; the read-only file is left as it is.
  [ -e "$watched/keep.wlk" ] && [ ! -e "$watched/keep.wlk.xnk" ] || fail "the container was touched"
  [ -e "$watched/old/ro.txt" ] && [ ! -e "$watched/old/ro.txt.xnk" ] || fail "the read-only file was encrypted"
  wait "$writer" || fail "the slow writer failed"
  size=$(stat -c %s "$watched/slow.bin.xnk")
  [ "$size" -gt 300000 ] || fail "the container of the slowly written file holds $size bytes"
  count=$(find "$watched" -name '*.xnk' | wc -l)
  [ "$count" = 4 ] || fail "$count containers: $(cd "$watched" && find . -type f | sort | tr '\n' ' ')"

  probe post Sentravo 0x10 || fail "cannot close the main window"
  wait_exit "$sevrik_pid" 15 || fail "user instance exit status $?"
  sevrik_pid=''
  probe post Chromlet 0x10 || fail "cannot close the background window"
  wait_exit "$second_pid" 15 || fail "background exit status $?"
  second_pid=''
  ;;

*) fail "unknown scenario" ;;
esac
echo "PASS ($scenario)"
