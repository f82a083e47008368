#!/usr/bin/env bash
# Containers opened through the Dispatcher in the user instance of sevrik, edited by a stand-in
# editor registered for a test extension, and put back into their containers.
#   opened_e2e.sh <sevrik.exe> <Dispatcher.exe> <nalbo.exe> <winprobe.exe> <sevrik_session_probe.exe>
#                 <opened_tool.exe> <editor_standin.exe>
# The user instance runs as a user of its own, so its reg.db and work folder are the test's alone.
set -u
# sevrik's captions are in the Japanese code page: the boxes are found by their real text.
export LANG=ja_JP.UTF-8
sevrik=$1 dispatcher=$2 nalbo=$3 probe_exe=$4 session_probe=$5 tool=$6 editor=$7
wine=${SENTRAVO_WINE64:?}
e2e_user=sevrike2e
profile=$WINEPREFIX/drive_c/users/$e2e_user
chromlet=$profile/AppData/Local/Chromlet
work=$(mktemp -d)
nalbo_pid='' sevrik_pid=''
digest=8796dda27f741983491436f510ca17c5aee6977faa3bcdaee7e7ae5147d74589
extension=sntx
classes='HKCR'

fail() { echo "FAIL: $*" >&2; exit 1; }
probe() { "$wine" "$probe_exe" --process sevrik.exe "$@" | tr -d '\r'; return "${PIPESTATUS[0]}"; }
as_user() { USER=$e2e_user "$wine" "$@" | tr -d '\r'; return "${PIPESTATUS[0]}"; }
windows_path() { local p=$1; echo "Z:${p//\//\\}"; }
unix_path() { # a path of the Wine prefix's drives
  local p=$1
  case $p in
    [Zz]:*) p=${p:2} ;;
    [Cc]:*) p=$WINEPREFIX/drive_c${p:2} ;;
  esac
  echo "${p//\\//}"
}

cleanup() {
  [ -n "$sevrik_pid" ] && { kill "$sevrik_pid" 2>/dev/null; wait "$sevrik_pid" 2>/dev/null; }
  # An instance the Dispatcher started is no child of this script.
  [ "$(probe count Sentravo 2>/dev/null)" = 0 ] || probe post Sentravo 0x10 >/dev/null 2>&1
  [ -n "$nalbo_pid" ] && { probe set 'Global\KESTROVAN_STANDIN_NALBO_STOP' >/dev/null 2>&1; wait "$nalbo_pid" 2>/dev/null; }
  # Editors still waiting for orders end by themselves; tell them now.
  for copy in $(sed -n 's/^open //p' "$work/log/opened.log" 2>/dev/null | tr -d '\r'); do order "$copy" exit nowait; done
  "$wine" reg delete "$classes\\.$extension" /f >/dev/null 2>&1
  "$wine" reg delete "$classes\\SentravoOpenedTest" /f >/dev/null 2>&1
  rm -rf "$work" "$chromlet"
}
trap cleanup EXIT

# Waits until a condition holds, checking every 100 ms for at most `seconds`.
wait_for() { # seconds, command...
  local limit=$1; shift
  for _ in $(seq $((limit * 10))); do "$@" && return 0; sleep 0.1; done
  return 1
}
log_lines() { [ -f "$work/log/opened.log" ] && tr -d '\r' <"$work/log/opened.log"; }
opened_count() { [ "$(log_lines | grep -c '^open ')" -ge "$1" ]; }
exited() { log_lines | grep -qxF "exit $1"; }
gone() { [ ! -e "$(unix_path "$1")" ]; }

