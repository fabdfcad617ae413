#!/usr/bin/env bash
# Builds and runs every benchmark and prints one table, each figure with its
# floor or peer beside it. Figures only: nothing here passes or fails.
#
#   scripts/bench.sh                      about 8 minutes after the build
#   BENCH_SECONDS=10 BENCH_STARTS=3 BENCH_CPU_RUNS=2 scripts/bench.sh   a quicker, rougher run
#
# - Codec: CRC-16/ARC and whole-frame encoding of 10-, 17- and 255-byte frames,
#   ours beside Boost's crc_optimal<16, 0x8005, 0, 0, true, true> (bench_codec).
# - Pipeline: CPU per received status frame and per sent request through the
#   program's own code (bench_pipeline, offscreen).
# - Cadence and footprint: the real program against the simulated controller on
#   a pseudo-terminal for BENCH_SECONDS (quorvel-bench-run). The cadence floor is
#   the manager's sleeps alone (the 55 ms guard + the 70 ms turn) run in the
#   harness at the same time; the footprint floor is a bare Qt Widgets window
#   (main window, one label) built with the same toolchain. Two more runs of it
#   put the figures in context: with the OpenGL stack left unloaded as the
#   program does (start-up), and with its label showing a new number every
#   125 ms, the pace of the status records (CPU). That last one runs beside the
#   program, over the same seconds (quorvel-bench-run --beside), so both meet
#   the same load; the CPU ratio is taken BENCH_CPU_RUNS times (default 3) with
#   the live plot closed and as often with it open (--plot), median and range.
# Without a display everything runs under Xvfb. Raw outputs stay in
# build-bench/bench-results/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

if [ -z "${DISPLAY:-}" ] && [ -z "${QUORVEL_BENCH_UNDER_XVFB:-}" ]; then
  command -v xvfb-run >/dev/null || { echo "bench: no display and no xvfb-run (package xvfb)" >&2; exit 1; }
  export QUORVEL_BENCH_UNDER_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

seconds=${BENCH_SECONDS:-30}
starts=${BENCH_STARTS:-5}
cpu_runs=${BENCH_CPU_RUNS:-3}
build=$root/build-bench
out=$build/bench-results

[ -n "${BENCH_SKIP_SETUP:-}" ] || bash scripts/setup.sh
echo "bench: building in $build" >&2
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_BENCH=ON -DQUORVEL_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target quorvel-gui bench_codec bench_pipeline \
  quorvel-bare-window quorvel-bench-run >/dev/null
bin=$build/bin
rm -rf "$out"
mkdir -p "$out"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

gbench() {  # name, repetitions
  "$bin/$1" --benchmark_repetitions="$2" --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true --benchmark_color=false \
    --benchmark_out="$out/$1.csv" --benchmark_out_format=csv >"$out/$1.txt" 2>&1
}
echo "bench: codec" >&2
gbench bench_codec 9
echo "bench: pipeline" >&2
QT_QPA_PLATFORM=offscreen gbench bench_pipeline 5

echo "bench: program and bare window, $starts starts and ${seconds} s connected each" >&2
unset QT_QPA_PLATFORM
"$bin/quorvel-bench-run" --program "$bin/quorvel-gui" --sim --starts "$starts" --seconds "$seconds" \
  --beside "$bin/quorvel-bare-window" --workdir "$out/gui" >"$out/gui.txt"
"$bin/quorvel-bench-run" --program "$bin/quorvel-bare-window" --starts "$starts" --seconds "$seconds" \
  --workdir "$out/bare" >"$out/bare.txt"
QT_XCB_GL_INTEGRATION=none "$bin/quorvel-bench-run" --program "$bin/quorvel-bare-window" --starts "$starts" \
  --seconds 0 --workdir "$out/bare-nogl" >"$out/bare-nogl.txt"
echo "bench: CPU beside the live-label window, $cpu_runs runs each with the plot closed and open" >&2
cp "$out/gui.txt" "$out/cpu-closed-1.txt"
for run in $(seq 2 "$cpu_runs"); do
  "$bin/quorvel-bench-run" --program "$bin/quorvel-gui" --sim --seconds "$seconds" \
    --beside "$bin/quorvel-bare-window" --workdir "$out/cpu-closed-$run" >"$out/cpu-closed-$run.txt"
