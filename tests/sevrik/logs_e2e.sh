#!/usr/bin/env bash
# The logs end to end under Wine: the filter side's stand-in reports into the access log, sevrik's
# background instance drains it into the user's reg.db, the user instance shows the rows, and a
# program from a log row is allowed through the dialogs and published to the filter side.
# Saves a screenshot of the main window with its rows.
# The relay's stand-in answers the background instance's status polls, as the service would.
#   logs_e2e.sh <sevrik.exe> <filter_standin.exe> <winprobe.exe> <screenshot folder> <relay_standin.exe>
set -u
sevrik=$1 standin=$2 probe_exe=$3 shots=$4 relay_standin=$5
wine=${SENTRAVO_WINE64:?}
user=logse2e
profile=$WINEPREFIX/drive_c/users/$user
store=$profile/AppData/Local/ChromletStore
store_win="C:\\users\\$user\\AppData\\Local\\ChromletStore"
zqk_reg_key='HKLM\SOFTWARE\Kestrovan\zQK_reg'
work=$(mktemp -d)
user_pid='' background_pid='' zqk_reg_saved='' zqk_reg_changed=''

fail() { echo "FAIL (logs): $*" >&2; exit 1; }
. "$(dirname "$0")/../standins/filter_standin.sh"
. "$(dirname "$0")/../standins/relay_standin.sh"
probe() { "$wine" "$probe_exe" --process sevrik.exe "$@" | tr -d '\r'; return "${PIPESTATUS[0]}"; }

cleanup() {
  for pid in $user_pid $background_pid; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  relay_standin_stop
  filter_standin_stop
  if [ -n "$zqk_reg_changed" ]; then
    if [ -n "$zqk_reg_saved" ]; then
      "$wine" reg add "$zqk_reg_key" /ve /d "$zqk_reg_saved" /f /reg:32 >/dev/null 2>&1
    else
      "$wine" reg delete "$zqk_reg_key" /f /reg:32 >/dev/null 2>&1
    fi
    "$wine" reg delete "$zqk_reg_key" /v announcer /f /reg:32 >/dev/null 2>&1
  fi
  rm -rf "$work" "$store" "$profile/apps"
}
trap cleanup EXIT

filter_standin_start "$wine" "$standin" "$work" --log --system 38 '\Device\HarddiskVolume1\windows'

sql() { python3 - "$store/reg.db" "$@" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], timeout=30)
rows = db.execute(sys.argv[2], sys.argv[3:]).fetchall()
db.commit()
for row in rows:
    print("|".join(str(v) for v in row))
PY
}

