#!/usr/bin/env bash
# Runs the coder's disk-fault cases with two drives of their own: S: on a 1 MiB file system that
# fills up, R: on a read-only one that holds "plain.txt". Both are mounted here and mapped into
# the test prefix for the run, then removed. Where mounting is not allowed, the cases run without
# the drives and report themselves skipped.
#   disk_faults.sh <coder_disk_fault_tests.exe>
set -u
exe=$1
wine=${SENTRAVO_WINE64:?}
root=$(mktemp -d /tmp/sentravo-coder-disks.XXXXXX)
small=$root/small readonly=$root/readonly
dosdevices=$WINEPREFIX/dosdevices
mounted=()

cleanup() {
  rm -f "$dosdevices/s:" "$dosdevices/r:"
  for m in "${mounted[@]}"; do umount "$m" 2>/dev/null; done
  rm -rf "$root"
}
trap cleanup EXIT

mkdir -p "$small" "$readonly"
if mount -t tmpfs -o size=1m tmpfs "$small" 2>/dev/null; then
  mounted+=("$small")
  if mount -t tmpfs -o size=1m tmpfs "$readonly" 2>/dev/null; then
    mounted+=("$readonly")
    printf 'the original in a read-only folder\n' >"$readonly/plain.txt"
    mount -o remount,ro "$readonly"
    ln -sfn "$small" "$dosdevices/s:"
    ln -sfn "$readonly" "$dosdevices/r:"
  fi
fi
if [ ${#mounted[@]} -lt 2 ]; then
  echo "mounting a small file system is not allowed here: the disk-fault cases are skipped"
fi
CODER_SMALL_DRIVE=S: CODER_READONLY_DRIVE=R: WINEDEBUG=-all "$wine" "$exe"
