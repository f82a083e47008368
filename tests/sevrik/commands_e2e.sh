#!/usr/bin/env bash
# The main window's commands under Wine, as a user reaches them: the options sheet (its tabs, no
# Apply or Help button, the General page's three switches published to the filter side's
# stand-in), the secured-folders dialog, both password commands, the help command without a help
# file, the text search and the log window (commands no menu carries, posted as another program
# would). Saves a screenshot of each dialog.
#   commands_e2e.sh <sevrik.exe> <filter_standin.exe> <winprobe.exe> <screenshot folder>
set -u
sevrik=$1 standin=$2 probe_exe=$3 shots=$4
wine=${SENTRAVO_WINE64:?}
user=commandse2e
profile=$WINEPREFIX/drive_c/users/$user
store=$profile/AppData/Local/ChromletStore
work=$(mktemp -d)
user_pid=''

fail() { echo "FAIL (commands): $*" >&2; exit 1; }
. "$(dirname "$0")/../standins/filter_standin.sh"
probe() { "$wine" "$probe_exe" --process sevrik.exe "$@" | tr -d '\r'; return "${PIPESTATUS[0]}"; }
# Window titles in Japanese reach winprobe through the Japanese code page.
probe_ja() { LANG=ja_JP.UTF-8 "$wine" "$probe_exe" --process sevrik.exe "$@" | tr -d '\r'; return "${PIPESTATUS[0]}"; }

cleanup() {
  if [ -n "$user_pid" ]; then kill "$user_pid" 2>/dev/null; wait "$user_pid" 2>/dev/null; fi
  filter_standin_stop
  rm -rf "$work" "$store"
}
trap cleanup EXIT

filter_standin_start "$wine" "$standin" "$work" --system 38 '\Device\HarddiskVolume1\windows'

wait_for() { # seconds, then a shell condition, evaluated afresh each time
  local limit=$1 condition=$2
  for _ in $(seq $((limit * 10))); do eval "$condition" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

shot() { # the probe to use, the window's title, the file name
  local rect x y w h
  rect=$("$1" window "$2" 10000) || fail "no window '$2' to capture"
  read -r _ x y w h <<<"$rect"
  sleep 0.5 # painted
  import -display "$DISPLAY" -window root -crop "${w}x${h}+${x}+${y}" +repage "$shots/$3" || fail "capture of $3"
}

command() { probe post Sentravo 0x111 "$1" || fail "cannot post command $1"; }

mkdir -p "$profile/AppData/Local" "$profile/Documents" "$shots"
rm -rf "$store"
# The Japanese code page, as on the systems the program is made for: its Japanese captions and texts.
USER=$user LANG=ja_JP.UTF-8 "$wine" "$sevrik" &
user_pid=$!
probe window Sentravo 30000 >/dev/null || fail "no main window"

# Options: five tabs in order, neither Apply nor Help; the General page's switches on, then OK.
command 32782
probe window Options 10000 >/dev/null || fail "no options sheet"
tabs=$(probe tabs Options | tr '\n' '|')
[ "$tabs" = "General|File Encryption|File Decryption|Encrypted Self Extractor|Secured Folders|" ] || fail "tabs: $tabs"
[ "$(probe shown Options 0x3021)" = 0 ] || fail "an Apply button is shown"
[ "$(probe shown Options 9)" = 0 ] || fail "a Help button is shown"
probe page Options 0 || fail "cannot show the General page"
for id in 1113 1123 1126; do probe tick Options $id || fail "cannot tick $id"; done
shot probe Options options_general.png
probe click Options 1 || fail "cannot press OK"
wait_for 10 'test "$(probe count Options)" = 0' || fail "the sheet stayed"

# The filter side finds the user's three switches: blocked USB copies (0), blocked copies to other
# folders (2), no recycle bin (8), each under the user's key.
switches=$(filter_standin_command dump | python3 -c '
import sys
reply = sys.stdin.read().split()
block = bytes.fromhex(reply[2]) if len(reply) > 2 else b""
def records(data):
    at = 0
    while at + 4 <= len(data):
        length = int.from_bytes(data[at:at + 2], "little")
        if length < 4: break
        yield int.from_bytes(data[at + 2:at + 4], "little"), data[at + 4:at + length]
        at += length
out = []
for kind, value in records(block):
    if kind in (20, 39, 42):
        children = list(records(value))
        key = children[0][1].decode("utf-16-le").rstrip("\0")
        out.append("%d:%d:%d" % (kind, len(key), int.from_bytes(children[1][1], "little")))
print(" ".join(sorted(out)))')
[ "$switches" = "20:40:0 39:40:2 42:40:8" ] || fail "published switches: $switches"
[ "$(probe event 'Global\KESTROVAN_NOTIFY_KEY_UPDATE')" = set ] || fail "no key update after OK"

# The secured-folders dialog.
command 32785
probe window 'Secured Folders' 10000 >/dev/null || fail "no secured-folders dialog"
shot probe 'Secured Folders' secured_folders.png
probe click 'Secured Folders' 1079 || fail "cannot close the secured folders"
wait_for 10 'test "$(probe count "Secured Folders")" = 0' || fail "the secured-folders dialog stayed"

# The files password, set with OK; the self-extractor password, left with Cancel and confirmed.
command 32796
probe window Password 10000 >/dev/null || fail "no files password dialog"
probe settext Password 1077 secret && probe settext Password 1078 secret || fail "cannot type the password"
shot probe Password password_files.png
probe click Password 1001 || fail "cannot press OK"
wait_for 10 'test "$(probe count Password)" = 0' || fail "the files password dialog stayed"
command 32772
probe window Password 10000 >/dev/null || fail "no self-extractor password dialog"
probe click Password 1094 || fail "cannot press Cancel"
question=$(probe answer Sentravo 10000 6) || fail "no question on Cancel"
[ -n "$question" ] || fail "an empty question on Cancel"
wait_for 10 'test "$(probe count Password)" = 0' || fail "the self-extractor password dialog stayed"

# Help without a help file beside the program: nothing is shown and the window goes on.
command 32798
probe nobox Sentravo 2000 || fail "a message came for the missing help file"

# The text search and the log window, posted as another program would.
command 32794
probe_ja window 'テキスト検索' 10000 >/dev/null || fail "no text search"
shot probe_ja 'テキスト検索' text_search.png
probe_ja post 'テキスト検索' 0x10 || fail "cannot close the text search"
wait_for 10 'test "$(probe_ja count "テキスト検索")" = 0' || fail "the text search stayed"
command 32792
probe_ja window 'ログ' 10000 >/dev/null || fail "no log window"
shot probe_ja 'ログ' log_window.png
probe_ja click 'ログ' 1 || fail "cannot close the log window"
wait_for 10 'test "$(probe_ja count "ログ")" = 0' || fail "the log window stayed"

probe post Sentravo 0x10 || fail "cannot close the main window"
for _ in $(seq 200); do kill -0 "$user_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$user_pid" 2>/dev/null && fail "sevrik did not end"
wait "$user_pid" 2>/dev/null
user_pid=''
echo "commands end to end: passed"
