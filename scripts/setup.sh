#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need.
#   setup.sh             everything: the program, tests, sanitizers, fuzzing, benchmarks
#   setup.sh --runtime   only what building, packaging and running the program need
# Idempotent: only packages that are missing are installed.
set -euo pipefail

# Building the program and its package (dpkg-shlibdeps and file serve cpack),
# and the firmware tool it runs.
runtime=(
  build-essential cmake pkg-config
  qtbase5-dev qtbase5-dev-tools libqt5serialport5-dev qttools5-dev qttools5-dev-tools
  libqwt-qt5-dev libusb-dev libusb-1.0-0-dev libudev-dev
  dfu-util
  dpkg-dev file
)
# The tests, sanitizer and fuzz stages, benchmarks, the headless demo and screenshots.
development=(
  git
  clang libclang-rt-14-dev
  libbenchmark-dev libboost-dev
  xvfb xauth imagemagick librsvg2-bin xdotool
  procps desktop-file-utils libx11-dev
)

case "${1:-}" in
  "") packages=("${runtime[@]}" "${development[@]}") ;;
  --runtime) packages=("${runtime[@]}") ;;
  *) echo "usage: $0 [--runtime]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    # A Debian installed with a root password has no sudo: say what root must run.
    echo "setup: these Debian packages are missing: ${missing[*]}" >&2
    echo "setup: neither root nor sudo is available here; as root (su -), run:" >&2
    echo "  apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
    echo "setup: then run this command again." >&2
    exit 1
  fi
  SUDO="sudo"
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
