#!/usr/bin/env bash
# Renders the pictures of docs/GUIDE.md into docs/guide/: for every parameter
# a strip of labelled cells sweeping it across its range or its labels, on the
# shared footage of a real keyed dancer (../shared/footage/dance-twirl beside
# the checkout: DAVIS 2016, Perazzi et al., CVPR 2016, BSD licence), cropped to
# the dancer (--crop) so that she fills most of each 360-pixel-tall cell. Fine
# controls (vein size, width, iridescence, gloss) are rendered larger and
# cropped to the torso, a zoom. Parameters that act over time get a frame
# sequence instead (a row per value, a column per moment). Scope, Mask Source
# and Luma Key are shown on an unkeyed version of the footage, made here in a
# temporary folder (the dancer over an opaque stage) and removed afterwards.
# The built-in performer (an animated figure) stays where it shows a control
# better: Flow (only the gel's own animation may move, and the dancer never
# stands still), Motion Decay (a trail after a movement ends) and the reveal's
# Motion Mode, Motion and Motion Sens (it moves one part at a time; Motion
# Mode is shown on the dancer too). docs/GUIDE.md says under each picture which
# conditions it was rendered under, and tests/host/guide_test.cpp checks that
# the first and last values of every strip differ visibly. Names given as
# arguments (rim-3d volume-3d ...) render only those pictures, for a change
# that touches only them. Run after tools/bootstrap.sh; about 5 minutes on a 15-core machine busy with other
# work (load about 11). The pictures are committed, the footage's own frames
# never are.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${QIV_BUILD_DIR:-build}"
fxhost="$build/tools/fxhost"
plugin="$build/QivGlorp.so"
footage=../shared/footage/dance-twirl
dest=docs/guide
if [ ! -f "$footage/00000.png" ]; then
  echo "guide-pictures: the shared footage is not at $footage (put shared/ beside the checkout)" >&2
  exit 1
fi
mkdir -p "$dest"
tools/install-missing.sh pngquant ffmpeg

# The unkeyed footage: every frame over a dim stage (a grey backdrop, a lighter
# pillar and a lit floor), opaque, as a camera without a keyer would give it.
unkeyed=$(mktemp -d)
trap 'rm -rf "$unkeyed"' EXIT
ffmpeg -loglevel error -nostdin -f lavfi -i "color=c=0x262d36:s=854x480:r=30" \
  -framerate 30 -start_number 0 -i "$footage/%05d.png" -filter_complex \
  "[0]drawbox=x=0:y=400:w=854:h=80:color=0x6a6458:t=fill,drawbox=x=100:y=0:w=40:h=400:color=0x4a505a:t=fill[stage];[stage][1]overlay=shortest=1:format=auto,format=rgba" \
  -start_number 0 "$unkeyed/%05d.png"

# The pictures asked for: all without arguments.
wanted=" $* "
rendered=()
render() {
  local name=$1 sweep=$2
  shift 2
  if [ "$wanted" != "  " ] && [[ "$wanted" != *" $name "* ]]; then return 0; fi
  rendered+=("$dest/$name.png")
  "$fxhost" render "$plugin" --sheet "$sweep" --background 1a1a1a --gap 6 --quiet \
    --out "$dest/$name.png" "$@"
}
# The whole dancer (the footage is 854x480 at 30 frames a second).
figure=(--size 640x360 --crop 300x360+190+0)
# Her torso, twice as large.
torso=(--size 1280x720 --crop 300x360+570+150)
# still NAME SWEEP [ARGS...]: a cell per value, at 1 s (frame 30), her arms
# spread.
still() {
  local name=$1 sweep=$2
  shift 2
  render "$name" "$sweep" --input "$footage" "${figure[@]}" --frames 31 "$@"
}
# zoom NAME SWEEP [ARGS...]: as still, on the torso.
zoom() {
  local name=$1 sweep=$2
  shift 2
  render "$name" "$sweep" --input "$footage" "${torso[@]}" --frames 31 "$@"
}
# dancing NAME SWEEP [ARGS...]: a row per value, four moments of the clip's
# two seconds: the turn with the arms spread, and the arm raised.
dancing() {
  local name=$1 sweep=$2
  shift 2
  render "$name" "$sweep" --input "$footage" "${figure[@]}" --frames 60 --write 14,29,44,59 "$@"
}
# unkeyed NAME SWEEP [ARGS...]: as still, on the footage over its stage.
unkeyed() {
  local name=$1 sweep=$2
  shift 2
  render "$name" "$sweep" --input "$unkeyed" "${figure[@]}" --frames 31 "$@"
}
# Debris flies to the picture's sides and lands on its floor: the whole
# height of the frame, and most of its width.
flying() {
  local name=$1 sweep=$2
  shift 2
  render "$name" "$sweep" --input "$footage" --size 534x300 --crop 400x300+67+0 --frames 60 \
    --write 14,29,44,59 "$@"
}

