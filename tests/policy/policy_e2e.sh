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
sevrik_pid=''

fail() { echo "FAIL: $*" >&2; exit 1; }
. "$(dirname "$0")/../standins/filter_standin.sh"
probe() { "$wine" "$probe_exe" --process sevrik.exe "$@" | tr -d '\r'; return "${PIPESTATUS[0]}"; }

cleanup() {
  [ -n "$sevrik_pid" ] && { kill "$sevrik_pid" 2>/dev/null; wait "$sevrik_pid" 2>/dev/null; }
  filter_standin_stop
  rm -rf "$work" "$store"
}
trap cleanup EXIT

filter_standin_start "$wine" "$standin" "$work" --system 38 '\Device\HarddiskVolume1\windows'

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
  area=$(filter_standin_command dump)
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
[ "$(filter_standin_command hold)" = held ] || fail "the stand-in cannot hold the mutex"
close_sevrik
[ "$(filter_standin_command release)" = released ] || fail "the stand-in cannot release the mutex"
echo "policy e2e: passed"
