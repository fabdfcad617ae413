#!/usr/bin/env bash
# Sets up, builds and starts the program against the simulated controller
# (bin/quorvel-sim on a pseudo-terminal), so the live status panel moves
# without any hardware. The demo keeps its settings and logs in build/demo;
# a technician's own settings are never touched. A firmware update runs the
# real dfu-util against the simulated boot loader (build/dfu-standin).
# With no display it runs under Xvfb, takes a screenshot and prints its path.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/setup.sh
cmake -S "$root" -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target quorvel-gui quorvel-sim dfu-standin

demo=$root/build/demo
mkdir -p "$demo/config" "$demo/work"
export XDG_CONFIG_HOME=$demo/config
ini=$XDG_CONFIG_HOME/QuorvelEngineeringAB/Quorvel-GUI.ini

# The simulated controller prints its terminal's path (here a stable link that
# survives its trip to the boot loader) as its first line. The window finds
# dfu-util on PATH: the wrapper that loads the stand-in libusb into dfu-util only.
export QUORVEL_DFU_STATE=$demo/dfu
export PATH=$root/build/dfu-standin/bin:$PATH
sim_out=$demo/sim.out
"$root/build/bin/quorvel-sim" --link "$demo/port" --dfu-state "$QUORVEL_DFU_STATE" >"$sim_out" 2>"$demo/sim.err" &
sim=$!
trap 'kill -TERM $sim 2>/dev/null; wait $sim 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -s "$sim_out" ] && break; sleep 0.05; done
port=$(head -n 1 "$sim_out")
[ -n "$port" ] || { echo "quorvel-sim did not start"; cat "$demo/sim.err"; exit 1; }
echo "Simulated controller on $port"

# The demo's own settings file names that port (rewritten on each run; the
# program adds every other key with its default).
mkdir -p "$(dirname "$ini")"
printf '[VCom]\nConnection=%s\n' "$port" >"$ini"

cd "$demo/work"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): running under Xvfb."
  shot=$demo/screenshot.png
  xvfb-run -a -s "-screen 0 1024x768x24" bash -c "
    '$root/build/bin/quorvel-gui' & gui=\$!
    sleep \${DEMO_SECONDS:-8}
    import -window root '$shot'
    kill -TERM \$gui; wait \$gui"
  echo "Screenshot of the running program: $shot"
else
  "$root/build/bin/quorvel-gui" "$@"
fi
