#!/usr/bin/env bash
# Firmware soak: builds bin/quorvel-firmware-soak and runs [transactions]
# (default 50) whole firmware transactions of the window (offscreen) against
# the simulated unit and its boot loader, through the real dfu-util, while the
# boot loader's faults cycle: busy, late, too late, write error, leaving the
# bus, re-enumerating, going silent, absent, another device in DFU mode, none.
# Prints one line per transaction and a table; exits non-zero on a wrong
# verdict, a hang or a unit left without firmware at the end.
#   scripts/firmware-soak.sh           50 transactions
#   scripts/firmware-soak.sh 10        every fault class once
#   BUILD_DIR=build-x scripts/firmware-soak.sh
# The window's settings, session log and the run's events stay in
# <build dir>/firmware-soak for a look afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
count=${1:-50}
build=${BUILD_DIR:-build}
case $build in /*) ;; *) build=$root/$build ;; esac

if ! [[ $count =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: scripts/firmware-soak.sh [transactions]" >&2
  exit 2
fi

bash scripts/setup.sh
if [ -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" >/dev/null
else
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target quorvel-firmware-soak

echo "Run on $(date -u '+%Y-%m-%d %H:%M UTC'), $(uname -m), $(nproc) cores"
exec "$build/bin/quorvel-firmware-soak" --transactions "$count" --workdir "$build/firmware-soak"