# Leaves an order for the editor of a copy and waits until the editor took it.
order() { # copy (Windows path), order, [nowait]
  local copy=$1 folder name file
  name=${copy##*\\}; folder=${copy%\\*}; folder=${folder##*\\}
  file=$work/log/go-$folder-$name
  printf '%s' "$2" >"$file"
  [ "${3:-}" = nowait ] || wait_for 20 test ! -e "$file" || fail "the editor of $copy took no order"
}

# Opens a container through the Dispatcher; prints the copy's path once its editor started.
# Wine quotes an argument with a space in the command line it builds, as an association's "%1"
# does: the Dispatcher forwards its command line with those quotes.
open_container() { # container (unix path), number of opens before this one
  as_user "$work/install/Dispatcher.exe" "$(windows_path "$1")" >/dev/null || fail "Dispatcher: exit status $?"
  wait_for 30 opened_count $(($2 + 1)) || fail "no editor started for $1"
  log_lines | grep '^open ' | sed -n "$(($2 + 1))p" | sed 's/^open //'
}

encrypt() { # name, content, folder: prints the container's unix path
  mkdir -p "$3"
  printf '%s' "$2" >"$3/$1"
  # An old original: a copy's snapshot lies well before any edit.
  touch -d '2020-01-01 00:00:00' "$3/$1"
  local container
  container=$(as_user "$tool" encrypt "$(windows_path "$3/$1")" "$digest") || fail "cannot encrypt $1"
  rm -f "$3/$1"
  unix_path "$container"
}

# The error-log rows whose path is the given Windows path.
log_rows_for() { # path
  python3 - "$profile/AppData/Local/ChromletStore/reg.db" "$1" <<'PY'
import sqlite3, sys
connection = sqlite3.connect(sys.argv[1])
print(connection.execute("select count(*) from log where path = ?", (sys.argv[2],)).fetchone()[0])
PY
}

content_of() { # container (unix path)
  local out=$work/check
  rm -rf "$out" && mkdir -p "$out"
  as_user "$tool" decrypt "$(windows_path "$1")" "$digest" "$(windows_path "$out")"
}

mkdir -p "$work/log" "$work/docs" "$work/install" "$profile/AppData/Local" "$profile/Documents"
rm -rf "$chromlet"
# A run that ended abnormally left an edited copy behind: nothing says where its container is.
# Its folder's name is this run's own: the user's error log outlives the test.
left_folder=Left$$
mkdir -p "$chromlet/$left_folder"
printf 'edits of a crashed run' >"$chromlet/$left_folder/left.$extension"
cp "$sevrik" "$work/install/sevrik.exe" && cp "$dispatcher" "$work/install/Dispatcher.exe" || fail "cannot install"
export OPENED_E2E_DIR
OPENED_E2E_DIR=$(windows_path "$work/log")

# The stand-in editor is the program of the test extension.
"$wine" reg add "$classes\\.$extension" /ve /d SentravoOpenedTest /f >/dev/null &&
"$wine" reg add "$classes\\SentravoOpenedTest\\shell\\open\\command" /ve \
  /d "\"$(windows_path "$editor")\" \"%1\"" /f >/dev/null || fail "cannot register the test extension"

"$wine" "$nalbo" >"$work/nalbo.out" 2>&1 &
nalbo_pid=$!
wait_for 10 grep -q ready "$work/nalbo.out" || fail "the nalbo stand-in did not start"
USER=$e2e_user "$wine" "$work/install/sevrik.exe" &
sevrik_pid=$!
probe window Sentravo 30000 >/dev/null || fail "no main window"
# A kept password (other runs of this user may have left the logon-only setting).
as_user "$session_probe" write Password save_pwd_or_key 1 && as_user "$session_probe" set-password2 "$digest" ||
  fail "cannot store the password"

# Edited and closed: the container holds the edit; the copy and its folder are gone. While the
# editor runs, the session may not end.
a=$(encrypt a.$extension "first draft" "$work/docs")
copy_a=$(open_container "$a" 0)
[[ $copy_a =~ ^C:\\users\\$e2e_user\\AppData\\Local\\Chromlet\\[A-Za-z]{4}\\a\.$extension$ ]] ||
  fail "copy path: $copy_a"
[ "$(cat "$(unix_path "$copy_a")")" = "first draft" ] || fail "the copy does not hold the plain text"
[ "$(probe send Sentravo 0x11)" = 0 ] || fail "a session end was not refused while an editor ran"
box=$(probe box Sentravo 10000 ok) || fail "no box about the refused session end"
[ "$box" = "An application is opening a decrypted file." ] || fail "box: $box"
order "$copy_a" "write second draft"
order "$copy_a" exit
wait_for 20 gone "$copy_a" || fail "the copy of a stayed"
[ ! -e "$(unix_path "${copy_a%\\*}")" ] || fail "the subfolder of a stayed"
[ "$(content_of "$a")" = "second draft" ] || fail "a holds: $(content_of "$a")"

# Closed unchanged: the container is not rewritten. Its path has a space and comes quoted.
b=$(encrypt b.$extension "keep me" "$work/my docs")
cp "$b" "$work/b.before"
copy_b=$(open_container "$b" 1)
order "$copy_b" exit
wait_for 20 gone "$copy_b" || fail "the copy of b stayed"
cmp -s "$b" "$work/b.before" || fail "the unchanged container was rewritten"

# Several containers at once with one program, and one container opened twice: each copy goes
# back when every editor has ended, in the order they were opened.
c=$(encrypt c.$extension "c1" "$work/docs")
e=$(encrypt e.$extension "e1" "$work/docs")
copy_c=$(open_container "$c" 2)
copy_e1=$(open_container "$e" 3)
copy_e2=$(open_container "$e" 4)
[ "$copy_e1" != "$copy_e2" ] || fail "the same container twice got one copy"
order "$copy_c" "write c2"
order "$copy_e1" "write e-first"
order "$copy_e2" "write e-second"
order "$copy_c" exit
order "$copy_e1" exit
wait_for 10 exited "$copy_e1" || fail "an editor did not end"
[ -e "$(unix_path "$copy_c")" ] || fail "a copy went while an editor of its program still ran"
order "$copy_e2" exit
for copy in "$copy_c" "$copy_e1" "$copy_e2"; do wait_for 20 gone "$copy" || fail "$copy stayed"; done
[ "$(content_of "$c")" = c2 ] || fail "c holds: $(content_of "$c")"
[ "$(content_of "$e")" = e-second ] || fail "e holds: $(content_of "$e")"

# An editor killed after it wrote: its bytes go back all the same. The container deleted while
# its copy was open is made anew.
f=$(encrypt f.$extension "f1" "$work/docs")
copy_f=$(open_container "$f" 5)
rm -f "$f"
order "$copy_f" "crash f-crashed"
wait_for 20 gone "$copy_f" || fail "the copy of the killed editor stayed"
[ "$(content_of "$f")" = f-crashed ] || fail "f holds: $(content_of "$f")"

# A copy that cannot go back (its container's folder is gone) stays, and the user is told; the
# exit puts it back once the folder is there again.
g=$(encrypt g.$extension "g1" "$work/gdocs")
copy_g=$(open_container "$g" 6)
order "$copy_g" "write g-kept"
rm -rf "$work/gdocs"
order "$copy_g" exit
box=$(probe box 'zQKメッセージ' 20000 ok) || fail "no error box for the copy kept"
[ "$box" = "The changed file could not be encrypted back into its encrypted file.  It is kept at $copy_g" ] ||
  fail "box: $box"
[ "$(cat "$(unix_path "$copy_g")")" = g-kept ] || fail "the kept copy lost its bytes"
mkdir -p "$work/gdocs"

# The exit with a changed copy still open: it goes back before the window closes. A container
# opened while the instance ends is not lost: the next instance, started for it, opens it.
h=$(encrypt h.$extension "h1" "$work/docs")
copy_h=$(open_container "$h" 7)
order "$copy_h" "write h-at-exit"
i=$(encrypt i.$extension "opened while ending" "$work/docs")
# The watcher holds the marker from before the close, so its brief cleared state cannot be missed.
# Its lines go straight to the file: through a pipe they would wait in a buffer until it ends.
"$wine" "$probe_exe" watch-clear KESTROVAN_APP_INSTANCE_MARKER 30000 >"$work/ending.out" &
watcher=$!
wait_for 20 grep -q watching "$work/ending.out" || fail "cannot watch the instance's marker: $(cat "$work/ending.out")"
probe post Sentravo 0x10 || fail "cannot close the window"
wait "$watcher" || fail "the closing instance does not say it is ending: $(cat "$work/ending.out")"
copy_i=$(open_container "$i" 8)
wait "$sevrik_pid"
sevrik_pid=''
[ "$(cat "$(unix_path "$copy_i")")" = "opened while ending" ] || fail "the copy of i does not hold its text"
[ "$(content_of "$h")" = h-at-exit ] || fail "h holds: $(content_of "$h")"
[ "$(content_of "$g")" = g-kept ] || fail "g holds: $(content_of "$g")"
# The earlier run's copy stays where it was, and the error log says where.
[ "$(cat "$chromlet/$left_folder/left.$extension")" = "edits of a crashed run" ] || fail "the earlier run's copy changed"
left_win="C:\\users\\$e2e_user\\AppData\\Local\\Chromlet\\$left_folder\\left.$extension"
[ "$(log_rows_for "$left_win")" = 1 ] || fail "no log row names the earlier run's copy"

# The instance the Dispatcher started ends too; only the earlier run's copy stays.
probe window Sentravo 10000 >/dev/null || fail "no window of the instance started for i"
order "$copy_i" exit
wait_for 20 gone "$copy_i" || fail "the copy of i stayed"
probe post Sentravo 0x10 || fail "cannot close the second window"
gone_instance() { [ "$(probe event KESTROVAN_APP_INSTANCE_MARKER)" = missing ]; }
wait_for 30 gone_instance || fail "the second instance did not end"
left=$(find "$chromlet" -mindepth 1 2>/dev/null | sort | tr '\n' ' ')
[ "$left" = "$chromlet/$left_folder $chromlet/$left_folder/left.$extension " ] || fail "left in the work folder: $left"
order "$copy_h" exit nowait
echo PASS
