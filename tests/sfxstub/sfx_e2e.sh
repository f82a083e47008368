#!/usr/bin/env bash
# decrypt.exe end to end on the test display: a self-extractor of a folder tree (Japanese names
# under code page 932, an empty folder) is run, its two dialogs are driven as a user would (a
# folder that does not exist, then the chosen one; a wrong password, then the right one), and the
# tree must come out byte for byte with its times. Screenshots of both dialogs and the failure
# box go to the output folder.
# With "writer" the self-extractor comes from the program's own writer (sfx_build.exe), which
# packs files only and leaves empty ones out: those the tree holds are left out of the check.
#   sfx_e2e.sh <output folder> <decrypt.exe> <sfx_make.exe | sfx_build.exe> <winprobe.exe> [writer]
set -u -o pipefail
out=$1 stub=$2 make=$3 probe_exe=$4 maker=${5:-test}
wine=${SENTRAVO_WINE64:?}
export LANG=ja_JP.UTF-8
work=$(mktemp -d)
pids=()

fail() { echo "FAIL (sfx e2e): $*" >&2; exit 1; }
cleanup() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT
winpath() { local p=$1; echo "Z:${p//\//\\}"; }
# winprobe's lines end in CR LF.
probe() { "$wine" "$probe_exe" --process Holiday.exe "$@" | tr -d '\r'; }

select_title="Select a folder to save extracted files"
password_title="Enter password"

# Crops one window (winprobe's "iconic=0 x y w h") out of a capture of the screen.
# The frame is drawn a moment after the window shows: capture again until its caption bar holds
# more than one colour.
shot() { # name, rect line
  local name=$1 rect=$2 colours=0
  read -r _ x y w h <<<"$rect"
  for _ in $(seq 50); do
    import -display "$DISPLAY" -window root "$work/screen.png" || fail "screen capture failed"
    convert "$work/screen.png" -crop "${w}x${h}+${x}+${y}" +repage "$out/$name.png" || fail "crop of $name"
    colours=$(convert "$out/$name.png" -crop "${w}x18+0+2" +repage -format %k info:)
    [ "$colours" -gt 2 ] && return 0
    sleep 0.1
  done
  fail "the frame of $name was not drawn"
}

mkdir -p "$out" "$work/src/写真/ソフト" "$work/src/empty" "$work/prog" "$work/dest"
rm -f "$out"/*.png
printf 'plain text\r\n' >"$work/src/readme.txt"
head -c 300000 /dev/urandom >"$work/src/写真/表示.bin"
printf 'report' >"$work/src/写真/ソフト/報告書.doc"
: >"$work/src/空.txt"
# ZIP entries keep times to two seconds.
find "$work/src" -type f -exec touch -d '2024-05-06 07:08:10' {} +

if [ "$maker" = writer ]; then
  left=$("$wine" "$make" "$(winpath "$work/prog/Holiday.exe")" "パスワード" "$(winpath "$work/src")" | tr -d '\r' |
         iconv -f CP932 -t UTF-8) || fail "sfx_build"
  [ "$left" = "$(winpath "$work/src/空.txt")" ] || fail "the writer left out '$left'"
  [ "$(ls -A "$work/prog")" = "Holiday.exe" ] || fail "the build left $(ls -A "$work/prog")"
  rm -r "$work/src/空.txt" "$work/src/empty"
else
  "$wine" "$make" "$(winpath "$stub")" "$(winpath "$work/prog/Holiday.exe")" "パスワード" "$(winpath "$work/src")" \
    >/dev/null || fail "sfx_make"
fi

# There is no window manager on the test display: Wine draws this program's frames itself.
"$wine" reg add 'HKCU\Software\Wine\AppDefaults\Holiday.exe\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
"$wine" "$(winpath "$work/prog/Holiday.exe")" &
pids+=($!)

# The folder dialog proposes the program's own folder.
rect=$(probe window "$select_title" 30000) || fail "the folder dialog did not appear"
proposed=$(probe text "$select_title" 1009)
[ "$proposed" = "$(winpath "$work/prog")" ] || fail "proposed folder '$proposed'"
shot select_folder "$rect"

# "Refer to..." opens the folder browser (Wine's own title in Japanese); while it is open, OK
# and Cancel of the folder dialog do nothing, and cancelling it keeps the folder.
browser_title="フォルダーの参照"
probe click "$select_title" 1010 || fail "click Refer to"
rect=$(probe window "$browser_title" 30000) || fail "the folder browser did not appear"
shot folder_browser "$rect"
probe click "$select_title" 1 || fail "click OK while browsing"
probe click "$select_title" 2 || fail "click Cancel while browsing"
probe nobox "Encrypted Self Extractor" 1000 || fail "a box while browsing"
probe click "$browser_title" 2 || fail "cancel the browser"
for _ in $(seq 100); do
  [ "$(probe count "$browser_title")" = "0" ] && break
  sleep 0.1
done
[ "$(probe count "$select_title")" = "1" ] || fail "the folder dialog ended while browsing"
[ "$(probe text "$select_title" 1009)" = "$(winpath "$work/prog")" ] || fail "a cancelled browser changed the folder"

probe settext "$select_title" 1009 "$(winpath "$work/missing")" || fail "settext"
probe click "$select_title" 1 || fail "click OK"
text=$(probe answer "Encrypted Self Extractor" 10000 1) || fail "no box for a missing folder"
[ "$text" = "Entered folder path is invalid." ] || fail "box text '$text'"
probe settext "$select_title" 1009 "$(winpath "$work/dest")\\" || fail "settext"
probe click "$select_title" 1 || fail "click OK"

rect=$(probe window "$password_title" 30000) || fail "the password dialog did not appear"
shot password "$rect"
probe settext "$password_title" 1001 "ぱすわーど" || fail "settext"
probe click "$password_title" 1006 || fail "click Extract"
rect=$(probe boxrect "復元" 30000) || fail "no box for a wrong password"
shot wrong_password "$rect"
text=$(probe answer "復元" 5000 1) || fail "the wrong-password box went"
[ "$text" = "The password is unmatched.  The decryption failed." ] || fail "wrong password box '$text'"
# The attempt ends once the box is answered: its copy of the container goes.
for _ in $(seq 100); do
  [ "$(ls -A "$work/prog")" = "Holiday.exe" ] && break
  sleep 0.1
done
[ "$(ls -A "$work/prog")" = "Holiday.exe" ] || fail "left in the program's folder: $(ls -A "$work/prog")"
[ -z "$(ls -A "$work/dest")" ] || fail "a wrong password wrote $(ls -A "$work/dest")"

probe window "$password_title" 10000 >/dev/null || fail "the password dialog closed after a wrong password"
probe settext "$password_title" 1001 "パスワード" || fail "settext"
probe click "$password_title" 1006 || fail "click Extract"
for _ in $(seq 300); do
  [ "$(probe count "$password_title")" = "0" ] && break
  sleep 0.1
done
[ "$(probe count "$password_title")" = "0" ] || fail "the password dialog stayed open"

diff -r "$work/src" "$work/dest" >&2 || fail "the extracted tree differs"
while IFS= read -r -d '' f; do
  rel=${f#"$work/src/"}
  [ "$(stat -c %Y "$f")" = "$(stat -c %Y "$work/dest/$rel")" ] || fail "time of $rel"
done < <(find "$work/src" -type f -print0)
[ "$(ls -A "$work/prog")" = "Holiday.exe" ] || fail "left in the program's folder: $(ls -A "$work/prog")"
echo "extracted $(find "$work/dest" | wc -l) paths; saved: $(cd "$out" && ls ./*.png | tr '\n' ' ')"