done
for run in $(seq 1 "$cpu_runs"); do
  "$bin/quorvel-bench-run" --program "$bin/quorvel-gui" --sim --plot --seconds "$seconds" \
    --beside "$bin/quorvel-bare-window" --workdir "$out/cpu-plot-$run" >"$out/cpu-plot-$run.txt"
done

# ---- the table

# Median CPU time (ns) of a Google Benchmark run from its CSV.
cpu_ns() {
  awk -F, -v n="\"$2_median\"" '$1 == n { printf ($4 < 100 ? "%.1f" : "%.0f"), $4 }' "$out/$1.csv"
}
kv() {  # file, key
  sed -n "s/^$2=//p" "$out/$1.txt" | head -n 1
}
ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN { if (a == "" || b == "" || b + 0 == 0) print "-"; else printf "%.2f", a / b }'
}
mib() {
  awk -v k="$1" 'BEGIN { if (k == "") print "-"; else printf "%.1f", k / 1024 }'
}
row() {
  printf '| %s | %s | %s | %s | %s |\n' "$@"
}

cpu_model=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
if [ -n "${QUORVEL_BENCH_UNDER_XVFB:-}" ]; then display="Xvfb"; else display="$DISPLAY"; fi
echo
echo "Quorvel GUI benchmarks, $(date '+%Y-%m-%d %H:%M %Z')"
echo "Machine: $(nproc) CPUs, $cpu_model; load average at start $load_before;" \
  "$(. /etc/os-release && echo "$PRETTY_NAME"), Qt $(pkg-config --modversion Qt5Core), RelWithDebInfo build;" \
  "display: $display"
echo
row "Figure" "Quorvel GUI" "Floor or peer" "Ratio" "Target"
row "---" "---:" "---:" "---:" "---"
for op in Crc Seal; do
  for size in 10 17 255; do
    ours=$(cpu_ns bench_codec "BM_${op}_Ours/$size")
    peer=$(cpu_ns bench_codec "BM_${op}_Boost/$size")
    if [ $op = Crc ]; then what="CRC-16/ARC of a $size-byte frame, ns"; else what="Frame encoding (header + CRC), $size bytes, ns"; fi
    row "$what" "$ours" "Boost $peer" "$(ratio "$ours" "$peer")" "ours ≤ Boost"
  done
done
rx=$(cpu_ns bench_pipeline BM_ReceiveStatusFrame)
rxp=$(cpu_ns bench_pipeline BM_ReceiveStatusFrameAndRepaint)
rxi=$(cpu_ns bench_pipeline BM_ReceiveParamImage)
rxip=$(cpu_ns bench_pipeline BM_ReceiveParamImageAndRepaint)
tx=$(cpu_ns bench_pipeline BM_SendRequest)
row "Received status frame: cutting, ring, acceptance, dispatch, UpdateStatusData; ns CPU" "$rx" "-" "-" "-"
row "The same with the window's repaint, offscreen; ns CPU" "$rxp" "-" "-" "-"
row "Received parameter image (the periodic parameter poll): the same path, UpdateParamData; ns CPU" "$rxi" "-" "-" "-"
row "The same with the window's repaint, offscreen; ns CPU" "$rxip" "-" "-" "-"
row "Sent request: queue, framing with CRC, write to the line; ns CPU" "$tx" "-" "-" "-"

reqs=$(kv gui requests_per_s)
ideal_rate=$(kv gui ideal_requests_per_s)
ideal=$(kv gui ideal_period_ms)
floor_rate=$(kv gui floor_per_s)
floor_median=$(kv gui floor_period_median_ms)
floor_p99=$(kv gui floor_period_p99_ms)
row "Requests per second against quorvel-sim, ${seconds} s" "$reqs" "sleeps alone $floor_rate (ideal $ideal_rate)" \
  "$(ratio "$reqs" "$floor_rate")" "= floor"
row "Request period, median, ms" "$(kv gui period_median_ms)" "sleeps alone $floor_median (ideal $ideal)" \
  "$(ratio "$(kv gui period_median_ms)" "$floor_median")" "= floor"
