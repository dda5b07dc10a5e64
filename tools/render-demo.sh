#!/usr/bin/env bash
# Renders the demo into out/: the five palettes side by side, a short clip of
# the built-in performer, and (when the shared footage is beside the checkout)
# a clip of a real keyed dancer. Run after tools/bootstrap.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${QIV_BUILD_DIR:-build}"
fxhost="$build/tools/fxhost"
plugin="$build/QivGlorp.so"
mkdir -p out

encode=()
if command -v ffmpeg >/dev/null 2>&1; then encode=(--mp4 out/clip.mp4); fi

"$fxhost" render "$plugin" --sheet --size 384x288 --frames 12 --start 0.4 \
  --background 1a1a1a --out out/palettes.png
"$fxhost" render "$plugin" --sheet "Material=Fragment,Solid,Leaf Paper,Water,Viscous,Gas Fire,Light,Sparks,Sand Dust,Digital" \
  --set Debris=0.8 --size 320x240 --frames 45 --start 0.2 --background 1a1a1a --gap 12 \
  --out out/materials.png
"$fxhost" render "$plugin" --size 640x360 --frames 90 --fps 30 \
  --background 1a1a1a --out out/clip "${encode[@]}"

footage="../shared/footage/dance-twirl"
if [ -d "$footage" ]; then
  encode=()
  if command -v ffmpeg >/dev/null 2>&1; then encode=(--mp4 out/footage.mp4); fi
  "$fxhost" render "$plugin" --input "$footage" --size 854x480 --frames 60 --fps 30 \
    --set Palette=Gold --background 1a1a1a --out out/footage "${encode[@]}"
fi
