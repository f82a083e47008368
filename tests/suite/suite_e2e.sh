#!/usr/bin/env bash
# The whole suite end to end under Wine, over the installation the run command makes (in a prefix
# of its own): each road between the programs is one step, and every output is compared byte for
# byte with what went in.
#   suite_e2e.sh <source root> <explorer_standin.exe> <sevrik_session_probe.exe> <step>...
# Steps: installed, secured_folder, restart, access_log, zelmor_crypt, self_extractor, dispatcher_open,
# watched.
# The programs come from the build tree in SENTRAVO_WIN64_DIR; the installation lives in
# SENTRAVO_RUN_DIR and is stopped at the end, leaving no Wine process behind.
set -u -o pipefail
root=$1 explorer=$2 session_probe=$3
shift 3
steps=("$@")
wine=${SENTRAVO_WINE64:?}
run=${SENTRAVO_RUN_DIR:?}
export SENTRAVO_USER=suitee2e
# A display of its own, beside the build's (other tests capture their windows from theirs).
display_base=${DISPLAY:-:100}
export SENTRAVO_RUN_DISPLAY=:$(( ${display_base#:} + 300 ))
unset DISPLAY
user=$SENTRAVO_USER
export WINEPREFIX=$run/wineprefix WINEDEBUG=-all
# The installed suite runs as on a Japanese desktop (code page 932); the probe reads its windows so.
export LANG=ja_JP.UTF-8
unset LC_ALL LC_CTYPE LC_MESSAGES
install_win='C:\Program Files\Sentravo'
profile=$WINEPREFIX/drive_c/users/$user
store=$profile/AppData/Local/ChromletStore
data=$WINEPREFIX/drive_c/e2e
data_win='C:\e2e'
probe_exe=$(find "${SENTRAVO_WIN64_DIR:?}" -name winprobe.exe -not -path '*/run/*' -print -quit)
password=suite-e2e-password
started=''

fail() {
  echo "FAIL (suite, ${step:-start}): $*" >&2
  # What the display showed, for the log of a failed run.
  [ -n "${DISPLAY:-}" ] && import -display "$DISPLAY" -window root "$run/failure.png" 2>/dev/null &&
    echo "screen at the failure: $run/failure.png" >&2
  exit 1
}
probe() { "$wine" "$probe_exe" --process sevrik.exe "$@" | tr -d '\r'; return "${PIPESTATUS[0]}"; }

cleanup() {
  local status=$?
  if [ -n "$started" ]; then
    bash "$root/scripts/suite.sh" stop >"$run/stop.out" 2>&1 || { cat "$run/stop.out" >&2; status=1; }
  fi
  rm -rf "$data"
  exit $status
}
trap cleanup EXIT

. "$(dirname "$0")/installed_suite.sh"

# One command to the filter side's stand-in; prints its answer.
filter() {
  local lines
  lines=$(wc -l <"$run/logs/filter.log")
  echo "$1" >"$run/filter.in"
  for _ in $(seq 100); do
    [ "$(wc -l <"$run/logs/filter.log")" -gt "$lines" ] && { tail -n 1 "$run/logs/filter.log" | tr -d '\r'; return 0; }
    sleep 0.1
  done
  fail "the filter stand-in did not answer '$1'"
}

# The tree the roads carry: text, a binary larger than one stream block, an empty file, a subfolder.
make_tree() { # folder
  mkdir -p "$1/sub"
  printf 'first line\r\nsecond line\r\n' >"$1/notes.txt"
  head -c 300000 /dev/urandom >"$1/sub/photo.bin"
  : >"$1/empty.dat"
}

same_tree() { # expected folder, actual folder: every file byte for byte, nothing more
  diff -r "$1" "$2" >/dev/null || fail "trees differ: $(diff -rq "$1" "$2" | head -5)"
}

# The files key and the self-extractor key, stored as the password dialogs store them (kept, not
# only for this logon), both from one password.
set_password() {
  local digest
  digest=$(printf '%s' "$password" | sha256sum | cut -d' ' -f1)
  USER=SYSTEM "$wine" "$session_probe" write Password save_pwd_or_key 1 >/dev/null &&
    USER=SYSTEM "$wine" "$session_probe" set-password2 "$digest" >/dev/null &&
    USER=SYSTEM "$wine" "$session_probe" set-password "$digest" >/dev/null || fail "cannot store the passwords"
}

# One Zelmor command on the paths, through the Explorer stand-in (the self-extractor command
# is given its name in its dialog). Waits until the background instance has taken every row and
# the progress window has made its report: the text of its error box, if one came, is left in
# $run/zelmor.box (the box is answered).
zelmor() { # offset, Windows paths...
  local offset=$1; shift
  local as_explorer=("$wine" "$probe_exe" --process "${explorer##*/}")
  USER=$user "$wine" "$explorer" invoke "$offset" "$@" >"$run/explorer.out" 2>&1 &
  local pid=$!
  if [ "$offset" = 1 ]; then
    local title="Enter the name of the encrypted self extractor"
    "${as_explorer[@]}" window "$title" 30000 >/dev/null || fail "no name dialog"
    "${as_explorer[@]}" settext "$title" 203 Trip && "${as_explorer[@]}" click "$title" 1 >/dev/null ||
      fail "cannot name the self-extractor"
  fi
  wait_for 120 'test "$(sql "select count(*) from explorer")" = 0' || fail "rows left: $(sql "select * from explorer")"
  : >"$run/zelmor.box"
  local until=$((SECONDS + 60)) text
  while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $until ]; do
    text=$("${as_explorer[@]}" answer "Encryption error" 500 1 | tr -d '\r') && echo "$text" >>"$run/zelmor.box"
  done
  kill -0 "$pid" 2>/dev/null && { kill "$pid"; fail "the Explorer stand-in did not end: $(cat "$run/explorer.out")"; }
  wait "$pid" || fail "the Explorer stand-in: $(cat "$run/explorer.out")"
}

step_installed() {
  local s
  for s in RivEde 'Ravlo service'; do
    "$wine" sc query "$s" | tr -d '\r' | grep -q 'STATE.*RUNNING' || fail "service $s is not running"
  done
  [ "$(probe event 'Global\KESTROVAN_DECODER_THREAD_WORKING')" = set ] || fail "no idle background instance"
  [ "$(probe count Sentravo)" = 1 ] || fail "no user instance window"
  "$wine" reg query 'HKCR\.wlk' /ve | tr -d '\r' | grep -q Sentravo.Container || fail ".wlk is not associated"
  "$wine" reg query 'HKCR\Sentravo.Container\shell\open\command' /ve | tr -d '\r' | grep -qF 'Dispatcher.exe" "%1"' ||
    fail "the association does not open the Dispatcher"
  mkdir -p "$data"
  : >"$data/menu.txt"
  local menu
  menu=$(USER=$user "$wine" "$explorer" menu "$data_win\\menu.txt" | tr -d '\r')
  [ "$menu" = "Sentravo File Encryption...|greyed=0|Encrypt|Create an encrypted self extractor|Decrypt" ] ||
    fail "Zelmor's menu: $menu"
  rm -f "$data/menu.txt"
}

# A second start stops the first and replaces it: one of each program runs again.
step_restart() {
  bash "$root/scripts/suite.sh" start >"$run/restart.out" 2>&1 || { cat "$run/restart.out" >&2; fail "no second start"; }
  grep -q 'stopped: no Wine process of the prefix is left' "$run/restart.out" || fail "the first run was not stopped"
  local counts
  counts=$(bash "$root/scripts/suite.sh" status | grep '\.exe:' | tr '\n' ' ')
  [ "$counts" = "sevrik.exe: 2 Dralven.exe: 1 Brosk.exe: 1 Ravlo.exe: 1 filter_standin.exe: 1 " ] ||
    fail "after the second start: $counts"
  step_installed
}

# The filter side reports a denied access; the background instance drains it into the user's
# reg.db and the user instance shows it on top of its log list.
step_access_log() {
  local before
  before=$(probe listcount Sentravo 1065)
  [ "$(filter 'logreport 0 B 10.0.0.7 \Device\HarddiskVolume1\app\net.exe \Device\HarddiskVolume1\sec\a.txt')" = reported ] ||
    fail "the stand-in did not report"
  wait_for 20 'test "$(sql "select count(*) from log where mode = 1")" = 1' || fail "log rows: $(sql "select * from log")"
  [ "$(sql "select message, path, process, ip from log where mode = 1")" = 'file access denied.|C:\sec\a.txt|C:\app\net.exe|10.0.0.7' ] ||
    fail "log row: $(sql "select message, path, process, ip from log where mode = 1")"
  wait_for 15 'test "$(probe listcount Sentravo 1065)" = $((before + 1))' || fail "rows shown: $(probe listcount Sentravo 1065)"
  local cells c
  cells=$(for c in 0 1 2 3; do probe listtext Sentravo 1065 0 $c; done | tr '\n' '|')
  [ "$cells" = "file access denied.|a.txt|net.exe|10.0.0.7|" ] || fail "the top row: $cells"
}

# A folder encrypted through Zelmor's menu, then its containers decrypted back. An empty file is
# refused (and logged) and stays as it is.
step_zelmor_crypt() {
  set_password
  rm -rf "$data/crypt" "$run/expected"
  make_tree "$data/crypt/docs"
  cp -r "$data/crypt/docs" "$run/expected"
  zelmor 0 "$data_win\\crypt\\docs"
  local files containers
  files=$(cd "$run/expected" && find . -type f -size +0 | sort)
  containers=$(cd "$data/crypt/docs" && find . -type f -name '*.xnk' | sort)
  [ "$(echo "$containers" | sed 's/\.xnk$//')" = "$files" ] || fail "containers: $containers for files: $files"
  [ "$(sql "select count(*) from log where message = 'The file size is zero.  The encryption failed.' and path = ?" \
        "$data_win\\crypt\\docs\\empty.dat")" = 1 ] || fail "the empty file was not logged: $(sql "select * from log")"
  [ "$(cat "$run/zelmor.box")" = $'1 error(s) occurred\nThe file size is zero.  The encryption failed.' ] ||
    fail "the report: $(cat "$run/zelmor.box")"
  # The originals go; the containers alone must give them back.
  local f list=()
  while read -r f; do rm "$data/crypt/docs/$f"; list+=("$data_win\\crypt\\docs\\${f#./}.xnk"); done <<<"$files"
  zelmor 2 "${list[@]//\//\\}"
  (cd "$data/crypt/docs" && find . -type f -name '*.xnk' -delete)
  same_tree "$run/expected" "$data/crypt/docs"
}

# A self-extractor of a folder through Zelmor's menu, unpacked by running it (decrypt.exe's
# dialogs): the tree comes out as it went in. The writer packs files only and leaves empty ones
# out.
step_self_extractor() {
  set_password
  rm -rf "$data/sfx" "$run/expected"
  make_tree "$data/sfx/trip"
  cp -r "$data/sfx/trip" "$run/expected"
  rm -f "$run/expected/empty.dat"
  zelmor 1 "$data_win\\sfx\\trip"
  # The program is named as asked; the intermediate ZIP and its container are gone.
  local program=./Trip.exe
  [ "$(cd "$data/sfx" && ls -A | LC_ALL=C sort | tr '\n' ' ')" = "Trip.exe trip " ] ||
    fail "the self-extractor's folder holds: $(ls -A "$data/sfx")"
  mkdir -p "$data/unpacked"
  "$wine" "$data_win\\sfx\\${program#./}" >"$run/sfx.out" 2>&1 &
  local pid=$! select="Select a folder to save extracted files" entry="Enter password"
  sfx_probe() { "$wine" "$probe_exe" --process "${program#./}" "$@" | tr -d '\r'; }
  sfx_probe window "$select" 30000 >/dev/null || fail "no folder dialog"
  sfx_probe settext "$select" 1009 "$data_win\\unpacked\\" && sfx_probe click "$select" 1 || fail "cannot choose the folder"
  sfx_probe window "$entry" 30000 >/dev/null || fail "no password dialog"
  sfx_probe settext "$entry" 1001 "$password" && sfx_probe click "$entry" 1006 || fail "cannot enter the password"
  wait_for 60 '! kill -0 $pid' || fail "the self-extractor did not end"
  same_tree "$run/expected" "$data/unpacked/trip"
}

# A container opened through its association: the Dispatcher hands it to the user instance, which
# decrypts it into the work folder and opens it with its program; the stand-in editor (a command
# associated with the extension) changes it and ends, and the change is encrypted back.
step_dispatcher_open() {
  set_password
  "$wine" reg add 'HKCR\.e2enote' /ve /d e2enote /f >/dev/null 2>&1 &&
    "$wine" reg add 'HKCR\e2enote\shell\open\command' /ve /d 'cmd /c echo edited>>"%1"' /f >/dev/null 2>&1 ||
    fail "cannot associate the stand-in editor"
  rm -rf "$data/open"
  mkdir -p "$data/open"
  printf 'before\r\n' >"$data/open/memo.e2enote"
  # An old time, which the copy takes: the editor's write a moment later counts as a change.
  touch -d '2024-05-06 07:08:10' "$data/open/memo.e2enote"
  zelmor 0 "$data_win\\open\\memo.e2enote"
  local container
  container=$(cd "$data/open" && ls ./*.xnk | head -1)
  [ -n "$container" ] || fail "no container"
  rm -f "$data/open/memo.e2enote"
  local before
  before=$(sha256sum "$data/open/$container")
  USER=$user "$wine" start "$data_win\\open\\${container#./}" >/dev/null 2>&1 || fail "the association did not start"
  wait_for 60 'test "$(sha256sum "$data/open/$container")" != "$before"' || fail "the change was not encrypted back"
  # The editor has ended: its copy leaves the work folder.
  wait_for 20 'test -z "$(find "$profile/AppData/Local/Chromlet" -type f)"' ||
    fail "copies left: $(find "$profile/AppData/Local/Chromlet" -type f)"
  zelmor 2 "$data_win\\open\\${container#./}"
  printf 'before\r\nedited\r\n' >"$run/memo.expected"
  cmp "$run/memo.expected" "$data/open/memo.e2enote" || fail "the edited copy differs"
}

# A secured folder added through the main window's dialog is published to the filter side.
step_secured_folder() {
  mkdir -p "$data/vault"
  USER=SYSTEM "$wine" "$session_probe" write auto_enc_dir browser_init "$data_win\\vault" >/dev/null ||
    fail "cannot preset the folder browser"
  probe post Sentravo 0x111 32785 || fail "cannot send the command"
  probe window "Secured Folders" 20000 >/dev/null || fail "no secured folders dialog"
  probe click "Secured Folders" 1049 || fail "cannot press Add"
  # The browser starts in the folder the user chose last (browser_init). Wine's browser finds that
  # folder by comparing the tree's items with the path's, file times included, so a read of the
  # folder between the two (its access time moves) leaves the selection where it began. Then the
  # folder is clicked in the tree as a user would: asked for by its path once more, which opens
  # the tree at least down to the drive (an item named " (C:)", having no label), then opened
  # from the drive by the folders' names.
  local browser=フォルダーの参照 # Wine's own title, in Japanese
  probe window "$browser" 20000 >/dev/null || fail "no folder browser"
  local selected='test "$(probe text "$browser" 14149)" = vault'
  local attempt=0
  until wait_for 3 "$selected"; do
    attempt=$((attempt + 1))
    [ $attempt -le 20 ] || fail "the browser did not select the folder: '$(probe text "$browser" 14149)'"
    probe browse-select "$browser" "$data_win\\vault" || fail "cannot ask the browser for the folder"
    probe tree-select "$browser" ' (C:)' e2e vault || echo "the tree has no C:\\e2e\\vault yet (attempt $attempt)" >&2
  done
  probe click "$browser" 1 || fail "cannot choose the folder"
  wait_for 20 'test "$(sql "select count(*) from guarded_folders where path = ?" "$data_win\\vault")" = 1' ||
    fail "not stored: $(sql "select * from guarded_folders")"
  probe click "Secured Folders" 1079 || fail "cannot close the dialog"
  local wanted
  wanted=$(python3 -c 'import sys; print("\\Device\\HarddiskVolume1\\e2e\\vault".encode("utf-16-le").hex())')
  wait_for 20 'filter dump | grep -q "$wanted"' || fail "not published: $(filter dump)"
}

# Watched folders, told to the background instance by the stand-in for the program outside the
# suite (nothing on the user's desktop reaches that window): files that appear become shareable
# containers, and those already there are queued on request.
step_watched() {
  local trigger
  trigger=$(find "${SENTRAVO_WIN64_DIR:?}" -name watch_trigger.exe -not -path '*/run/*' -print -quit)
  [ -n "$trigger" ] || fail "watch_trigger.exe is not built"
  set_password
  mkdir -p "$data/watched"
  printf 'already here' >"$data/watched/old.txt"
  USER=SYSTEM "$wine" "$session_probe" write auto_enc_dir watching_dir "$data_win\\watched|1" >/dev/null &&
    USER=SYSTEM "$wine" "$session_probe" write auto_enc_dir update 1 >/dev/null || fail "cannot store the watched folder"
  [ "$("$wine" "$trigger" rebuild | tr -d '\r')" = posted ] || fail "the rebuild was not posted"
  wait_for 20 'test "$(probe event "Global\\KESTROVAN_EVENT_OPTION_UPDATE")" = set' || fail "the watch was not rebuilt"
  printf 'new here' >"$data/watched/new.txt"
  wait_for 30 'test -s "$data/watched/new.txt.xnk" -a ! -e "$data/watched/new.txt"' ||
    fail "a new file was not encrypted: $(ls "$data/watched")"
  [ -e "$data/watched/old.txt" ] || fail "a file already there was taken without the request"
  [ "$("$wine" "$trigger" queue | tr -d '\r')" = posted ] || fail "the queue request was not posted"
  wait_for 30 'test -s "$data/watched/old.txt.xnk" -a ! -e "$data/watched/old.txt"' ||
    fail "a file already there was not encrypted: $(ls "$data/watched")"
}

# The prefix is kept between runs (it takes seconds to make); the user's data starts afresh.
mkdir -p "$run"
rm -rf "$profile" "$data"
bash "$root/scripts/suite.sh" start >"$run/start.out" 2>&1 || { cat "$run/start.out" >&2; fail "the suite did not start"; }
started=1
export DISPLAY
. "$run/suite.state"
DISPLAY=$display
for step in "${steps[@]}"; do
  "step_$step"
  echo "step $step: passed"
done
step=stop
started=''
bash "$root/scripts/suite.sh" stop >"$run/stop.out" 2>&1 || { cat "$run/stop.out" >&2; fail "the stop failed"; }
echo "suite end to end: passed (${steps[*]})"
