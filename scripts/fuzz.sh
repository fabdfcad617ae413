#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) in build-fuzz and runs
# each for its share of the given time, starting from the committed seeds.
# Exits non-zero on any finding; the failing input is left in
# build-fuzz/artifacts/.
#   scripts/fuzz.sh [seconds]      total time for all targets (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
total=${1:-60}
build="$root/build-fuzz"
# target:seed folder in fuzz/corpus (and its dictionary in fuzz/dict, leak
# suppressions in fuzz/lsan):longest input
runs=(
  fuzz_rxassembler:receive:600
  fuzz_serial_receive:receive:600
  fuzz_statusrecord:statusrecord:600
  fuzz_versiontext:versiontext:300
  fuzz_paramimage:paramimage:300
  fuzz_snapshotfile:snapshotfile:8192
  fuzz_settings:settings:2048
)
targets=("${runs[@]%%:*}")

case $total in
  ''|*[!0-9]*) echo "fuzz: seconds must be a whole number, not '$total'" >&2; exit 2 ;;
esac

echo "=== fuzz: configure $build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQUORVEL_FUZZ=ON -DQUORVEL_TESTS=OFF >/dev/null
echo "=== fuzz: build ${targets[*]}"
cmake --build "$build" --target "${targets[@]}" -j"${JOBS:-$(nproc)}"

share=$(( total / ${#targets[@]} ))
[ "$share" -ge 1 ] || share=1
mkdir -p "$build/artifacts"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

failed=()
for run in "${runs[@]}"; do
  IFS=: read -r t seeds max_len <<<"$run"
  corpus="$build/corpus/$t"
  mkdir -p "$corpus"
  echo "=== fuzz: $t for ${share}s"
  dict=()
  [ -f "$root/fuzz/dict/$seeds.dict" ] && dict=(-dict="$root/fuzz/dict/$seeds.dict")
  lsan="print_suppressions=0"
  [ -f "$root/fuzz/lsan/$seeds.supp" ] && lsan+=":suppressions=$root/fuzz/lsan/$seeds.supp"
  # New inputs go to the first directory; the committed seeds stay untouched.
  if ! LSAN_OPTIONS="$lsan" "$build/bin/$t" "$corpus" "$root/fuzz/corpus/$seeds" \
      -max_total_time="$share" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
      "${dict[@]}" -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" 2>"$build/$t.log"; then
    tail -n 40 "$build/$t.log" >&2
    failed+=("$t")
  else
    grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$build/$t.log" || true
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "=== fuzz: findings in ${failed[*]} (inputs in $build/artifacts)" >&2
  exit 1
fi
echo "=== fuzz: no findings"
