#!/usr/bin/env bash
# Zelmor's commands worked by the background instance, over the installation the run command
# makes (a Wine prefix of its own): the progress window counts the rows down and closes by
# itself; with failures, the error box lists them. Saves a screenshot of the progress window.
#   zelmor_queue_e2e.sh <source root> <explorer_standin.exe> <sevrik_session_probe.exe> <screenshot folder>
# The programs come from the build tree in SENTRAVO_WIN64_DIR; the installation lives in
# SENTRAVO_RUN_DIR and is stopped at the end.
set -u -o pipefail
root=$1 explorer=$2 session_probe=$3 shots=$4
wine=${SENTRAVO_WINE64:?}
run=${SENTRAVO_RUN_DIR:?}
export SENTRAVO_USER=queuee2e
user=$SENTRAVO_USER
export WINEPREFIX=$run/wineprefix WINEDEBUG=-all
store=$WINEPREFIX/drive_c/users/$user/AppData/Local/ChromletStore
data=$WINEPREFIX/drive_c/qe2e
data_win='C:\qe2e'
probe_exe=$(find "${SENTRAVO_WIN64_DIR:?}" -name winprobe.exe -not -path '*/run/*' -print -quit)
standin_pid='' started=''

fail() { echo "FAIL (zelmor queue): $*" >&2; exit 1; }
standin_probe() { "$wine" "$probe_exe" --process "${explorer##*/}" "$@" | tr -d '\r'; return "${PIPESTATUS[0]}"; }

cleanup() {
  local status=$?
  [ -n "$standin_pid" ] && { kill "$standin_pid" 2>/dev/null; wait "$standin_pid" 2>/dev/null; }
  if [ -n "$started" ]; then
    bash "$root/scripts/suite.sh" stop >"$run/stop.out" 2>&1 || { cat "$run/stop.out" >&2; status=1; }
  fi
  rm -rf "$data"
  exit $status
}
trap cleanup EXIT

. "$(dirname "$0")/../suite/installed_suite.sh"

# Runs one Zelmor command through the Explorer stand-in, which lives as long as the extension's
# windows do; prints nothing, leaves its pid in standin_pid.
invoke() { # offset, Windows paths...
  USER=$user "$wine" "$explorer" invoke "$@" >"$run/explorer.out" 2>&1 &
  standin_pid=$!
}

# The stand-in ends by itself once the progress window has closed (no stop event is set).
ends_by_itself() { # seconds
  wait_for "$1" '! kill -0 $standin_pid' || fail "the progress window did not close: $(cat "$run/explorer.out")"
  wait "$standin_pid" || fail "the Explorer stand-in: $(cat "$run/explorer.out")"
  standin_pid=''
}

mkdir -p "$run"
bash "$root/scripts/suite.sh" start >"$run/start.out" 2>&1 || { cat "$run/start.out" >&2; fail "the suite did not start"; }
started=1
if [ -z "${DISPLAY:-}" ]; then
  display=''
  . "$run/suite.state"
  export DISPLAY=$display
fi
digest=$(printf '%s' queue-e2e-password | sha256sum | cut -d' ' -f1)
USER=SYSTEM "$wine" "$session_probe" write Password save_pwd_or_key 1 >/dev/null &&
  USER=SYSTEM "$wine" "$session_probe" set-password2 "$digest" >/dev/null || fail "cannot store the password"

