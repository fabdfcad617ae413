#!/usr/bin/env bash
# The GUI thread's longest stall on the USB channel: builds quorvel-usb-stall
# and runs it for [seconds] (default 10) against the libusb stand-in answering
# with the simulated controller, after the same timer alone for as long (the
# floor: what the machine's scheduler costs by itself). Figures only; nothing
# here passes or fails.
#   scripts/usb-stall.sh [seconds]
#   BUILD_DIR=build scripts/usb-stall.sh 30     reuse a build directory
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-10}
build=${BUILD_DIR:-build-bench}
case $build in /*) ;; *) build=$root/$build ;; esac
case $seconds in
  ''|*[!0-9]*) echo "usage: scripts/usb-stall.sh [seconds]" >&2; exit 2 ;;
esac

if [ -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DQUORVEL_BENCH=ON >/dev/null
else
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_BENCH=ON -DQUORVEL_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j"${JOBS:-2}" --target quorvel-usb-stall >/dev/null
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
"$build/bin/quorvel-usb-stall" --floor "$seconds"
"$build/bin/quorvel-usb-stall" "$seconds"
