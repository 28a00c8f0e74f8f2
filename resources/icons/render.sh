#!/usr/bin/env bash
# Renders the icon sources in src/ into the PNGs beside this script, which the build embeds.
# Needs rsvg-convert (Debian package librsvg2-bin); run it after changing a source and commit
# both, so that building the program needs no renderer.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

if ! command -v rsvg-convert >/dev/null; then
    echo "render.sh: rsvg-convert not found (apt-get install librsvg2-bin)" >&2
    exit 1
fi

for svg in "$here"/src/*.svg; do
    name="$(basename "$svg" .svg)"
    size=24
    # The window icon is scaled down by the window system, so it gets more pixels.
    [ "$name" = relvex ] && size=128
    rsvg-convert --width "$size" --height "$size" --keep-aspect-ratio --format png \
        --output "$here/$name.png" "$svg"
done
