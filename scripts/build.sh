#!/usr/bin/env bash
# Configures and builds the three builds in build/<name>: win64 (x86_64 Windows, tests under
# Wine), win32 (i686 Windows, release configuration, no tests) and native (portable code under
# AddressSanitizer and UndefinedBehaviorSanitizer). Arguments: the builds to make (default all),
# then optionally "--" and the targets to build in each (a target a build lacks is left out;
# without targets, everything its tests need).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deps=${SENTRAVO_CACHE:-/var/cache/sentravo-deps}
broot=${SENTRAVO_BUILD_DIR:-$root/build}
builds=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do builds+=("$1"); shift; done
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#builds[@]} -gt 0 ] || builds=(win64 win32 native)

# ccache keeps compiled objects (the 9 MB SQLite amalgamation above all) between clean clones.
export CCACHE_DIR=${CCACHE_DIR:-$deps/ccache}
export CCACHE_BASEDIR=$root
export CCACHE_NOHASHDIR=1
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

configure() { # name, cmake arguments...
  local name=$1; shift
  local dir=$broot/$name
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$root" -B "$dir" -G Ninja -DSENTRAVO_DEPS_DIR="$deps" "${launcher[@]}" "$@" >/dev/null
  fi
}

for b in "${builds[@]}"; do
  case $b in
    win64)  configure win64 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-x86_64-mingw.cmake" -DCMAKE_BUILD_TYPE=Release ;;
    win32)  configure win32 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i686-mingw.cmake" -DCMAKE_BUILD_TYPE=Release ;;
    native) configure native -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSENTRAVO_SANITIZE=ON ;;
    *) echo "unknown build '$b' (win64, win32, native)" >&2; exit 2 ;;
  esac
done

# The builds share the machine's cores; run them one after another, each with all cores.
for b in "${builds[@]}"; do
  echo "== building $b"
  if [ ${#targets[@]} -eq 0 ]; then
    cmake --build "$broot/$b"
    continue
  fi
  wanted=()
  for t in "${targets[@]}"; do
    ninja -C "$broot/$b" -t query "$t" >/dev/null 2>&1 && wanted+=("$t")
  done
  cmake --build "$broot/$b" --target "${wanted[@]}"
done