row "Request period, 99th percentile, ms" "$(kv gui period_p99_ms)" "sleeps alone $floor_p99 (ideal $ideal)" \
  "$(ratio "$(kv gui period_p99_ms)" "$floor_p99")" "= floor"
row "Replies missed (turns without an accepted reply) / requests" \
  "$(kv gui turns_without_reply) / $(kv gui requests)" "0" "-" "0"
row "Requests that reached the line late (a long period, then a short one)" "$(kv gui late_writes)" "-" "-" "-"
row "Link drops (\"Device disconnected\")" "$(kv gui link_drops)" "0" "-" "0"

# Median and range over the runs of a key, as "median (min-max)"; plain: median only.
spread() {  # file prefix, key, [plain]
  for f in "$out/$1"-*.txt; do sed -n "s/^$2=//p" "$f" | head -n 1; done | sort -g |
    awk -v plain="${3:-}" '{ v[NR] = $1 } END {
      if (NR == 0) { print "-"; exit }
      m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      if (plain != "" || NR == 1) printf "%.3g\n", m; else printf "%.3g (%.3g-%.3g)\n", m, v[1], v[NR] }'
}
bare_cpu=$(kv bare cpu_percent)
row "CPU share of one core while connected, % (median of $cpu_runs runs, range)" "$(spread cpu-closed cpu_percent)" \
  "bare window $bare_cpu; beside it, its label changing every 125 ms $(spread cpu-closed beside_cpu_percent)" \
  "$(spread cpu-closed cpu_ratio_to_beside) × live label" "≤ 1.25 × live label"
row "The same with the live plot open (quorvel-gui --plot), %" "$(spread cpu-plot cpu_percent)" \
  "live label beside it $(spread cpu-plot beside_cpu_percent)" \
  "$(spread cpu-plot cpu_ratio_to_beside) × live label" "≤ 2 × live label"
per_exchange=$(awk -v c="$(kv gui cpu_ms)" -v r="$(kv gui requests)" 'BEGIN { if (r > 0) printf "%.0f", 1000 * c / r; else print "-" }')
row "Whole-process CPU per request and reply, µs" "$per_exchange" "-" "-" "-"
gui_hwm=$(kv gui hwm_kib)
bare_hwm=$(kv bare hwm_kib)
row "Peak RSS, MiB" "$(mib "$gui_hwm")" "bare window $(mib "$bare_hwm")" "$(ratio "$gui_hwm" "$bare_hwm")" "≤ 1.5 × bare"
gui_map=$(kv gui startup_map_ms_median)
bare_map=$(kv bare startup_map_ms_median)
nogl_map=$(kv bare-nogl startup_map_ms_median)
row "Process start to window shown, ms (median of $starts)" "$gui_map" "bare window $bare_map; without OpenGL $nogl_map" \
  "$(ratio "$gui_map" "$bare_map") ($(ratio "$gui_map" "$nogl_map") without OpenGL)" "≤ 1.5 × bare"
first=$(kv gui first_frame_ms_median)
floor_first=$(awk -v b="$bare_map" 'BEGIN { if (b == "") print "-"; else printf "%.1f", b + 2050 }')
row "Process start to first frame on the wire, ms (median of $starts)" "$first" \
  "bare shown + 2050 paced ($floor_first)" "$(ratio "$first" "$floor_first")" "-"

echo
echo "CPU by thread over the ${seconds} s, ms: $(sed -n 's/^thread_cpu_ms\.//p' "$out/gui.txt" | tr '\n' ' ')"
echo "CPU ratios to the live label beside, each run: plot closed" \
  "$(cat "$out"/cpu-closed-*.txt | sed -n 's/^cpu_ratio_to_beside=//p' | tr '\n' ' ')" \
  "; plot open $(cat "$out"/cpu-plot-*.txt | sed -n 's/^cpu_ratio_to_beside=//p' | tr '\n' ' ')"
echo "Program exit code on SIGTERM: $(kv gui exit_code); diagnostic lines on stderr meanwhile:" \
  "$(wc -l <"$out/gui/program.err")"
