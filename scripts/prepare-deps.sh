#!/usr/bin/env bash
# Prepares a Debian 12 machine to build and test Sentravo. Idempotent; run as root.
# Installs the packages, fetches Debian's sqlite3 and zlib sources and generates the
# SQLite amalgamation into a cache outside the clone (SENTRAVO_CACHE, default
# /var/cache/sentravo-deps). Prints the cache path on its last line.
set -euo pipefail

CACHE="${SENTRAVO_CACHE:-/var/cache/sentravo-deps}"
PACKAGES=(
  cmake ninja-build g++ make tcl dpkg-dev xz-utils bzip2 ca-certificates
  g++-mingw-w64-x86-64 g++-mingw-w64-i686 libz-mingw-w64-dev mingw-w64-tools
  wine64 xvfb xauth x11-utils xdotool imagemagick fonts-ipafont-gothic locales
  googletest libgtest-dev libgmock-dev libboost-dev
  libsqlite3-dev zlib1g-dev libminizip-dev openssl ccache python3
)

say() { echo "prepare-deps: $*" >&2; }
fail() { say "FAILED: $*"; exit 1; }

[ "$(id -u)" = 0 ] || fail "must run as root (it installs packages)"

# apt and dpkg refuse to run while another apt holds the lock: wait, then retry.
apt_retry() {
  local n=0
  until DEBIAN_FRONTEND=noninteractive "$@"; do
    n=$((n + 1))
    [ $n -lt 30 ] || fail "'$*' kept failing (dpkg lock held or archive unreachable)"
    say "'$1' failed or dpkg is locked; retrying in 10 s ($n/30)"
    sleep 10
  done
}

have_all_packages() {
  local p
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || return 1
  done
}

has_deb_src() {
  grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/ 2>/dev/null
}

updated=0
if ! has_deb_src; then
  say "adding a deb-src entry for bookworm"
  cat > /etc/apt/sources.list.d/sentravo-deb-src.sources <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  apt_retry apt-get update -q
  updated=1
fi

if ! have_all_packages; then
  [ $updated = 1 ] || apt_retry apt-get update -q
  apt_retry apt-get install -y -q --no-install-recommends "${PACKAGES[@]}"
  updated=1
fi

# Japanese tests need the ja_JP.UTF-8 locale.
if ! locale -a 2>/dev/null | grep -qi '^ja_JP.utf8$'; then
  sed -i 's/^# *ja_JP.UTF-8 UTF-8/ja_JP.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' >> /etc/locale.gen
  locale-gen >/dev/null || fail "locale-gen for ja_JP.UTF-8"
fi

mkdir -p "$CACHE"
dl="$CACHE/download"
mkdir -p "$dl" && chmod 777 "$dl"

# apt-get source needs the source index; refresh it once if the lookup finds nothing.
source_version() {
  local v
  v=$(apt-cache madison "$1" 2>/dev/null | awk -F'|' '/bookworm\/main Sources/ {gsub(/ /,"",$2); print $2; exit}')
  if [ -z "$v" ] && [ $updated = 0 ]; then
    apt_retry apt-get update -q >&2; updated=1
    v=$(apt-cache madison "$1" 2>/dev/null | awk -F'|' '/bookworm\/main Sources/ {gsub(/ /,"",$2); print $2; exit}')
  fi
  [ -n "$v" ] || fail "no bookworm/main source version of $1 (is the deb-src entry reachable?)"
  echo "$v"
}

fetch_source() { # name version destdir
  local name=$1 ver=$2 dest=$3
  [ -d "$dest" ] && return 0
  say "fetching source of $name $ver"
  rm -rf "$dl/$name" && mkdir -p "$dl/$name" && chmod 777 "$dl/$name"
  (cd "$dl/$name" && apt_retry apt-get source -q --download-only "$name=$ver") || fail "apt-get source $name=$ver"
  local dsc
  dsc=$(ls "$dl/$name"/*.dsc | head -1)
  dpkg-source --no-check -x "$dsc" "$dest.tmp" >/dev/null || fail "dpkg-source -x $dsc"
  mv "$dest.tmp" "$dest"
  # dpkg-source leaves copies of the upstream tarballs beside the destination.
  rm -f "$(dirname "$dest")"/*.orig*.tar.* "$(dirname "$dest")"/*.debian.tar.* "$(dirname "$dest")"/*.diff.gz
}

# SQLite amalgamation, generated from Debian's patched source.
if [ ! -f "$CACHE/sqlite/sqlite3.c" ] || [ ! -f "$CACHE/sqlite/sqlite3.h" ]; then
  v=$(source_version sqlite3)
  rm -rf "$CACHE/sqlite3-src"
  fetch_source sqlite3 "$v" "$CACHE/sqlite3-src"
  gen="$CACHE/sqlite-gen"
  rm -rf "$gen" && mkdir -p "$gen"
  say "generating the SQLite amalgamation"
  (cd "$gen" && make -s -j"$(nproc)" -f ../sqlite3-src/main.mk TOP=../sqlite3-src \
      BCC="gcc -O2" TCC="gcc -O2" NAWK=awk sqlite3.c >/dev/null) || fail "sqlite3.c generation"
  mkdir -p "$CACHE/sqlite.tmp"
  cp "$gen/sqlite3.c" "$gen/sqlite3.h" "$CACHE/sqlite.tmp/"
  rm -rf "$CACHE/sqlite" && mv "$CACHE/sqlite.tmp" "$CACHE/sqlite"
  rm -rf "$gen" "$CACHE/sqlite3-src"
fi

# minizip sources from zlib's main-suite source package (the security suite's source 404s).
if [ ! -f "$CACHE/minizip/zip.c" ]; then
  v=$(source_version zlib)
  rm -rf "$CACHE/zlib-src"
  fetch_source zlib "$v" "$CACHE/zlib-src"
  mkdir -p "$CACHE/minizip.tmp"
  for f in ioapi.c ioapi.h zip.c zip.h unzip.c unzip.h iowin32.c iowin32.h crypt.h; do
    cp "$CACHE/zlib-src/contrib/minizip/$f" "$CACHE/minizip.tmp/" || fail "minizip file $f missing"
  done
  rm -rf "$CACHE/minizip" && mv "$CACHE/minizip.tmp" "$CACHE/minizip"
  rm -rf "$CACHE/zlib-src"
fi

rm -rf "$dl"
echo "$CACHE"
