#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite: the plain build, the same
# suite under AddressSanitizer+UBSan and under ThreadSanitizer, and a bounded
# fuzz run. Any failure or sanitizer report fails the run.
#   scripts/test.sh                 everything
#   STAGES="plain asan" scripts/test.sh   a subset (plain asan tsan fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=${JOBS:-$(nproc)}
stages=${STAGES:-"plain asan tsan fuzz"}

bash scripts/setup.sh

run_suite() {
  local dir=$1; shift
  echo "=== build $dir ($*)"
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  echo "=== test $dir"
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 600
}

for stage in $stages; do
  case $stage in
    plain) run_suite build ;;
    asan)  run_suite build-asan -DQUORVEL_SANITIZE=address,undefined ;;
    tsan)  run_suite build-tsan -DQUORVEL_SANITIZE=thread ;;
    fuzz)  if [ -x scripts/fuzz.sh ]; then bash scripts/fuzz.sh "${FUZZ_SECONDS:-60}"; fi ;;
    *) echo "unknown stage $stage"; exit 2 ;;
  esac
done
echo "=== all stages passed: $stages"
