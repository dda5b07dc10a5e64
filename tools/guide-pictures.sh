#!/usr/bin/env bash
# Renders the pictures of docs/GUIDE.md into docs/guide/: for every parameter
# a strip of labelled cells on the built-in performer, sweeping it across its
# range or its labels. Parameters that act over time get a frame sequence
# instead (a row per value, a column per moment); Scope, Mask Source and Luma
# Key are shown on unkeyed input (the performer over a backdrop). Run after
# tools/bootstrap.sh; about 15 minutes on llvmpipe (2 cores). The pictures are committed.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${QIV_BUILD_DIR:-build}"
fxhost="$build/tools/fxhost"
plugin="$build/QivGlorp.so"
dest=docs/guide
mkdir -p "$dest"

# still NAME SWEEP [ARGS...]: a cell per value, the arm half raised.
still() {
  local name=$1 sweep=$2
  shift 2
  "$fxhost" render "$plugin" --sheet "$sweep" --size 128x96 --frames 6 --start 0.2 \
    --background 1a1a1a --quiet --out "$dest/$name.png" "$@"
}
# moving NAME SWEEP [ARGS...]: a row per value, four moments of the side step.
moving() {
  local name=$1 sweep=$2
  shift 2
  "$fxhost" render "$plugin" --sheet "$sweep" --size 128x96 --fps 12 --frames 20 --start 1.9 \
    --write 4,9,14,19 --background 1a1a1a --quiet --out "$dest/$name.png" "$@"
}

still palette Palette
still vein-scale "Vein_Scale=2,6,11,17,24"
still vein-width "Vein_Width=0,0.25,0.5,0.75,1"
still coverage "Coverage=0,0.25,0.5,0.75,1"
moving flow "Flow=0,1,3"
still iridescence "Iridescence=0,0.25,0.5,0.75,1"
still gloss "Gloss=0,0.25,0.5,0.75,1"
still metal "Metal=0,0.25,0.5,0.75,1"
still rim-3d "Rim_3D=0,0.25,0.5,0.75,1"
still drip "Drip=0,0.25,0.5,0.75,1"
still volume-3d "Volume_3D=0,0.25,0.5,0.75,1"
moving motion-mode "Motion_Mode"
moving motion "Motion=0,0.5,1" --set Motion_Mode=Motion
moving motion-sens "Motion_Sens=0.2,0.6,1" --set Motion_Mode=Motion
moving motion-decay "Motion_Decay=0,0.6,0.99" --set Motion_Mode=Motion
moving debris "Debris=0,0.5,1" --set Material=Auto
moving collide "Collide=0,1" --set Debris=0.8 --set Material=Auto --set Ground=0
moving ground "Ground=0,1" --set Debris=0.8 --set Material=Auto
still material "Material" --set Debris=0.8 --frames 12 --columns 6
moving edge-smooth "Edge_Smooth=0,0.5,1"
moving inertia "Inertia=0,1,2"
still scope "Scope" --input builtin-unkeyed --set "Mask_Source=Luma Key" --set Luma_Key=0.25
still mask-source "Mask_Source" --input builtin-unkeyed --set Scope=Person
still luma-key "Luma_Key=0,0.12,0.25,0.4,0.6" --input builtin-unkeyed --set Scope=Person \
  --set "Mask_Source=Luma Key"
still render-scale "Render_Scale" --columns 4
du -ch "$dest"/*.png | tail -1
