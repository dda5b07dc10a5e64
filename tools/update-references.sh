#!/usr/bin/env bash
# Re-renders the reference pictures and field references under
# tests/reference/ from the current code, on purpose, and writes a contact
# sheet of every picture (labelled with its scene) to
# build/test-output/reference-sheet.png. Look at the sheet before committing,
# and say in the commit why the references changed.
# Builds first (tools/bootstrap.sh); needs ../shared/footage for the footage
# scenes.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${QIV_BUILD_DIR:-build}"
QIV_BUILD_DIR="$build" tools/bootstrap.sh
tools/install-missing.sh ffmpeg

export QIV_UPDATE_REFERENCES=1
ctest --test-dir "$build" -j2 --output-on-failure --no-tests=error -R '^(Scenes/ReferenceTest|FieldReferenceTest)\.'

sheet="$build/test-output/reference-sheet.png"
cells="$build/test-output/reference-cells"
rm -rf "$cells" && mkdir -p "$cells"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
count=0
# Each picture over dark grey (the references keep their alpha), its scene's
# name in the corner.
for picture in tests/reference/*.png; do
  name=$(basename "$picture" .png)
  label=""
  [ -f "$font" ] && label=",drawtext=fontfile=$font:text=$name:fontcolor=white:fontsize=11:box=1:boxcolor=black@0.6:x=2:y=2"
  ffmpeg -v error -y -i "$picture" -filter_complex \
    "color=c=0x303030:s=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height \
      -of csv=s=x:p=0 "$picture")[g];[g][0:v]overlay=shortest=1$label" \
    -frames:v 1 "$cells/$(printf %03d $count).png"
  count=$((count + 1))
done
columns=6
rows=$(( (count + columns - 1) / columns ))
ffmpeg -v error -y -i "$cells/%03d.png" -vf "tile=${columns}x${rows}:padding=2:color=white" \
  -frames:v 1 "$sheet"
echo "contact sheet: $sheet ($count pictures)"
git status --short tests/reference
