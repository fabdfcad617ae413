#!/usr/bin/env bash
# Builds the program and its Debian package: build-pkg/packages/quorvel-gui_<version>_<arch>.deb.
# Install it with: sudo apt install ./build-pkg/packages/quorvel-gui_*.deb
# Only what the package needs is installed and built: no tests, no development tools.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=$root/build-pkg

bash scripts/setup.sh --runtime
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target quorvel-gui quorvel-cli
rm -rf "$build/packages"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$build/packages" >/dev/null
rm -rf "$build/packages/_CPack_Packages"
deb=$(ls "$build"/packages/*.deb)
echo "Package: $deb"
dpkg-deb --info "$deb" | sed -n 's/^ \(Package\|Version\|Depends\):/  \1:/p'
