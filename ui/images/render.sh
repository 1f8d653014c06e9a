#!/usr/bin/env bash
# Renders the committed PNG images from their SVG drawings (needs rsvg-convert: librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")"

for size in 32 48 64 128; do
    rsvg-convert -w "$size" -h "$size" logo.svg -o "logo-$size.png"
done
for size in 16 32; do
    rsvg-convert -w "$size" -h "$size" magnifier.svg -o "magnifier-$size.png"
done