wait_for() { # seconds, then a shell condition, evaluated afresh each time
  local limit=$1 condition=$2
  for _ in $(seq $((limit * 10))); do eval "$condition" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

close_window() { # title pid
  probe post "$1" 0x10 || fail "cannot close $1"
  for _ in $(seq 200); do kill -0 "$2" 2>/dev/null || { wait "$2"; return 0; }; sleep 0.1; done
  fail "$1 did not end"
}

# The first start of the user instance makes reg.db.
mkdir -p "$profile/AppData/Local" "$profile/Documents" "$profile/apps"
rm -rf "$store"
USER=$user "$wine" "$sevrik" &
user_pid=$!
probe window Sentravo 30000 >/dev/null || fail "no main window"
close_window Sentravo "$user_pid"
user_pid=''

# The relay service would announce the user's data folder to the background instance.
zqk_reg_saved=$("$wine" reg query "$zqk_reg_key" /ve /reg:32 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ[[:space:]]*//p')
zqk_reg_changed=1
# With the account the relay would record as announcing it (Wine's one account).
"$wine" reg add "$zqk_reg_key" /v announcer /d "S-1-5-21-0-0-0-1000|$store_win" /f /reg:32 >/dev/null &&
  "$wine" reg add "$zqk_reg_key" /ve /d "$store_win" /f /reg:32 >/dev/null || fail "cannot set zQK_reg"

relay_standin_start "$wine" "$relay_standin" "$probe_exe" "$work"
USER=SYSTEM "$wine" "$sevrik" &
background_pid=$!
probe window Chromlet 30000 >/dev/null || fail "no background window"

# A program that changed since it was allowed: its notice row, which carries it in the path.
cp "$probe_exe" "$profile/apps/tool.exe"
tool_win="C:\\users\\$user\\apps\\tool.exe"
sql "insert into log values('e2e5', ?, ?, '', '', datetime('now', 'localtime'), 5)" \
    "An application that enables connections and the file-access has been updated. Please register the application again." \
    "$tool_win" >/dev/null || fail "cannot add the notice row"

USER=$user "$wine" "$sevrik" &
user_pid=$!
probe window Sentravo 30000 >/dev/null || fail "no main window"
wait_for 30 'test "$(probe listcount Sentravo 1065)" = 1' || fail "rows shown: $(probe listcount Sentravo 1065)"

# The filter side reports; the background instance drains within its 5 s even without the event.
[ "$(filter_standin_command "logreport 0 B 10.0.0.7 \\Device\\HarddiskVolume1\\app\\net.exe \\Device\\HarddiskVolume1\\sec\\a.txt")" = reported ] ||
  fail "the stand-in did not report"
[ "$(filter_standin_command 'logslot 1 54002a0031002e0032002e0033002e0034000000')" = written ] || fail "no second slot" # T*1.2.3.4, no "?"
wait_for 30 'test "$(sql "select count(*) from log where mode in (1, 2, 3)")" = 1' ||
  fail "access rows: $(sql "select message, path, process, ip, mode from log")"
# A report the filter side does not signal is taken by the next 5-second pass.
[ "$(filter_standin_command 'logslot 2 46002a0039003f002f000000')" = written ] || fail "no third slot" # F*9?/
wait_for 30 'test "$(sql "select count(*) from log where mode in (1, 2, 3)")" = 2' ||
  fail "access rows: $(sql "select message, path, process, ip, mode from log")"
rows=$(sql "select message, path, process, ip, mode from log where mode in (1, 2, 3) order by mode")
[ "$rows" = "file access denied.|C:\\sec\\a.txt|C:\\app\\net.exe|10.0.0.7|1
The network access disconnected.| -- | -- |9|3" ] || fail "access rows: $rows"
for slot in 0 1 2; do
  peek=$(filter_standin_command "logpeek $slot 4")
  [ "${peek:5:4}" = 0000 ] || fail "slot $slot not freed: $peek"
done

# The user instance adds them on top of its list.
wait_for 30 'test "$(probe listcount Sentravo 1065)" = 3' || fail "rows shown: $(probe listcount Sentravo 1065)"
row_of() { # the index of the shown row whose first cell starts with the text
  local i
  for i in 0 1 2 3 4; do
    case "$(probe listtext Sentravo 1065 $i 0)" in "$1"*) echo "$i"; return 0 ;; esac
  done
  return 1
}
denied=$(row_of "file access denied.") || fail "no access row shown"
notice_row=$(row_of "An application") || fail "no notice row shown"
[ "$(row_of "The network access")" = 0 ] || fail "the newest row is not on top"
cells=$(for c in 1 2 3; do probe listtext Sentravo 1065 "$denied" $c; done | tr '\n' '|')
[ "$cells" = "a.txt|net.exe|10.0.0.7|" ] || fail "access row cells: $cells"

# The screenshot of the window with its rows (no window manager: the client area and its frame).
mkdir -p "$shots"
probe listselect Sentravo 1065 "$denied" || fail "cannot select the access row"
sleep 0.5
read -r _ x y w h <<<"$(probe window Sentravo 1000 | sed 's/iconic=[01] //;s/^/r /')"
import -display "$DISPLAY" -window root -crop "${w}x${h}+${x}+${y}" +repage "$shots/log_list.png" ||
  fail "screen capture failed"

# Details of the access row.
probe click Sentravo 1102 || fail "cannot press Details"
probe window 'Error Details' 10000 >/dev/null || fail "no details dialog"
[ "$(probe text 'Error Details' 1105)" = 'C:\app\net.exe' ] || fail "details program: $(probe text 'Error Details' 1105)"
[ "$(probe text 'Error Details' 1106)" = 'C:\sec\a.txt' ] || fail "details path: $(probe text 'Error Details' 1106)"
[ "$(probe text 'Error Details' 1107)" = 10.0.0.7 ] || fail "details address"
probe click 'Error Details' 1 || fail "cannot close the details"
wait_for 10 'test "$(probe count "Error Details")" = 0' || fail "the details stayed"

# Allow the program of the notice row: it is stored, published and announced.
probe listselect Sentravo 1065 "$notice_row" || fail "cannot select the notice row"
[ "$(probe listtext Sentravo 1065 "$notice_row" 1)" = "$tool_win" ] || fail "notice row file: $(probe listtext Sentravo 1065 "$notice_row" 1)"
allow='Allow connections and the file-access in secured folders'
probe click Sentravo 1101 || fail "cannot press allow"
probe window "$allow" 10000 >/dev/null || fail "no allow dialog"
[ "$(probe text "$allow" 1112)" = "$tool_win" ] || fail "allow path: $(probe text "$allow" 1112)"
probe click "$allow" 1 || fail "cannot press Enter"
notice=$(probe answer Sentravo 10000 1) || fail "no restart notice"
[ "$notice" = "The change will take in effect after restarting the PC.
<$tool_win>" ] || fail "notice: $notice"
[ "$(sql "select count(*) from excepexe where mode = 0 and path = ?" "$tool_win")" = 1 ] || fail "not stored"
stamp=$(python3 -c 'import struct,sys; b=open(sys.argv[1],"rb").read(); o=struct.unpack_from("<I",b,60)[0]; print(struct.pack("<I",struct.unpack_from("<I",b,o+8)[0]).hex())' "$profile/apps/tool.exe")
area=$(filter_standin_command dump)
case $area in *"$stamp"*) ;; *) fail "the stamp $stamp is not published: $area" ;; esac

close_window Sentravo "$user_pid"
user_pid=''
close_window Chromlet "$background_pid"
background_pid=''
echo "logs end to end: passed"
