#!/usr/bin/env bash
# Renders the application icon (resources/art/quorvel.svg) at the hicolor theme
# sizes the desktop entry uses. The PNGs are committed, so building and packaging
# need no renderer; run this after changing the drawing. Needs rsvg-convert.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
svg=$root/resources/art/quorvel.svg
out=$root/packaging/icons
command -v rsvg-convert >/dev/null || { echo "render-icons: rsvg-convert is missing (librsvg2-bin)" >&2; exit 1; }

mkdir -p "$out"
for size in 16 22 24 32 48 64 128 256; do
  rsvg-convert --width "$size" --height "$size" --keep-aspect-ratio --format png \
    "$svg" --output "$out/quorvel-gui-$size.png"
done
echo "render-icons: icons written to packaging/icons"
