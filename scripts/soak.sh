#!/usr/bin/env bash
# Long-run soak and fault run: builds bin/quorvel-soak and runs the program's
# window (offscreen) against the simulated controller for [minutes] (default
# 10) while the controller's faults cycle: dropped and late replies,
# duplicated counters, wrong version, noise, hang-up and return. Prints the
# figures of the run; exits non-zero on a crash, a stuck link or, for runs of
# 10 minutes and more, RSS growth of 2 MiB or more per 10 minutes.
#   scripts/soak.sh            10 minutes
#   scripts/soak.sh 1          one minute
#   BUILD_DIR=build-x scripts/soak.sh 5
# The window's settings, session log and the run's events stay in
# <build dir>/soak for a look afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
minutes=${1:-10}
build=${BUILD_DIR:-build}
case $build in /*) ;; *) build=$root/$build ;; esac

if ! [[ $minutes =~ ^[0-9]+([.][0-9]+)?$ ]]; then
  echo "usage: scripts/soak.sh [minutes]" >&2
  exit 2
fi

bash scripts/setup.sh
# Configure every time: a build directory made before the harness existed
# does not know its target yet.
if [ -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" >/dev/null
else
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target quorvel-soak

judge=()
if awk -v m="$minutes" 'BEGIN { exit !(m >= 10) }'; then
  judge=(--judge-rss)
fi
exec "$build/bin/quorvel-soak" --minutes "$minutes" --workdir "$build/soak" "${judge[@]}"