# Files large enough for the window to be seen counting.
rm -rf "$data"
mkdir -p "$data/big"
for i in 1 2 3 4 5 6; do head -c 12000000 /dev/urandom >"$data/big/part$i.bin"; done
list=()
for i in 1 2 3 4 5 6; do list+=("$data_win\\big\\part$i.bin"); done
# The prefix and the user's reg.db stay between runs: only rows from now on count.
errors_before=$(sql "select count(*) from log where mode = 0")
invoke 0 "${list[@]}"
wait_for 60 'grep -q progress "$run/explorer.out"' || fail "no progress window: $(cat "$run/explorer.out")"
grep -q 'hr=0x00000000' "$run/explorer.out" || fail "the command failed: $(cat "$run/explorer.out")"
# Captured once the first file is done: the bar has moved.
wait_for 60 'test -s "$data/big/part1.bin.xnk"' || fail "no container came"
mkdir -p "$shots"
import -display "$DISPLAY" -window root "$shots/progress.png" || fail "screen capture failed"
ends_by_itself 120
[ "$(sql "select count(*) from explorer")" = 0 ] || fail "rows left: $(sql "select * from explorer")"
for i in 1 2 3 4 5 6; do [ -s "$data/big/part$i.bin.xnk" ] || fail "no container for part$i.bin"; done
[ "$(standin_probe count 'Encryption error')" = 0 ] || fail "an error box without failures"
[ "$(sql "select count(*) from log where mode = 0")" = "$errors_before" ] ||
  fail "error rows: $(sql "select * from log where mode = 0")"

# Failures: an empty file and an existing container are each listed; the file beside them is
# encrypted all the same.
mkdir -p "$data/mixed"
: >"$data/mixed/empty.dat"
cp "$data/big/part1.bin.xnk" "$data/mixed/kept.xnk"
printf 'plain\r\n' >"$data/mixed/note.txt"
invoke 0 "$data_win\\mixed\\empty.dat" "$data_win\\mixed\\kept.xnk" "$data_win\\mixed\\note.txt"
box=$(standin_probe answer 'Encryption error' 60000 1) || fail "no error box: $(cat "$run/explorer.out")"
expected="2 error(s) occurred"
case $box in "$expected"*) ;; *) fail "error box: $box" ;; esac
case $box in *"The file size is zero."*) ;; *) fail "the empty file is not listed: $box" ;; esac
case $box in *"You are trying to encrypt encrypted files."*) ;; *) fail "the container is not listed: $box" ;; esac
ends_by_itself 60
[ -s "$data/mixed/note.txt.xnk" ] || fail "the plain file was not encrypted"
[ ! -e "$data/mixed/kept.xnk.xnk" ] || fail "a container was encrypted again"
[ "$(sql "select count(*) from explorer")" = 0 ] || fail "rows left: $(sql "select * from explorer")"

# Rows no selection makes, put in by hand and announced as Zelmor announces its own: each is
# refused with one error row and goes; the file a refused name points at stays as it is.
printf 'odd\r\n' >"$data/mixed/odd.txt"
errors_before=$(sql "select count(*) from log where mode = 0")
sql "insert into explorer values(cast(? as blob), '', 0, 1)" "$data_win\\mixed\\odd.txt" >/dev/null &&
  sql "insert into explorer values(? || char(0) || '.txt', '', 0, 1)" "$data_win\\mixed\\odd.txt" >/dev/null &&
  sql "insert into explorer values('nosep.xnk', '', 1, -1)" >/dev/null || fail "cannot write the rows"
"$wine" "$probe_exe" set 'Global\KESTROVAN_EVENT_EXPLORER_ENCODE_MENU' || fail "cannot announce the encrypt rows"
wait_for 60 'test "$(sql "select count(*) from explorer where mode <> 1")" = 0' ||
  fail "encrypt rows left: $(sql "select * from explorer")"
"$wine" "$probe_exe" set 'Global\KESTROVAN_EVENT_EXPLORER_DECODE_MENU' || fail "cannot announce the decrypt row"
wait_for 60 'test "$(sql "select count(*) from explorer")" = 0' || fail "rows left: $(sql "select * from explorer")"
[ ! -e "$data/mixed/odd.txt.xnk" ] || fail "a refused name was encrypted"
[ "$(cat "$data/mixed/odd.txt")" = "$(printf 'odd\r\n')" ] || fail "the file of a refused name changed"
[ "$(sql "select count(*) from log where mode = 0")" = $((errors_before + 3)) ] ||
  fail "error rows: $(sql "select * from log where mode = 0")"
echo "zelmor queue end to end: passed"
