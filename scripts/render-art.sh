#!/usr/bin/env bash
# Renders the SVG drawings in resources/art/ to the pictures the program compiles in.
# The rendered files are committed, so building never needs this script; run it after
# changing a drawing. Needs rsvg-convert (librsvg2-bin) and ImageMagick's convert.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
art=$root/resources/art
main=$root/resources/main
icons=$root/resources/icons
mkdir -p "$main" "$icons"

for tool in rsvg-convert convert; do
  command -v "$tool" >/dev/null || { echo "render-art: $tool is missing" >&2; exit 1; }
done

# svg name, output file, width, height
render() {
  rsvg-convert --width "$3" --height "$4" --keep-aspect-ratio --format png \
    "$art/$1.svg" --output "$2"
}

render LM44 "$main/LM44.png" 220 130
render LM31 "$main/LM31.png" 220 130
for colour in grey yellow green red; do
  render "lamp-$colour" "$main/$colour.png" 48 48
done

for name in Create Danger OK No; do
  render "$name" "$icons/$name.png" 32 32
done
render quorvel "$icons/quorvel.png" 256 256

# The encoder disc is an .ico holding three sizes, so list rows get a crisp 16 px picture.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for size in 16 32 48; do
  render disc "$tmp/disc-$size.png" "$size" "$size"
done
convert "$tmp/disc-16.png" "$tmp/disc-32.png" "$tmp/disc-48.png" "$icons/disc.ico"

echo "render-art: pictures written to resources/main and resources/icons"
