#!/usr/bin/env bash
# Renders the pictures of docs/GUIDE.md into docs/guide/: for every parameter
# a strip of labelled cells on the built-in performer, sweeping it across its
# range or its labels, cropped to the performer (--crop) so that the figure
# fills most of each 256-pixel-tall cell. Fine controls (vein size, width,
# iridescence, gloss) are rendered larger and cropped to the chest, a zoom.
# Parameters that act over time get a frame sequence instead (a row per
# value, a column per moment), at the moments where they matter; Scope, Mask
# Source and Luma Key are shown on unkeyed input (the performer over a
# backdrop). docs/GUIDE.md says under each picture which conditions it was
# rendered under, and tests/host/guide_test.cpp checks that the first and
# last values of every strip differ visibly. Run after tools/bootstrap.sh;
# about 27 minutes on a 2-core machine with llvmpipe that was busy with other
# work (load about 10). The pictures are
# committed.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${QIV_BUILD_DIR:-build}"
fxhost="$build/tools/fxhost"
plugin="$build/QivGlorp.so"
dest=docs/guide
mkdir -p "$dest"
tools/install-missing.sh pngquant

render() {
  local name=$1 sweep=$2
  shift 2
  "$fxhost" render "$plugin" --sheet "$sweep" --background 1a1a1a --gap 6 --quiet \
    --out "$dest/$name.png" "$@"
}
# The whole figure, standing with the arm half raised.
figure=(--size 400x300 --crop 208x256+120+30)
# The chest and the raised shoulder, twice as large.
chest=(--size 640x480 --crop 240x256+200+80)
# still NAME SWEEP [ARGS...]: a cell per value, the arm half raised.
still() {
  local name=$1 sweep=$2
  shift 2
  render "$name" "$sweep" "${figure[@]}" --frames 6 --start 0.2 "$@"
}
# zoom NAME SWEEP [ARGS...]: as still, on the chest.
zoom() {
  local name=$1 sweep=$2
  shift 2
  render "$name" "$sweep" "${chest[@]}" --frames 6 --start 0.2 "$@"
}
# stepping NAME SWEEP [ARGS...]: a row per value, four moments of the side
# step to the left.
stepping() {
  local name=$1 sweep=$2
  shift 2
  render "$name" "$sweep" --size 400x300 --crop 240x256+70+30 --fps 12 --frames 20 \
    --start 1.9 --write 4,9,14,19 "$@"
}
# swinging NAME SWEEP [ARGS...]: a row per value, four moments of the arm's
# fast swing down, through rest and up again.
swinging() {
  local name=$1 sweep=$2
  shift 2
  render "$name" "$sweep" "${figure[@]}" --fps 20 --frames 20 --start 0.2 \
    --write 8,12,16,19 "$@"
}

still palette Palette
zoom vein-scale "Vein_Scale=2,6,11,17,24"
zoom vein-width "Vein_Width=0,0.25,0.5,0.75,1"
still coverage "Coverage=0,0.25,0.5,0.75,1"
# On the still pose, so that only the gel's own animation moves.
render flow "Flow=0,1,3" --size 400x300 --crop 208x256+60+30 --fps 4 --frames 6 --start 3.5 --write 1,3,5
zoom iridescence "Iridescence=0,0.25,0.5,0.75,1" --set "Palette=Rainbow Metal"
zoom gloss "Gloss=0,0.5,1" --set Palette=Gold --set Vein_Width=0.8
still metal "Metal=0,0.25,0.5,0.75,1"
still rim-3d "Rim_3D=0,0.25,0.5,0.75,1"
# Drips hang from the still pose after the step: below the hands, between
# the legs and under the feet.
render drip "Drip=0,0.5,1" --size 400x300 --crop 208x256+60+30 --fps 10 --frames 10 --start 3.6
still volume-3d "Volume_3D=0,0.25,0.5,0.75,1"
stepping motion-mode "Motion_Mode"
stepping motion "Motion=0,0.5,1" --set Motion_Mode=Motion
stepping motion-sens "Motion_Sens=0.2,0.6,1" --set Motion_Mode=Motion
# The trail after the step ends at 3.5 s.
render motion-decay "Motion_Decay=0,0.9,0.99" --size 400x300 --crop 240x256+40+30 --fps 15 \
  --frames 22 --start 3.0 --write 7,10,14,21 --set Motion_Mode=Motion
# Debris flies to the picture's sides and lands on its floor: the whole frame.
flying() {
  local name=$1 sweep=$2
  shift 2
  render "$name" "$sweep" --size 400x300 --fps 12 --frames 20 --start 1.9 --write 4,9,14,19 "$@"
}
flying debris "Debris=0,0.5,1" --set Material=Auto
flying collide "Collide=0,1" --set Debris=0.8 --set Material=Auto --set Ground=0
flying ground "Ground=0,1" --set Debris=0.8 --set Material=Auto
render material "Material" --set Debris=0.8 --size 320x256 --frames 12 --start 0.2 --columns 6 --gap 12
swinging edge-smooth "Edge_Smooth=0,0.5,1"
swinging inertia "Inertia=0,1,2"
still scope "Scope" --input builtin-unkeyed --set "Mask_Source=Luma Key" --set Luma_Key=0.25
still mask-source "Mask_Source" --input builtin-unkeyed --set Scope=Person
still luma-key "Luma_Key=0,0.12,0.25,0.4,0.6" --input builtin-unkeyed --set Scope=Person \
  --set "Mask_Source=Luma Key"
still render-scale "Render_Scale" --columns 4
# The pictures are committed: a palette of at most 256 colours makes them about
# three times smaller (a picture pngquant cannot keep at that quality stays as
# it is).
for picture in "$dest"/*.png; do
  pngquant --quality 70-95 --speed 3 --nofs --force --output "$picture" "$picture" || true
done
du -ch "$dest"/*.png | tail -1