still palette Palette
zoom vein-scale "Vein_Scale=2,6,11,17,24"
zoom vein-width "Vein_Width=0,0.25,0.5,0.75,1"
still coverage "Coverage=0,0.25,0.5,0.75,1"
# The built-in performer: on its still pose after the step only the gel's own
# animation moves.
render flow "Flow=0,1,3" --size 400x300 --crop 208x256+60+30 --fps 4 --frames 6 --start 3.5 --write 1,3,5
zoom iridescence "Iridescence=0,0.25,0.5,0.75,1" --set "Palette=Rainbow Metal"
zoom gloss "Gloss=0,0.5,1" --set Palette=Gold --set Vein_Width=0.8
still metal "Metal=0,0.25,0.5,0.75,1"
still rim-3d "Rim_3D=0,0.25,0.5,0.75,1"
# Drips hang below the spread arms and the hem of the dress.
still drip "Drip=0,0.5,1"
still volume-3d "Volume_3D=0,0.25,0.5,0.75,1"
# The reveal on the built-in performer, which moves one part at a time (four
# moments of its side step to the left); the dancer moves all of her body at
# once, so the reveal covers most of it at any setting: Motion Mode is shown
# on her too.
stepping() {
  local name=$1 sweep=$2
  shift 2
  render "$name" "$sweep" --size 400x300 --crop 240x256+70+30 --fps 12 --frames 20 \
    --start 1.9 --write 4,9,14,19 "$@"
}
stepping motion-mode "Motion_Mode"
dancing motion-mode-dancer "Motion_Mode"
stepping motion "Motion=0,0.5,1" --set Motion_Mode=Motion
stepping motion-sens "Motion_Sens=0.2,0.6,1" --set Motion_Mode=Motion
# The built-in performer: the trail after its step ends at 3.5 s.
render motion-decay "Motion_Decay=0,0.9,0.99" --size 400x300 --crop 240x256+40+30 --fps 15 \
  --frames 22 --start 3.0 --write 7,10,14,21 --set Motion_Mode=Motion
flying debris "Debris=0,0.5,1" --set Material=Auto
flying collide "Collide=0,1" --set Debris=0.8 --set Material=Auto --set Ground=0
flying ground "Ground=0,1" --set Debris=0.8 --set Material=Auto
render material "Material" --input "$footage" --set Debris=0.8 --size 456x256 --crop 320x256+68+0 \
  --frames 31 --columns 6 --gap 12
dancing edge-smooth "Edge_Smooth=0,0.5,1"
dancing inertia "Inertia=0,1,2"
unkeyed scope "Scope" --set "Mask_Source=Luma Key" --set Luma_Key=0.25
unkeyed mask-source "Mask_Source" --set Scope=Person
unkeyed luma-key "Luma_Key=0,0.12,0.25,0.4,0.6" --set Scope=Person --set "Mask_Source=Luma Key"
still render-scale "Render_Scale" --columns 4
for name in "$@"; do
  if [[ " ${rendered[*]} " != *" $dest/$name.png "* ]]; then
    echo "guide-pictures: no picture named $name" >&2
    exit 2
  fi
done
# The pictures are committed: a palette of at most 256 colours makes them about
# three times smaller. A picture pngquant cannot keep at that quality (the
# rainbow sheen of Iridescence on the footage) gets a lower floor; one it
# cannot keep even then stays as it is.
for picture in "${rendered[@]}"; do
  pngquant --quality 70-95 --speed 3 --nofs --force --output "$picture" "$picture" ||
    pngquant --quality 50-95 --speed 3 --nofs --force --output "$picture" "$picture" || true
done
du -ch "${rendered[@]}" | tail -1
