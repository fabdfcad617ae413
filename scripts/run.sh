#!/usr/bin/env bash
# Sets up, builds and starts the program. The demo keeps its settings and logs
# in build/demo, so a technician's own settings are never touched.
# With no display it runs under Xvfb, takes a screenshot and prints its path.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/setup.sh
cmake -S "$root" -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target quorvel-gui quorvel-sim

demo=$root/build/demo
mkdir -p "$demo/config" "$demo/work"
export XDG_CONFIG_HOME=$demo/config

cd "$demo/work"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): running under Xvfb."
  shot=$demo/screenshot.png
  xvfb-run -a -s "-screen 0 1024x768x24" bash -c "
    '$root/build/bin/quorvel-gui' & pid=\$!
    sleep \${DEMO_SECONDS:-8}
    import -window root '$shot'
    kill -TERM \$pid; wait \$pid"
  echo "Screenshot: $shot"
else
  exec "$root/build/bin/quorvel-gui" "$@"
fi
