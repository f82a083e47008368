#!/usr/bin/env bash
# sevrik's user instance and the filter side's stand-in under Wine: what sevrik publishes in the
# policy channel at its start, and that it still ends while the filter side holds the channel.
#   policy_e2e.sh <sevrik.exe> <filter_standin.exe> <winprobe.exe>
set -u
sevrik=$1 standin=$2 probe_exe=$3
wine=${SENTRAVO_WINE64:?}
user=policye2e
profile=$WINEPREFIX/drive_c/users/$user
store=$profile/AppData/Local/ChromletStore
work=$(mktemp -d)
standin_pid='' sevrik_pid=''

fail() { echo "FAIL: $*" >&2; exit 1; }
probe() { "$wine" "$probe_exe" --process sevrik.exe "$@" | tr -d '\r'; return "${PIPESTATUS[0]}"; }

cleanup() {
  [ -n "$sevrik_pid" ] && { kill "$sevrik_pid" 2>/dev/null; wait "$sevrik_pid" 2>/dev/null; }
  if [ -n "$standin_pid" ]; then echo quit >&3; wait "$standin_pid" 2>/dev/null; fi
  rm -rf "$work" "$store"
}
trap cleanup EXIT

# The stand-in reads its commands from a pipe this script keeps open.
mkfifo "$work/commands"
exec 3<>"$work/commands"
"$wine" "$standin" --system 38 '\Device\HarddiskVolume1\windows' <"$work/commands" >"$work/standin.out" 2>&1 &
standin_pid=$!
for _ in $(seq 100); do grep -q ready "$work/standin.out" 2>/dev/null && break; sleep 0.1; done
grep -q ready "$work/standin.out" || fail "the filter stand-in did not start: $(cat "$work/standin.out")"

command() { # one command; prints the stand-in's answer
  local lines
  lines=$(wc -l <"$work/standin.out")
  echo "$1" >&3
  for _ in $(seq 100); do
    [ "$(wc -l <"$work/standin.out")" -gt "$lines" ] && { tail -n 1 "$work/standin.out" | tr -d '\r'; return 0; }
    sleep 0.1
  done
  fail "no answer to '$1'"
}

run_sevrik() {
  USER=$user "$wine" "$sevrik" &
  sevrik_pid=$!
  probe window Sentravo 30000 >/dev/null || fail "no main window"
}

close_sevrik() {
  probe post Sentravo 0x10 || fail "cannot close the window"
  for _ in $(seq 200); do kill -0 "$sevrik_pid" 2>/dev/null || { wait "$sevrik_pid"; sevrik_pid=''; return 0; }; sleep 0.1; done
  fail "sevrik did not end"
}

mkdir -p "$profile/AppData/Local" "$profile/Documents/Secured Files"
rm -rf "$store"

# The first start makes reg.db; then the user has a secured folder and one that went away.
run_sevrik
close_sevrik
python3 - "$store/reg.db" <<'PY' || fail "cannot add the secured folders"
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("insert into guarded_folders values(?, 0)", ("C:\\users\\policye2e\\Documents\\Secured Files",))
db.execute("insert into guarded_folders values(?, 0)", ("C:\\users\\policye2e\\gone",))
db.commit()
PY

run_sevrik
# The folders are published on a thread of their own: wait until they are there.
wanted=$(python3 -c 'print("Secured Files".encode("utf-16-le").hex())')
for _ in $(seq 100); do
  area=$(command dump)
  case $area in *"$wanted"*) break ;; esac
  sleep 0.1
done
python3 - "$area" <<'PY' || fail "unexpected area: $area"
import hashlib, sys
fields = sys.argv[1].split()
block = bytes.fromhex(fields[2])
assert int(fields[1]) == len(block)
key = hashlib.sha1(b"policye2e").hexdigest().encode("utf-16-le") + b"\0\0"

def records(b):
    out, i = [], 0
    while i + 4 <= len(b):
        n, t = int.from_bytes(b[i:i+2], "little"), int.from_bytes(b[i+2:i+4], "little")
        if n < 4: break
        out.append((t, b[i+4:i+n])); i += n
    assert i == len(b), "bytes after the last record"
    return out

def text(v): return v.decode("utf-16-le").rstrip("\0")

top = records(block)
assert [t for t, _ in top] == [30, 30, 30, 30, 35, 35, 38], [t for t, _ in top]
for t, v in top[:6]:
    sub = records(v)
    assert sub[0] == (31 if t == 30 else 36, key), sub[0]
paths = [[text(v) for st, v in records(v)[1:]] for t, v in top[:6]]
assert paths[0] == ["\\Device\\HarddiskVolume1\\users\\policye2e\\Documents\\Secured Files"], paths
assert len(paths[1]) == 1 and "~" in paths[1][0], paths           # the short form
assert paths[2] == ["\\Device\\HarddiskVolume1\\users\\policye2e\\gone"], paths
assert paths[3] == [], paths                                        # no short form of a missing folder
assert paths[4] == ["\\Device\\HarddiskVolume1\\users\\policye2e\\AppData\\Local\\Chromlet"], paths
assert text(top[6][1]) == "\\Device\\HarddiskVolume1\\windows"
PY
logged=$(python3 - "$store/reg.db" <<'PY'
import sqlite3, sys
for row in sqlite3.connect(sys.argv[1]).execute("select message, path, mode from log"):
    print("|".join(str(v) for v in row))
PY
)
[ "$logged" = "The system detected a malfunctioning secured folder.  This is probably because the secured folder is non-existent.|C:\\users\\policye2e\\gone|4" ] ||
  fail "log rows: $logged"

# While the filter side holds the channel, closing still ends the program.
[ "$(command hold)" = held ] || fail "the stand-in cannot hold the mutex"
close_sevrik
[ "$(command release)" = released ] || fail "the stand-in cannot release the mutex"
echo "policy e2e: passed"
