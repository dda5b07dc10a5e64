#!/usr/bin/env bash
# usage: tools/notices-check.sh FOLDER
# Checks FOLDER/NOTICES.txt (an unpacked release archive) against the programs
# beside it (*.dll, *.exe, *.so, fxhost): for each piece of third-party code
# below that some of them hold, a section whose "In:" line names exactly
# those files and whose text quotes the piece's licence; no section for a
# piece none of them holds. What a file holds is read from its symbol table
# (defined symbols only: a library loaded from the system does not count) or,
# for the font, from its bytes. Where the guide beside them credits the
# footage its pictures were rendered from, a section gives the same credit.
# Prints each difference; exits 1 on any.
set -euo pipefail
folder=$1
notices=$folder/NOTICES.txt
[ -f "$notices" ] || { echo "notices-check: no $notices" >&2; exit 1; }

# piece @ word of its section title @ what marks it in a file @ licence phrase
pieces='GLEW@GLEW@symbol ^glewInit$@Redistribution and use in source and binary forms
zlib@zlib@symbol ^(inflate|deflate)Init2?_$@The origin of this software must not be misrepresented
libpng@libpng@symbol ^png_create_(read|write)_struct$@PNG Reference Library
GCC runtime@libstdc++@symbol ^__gxx_personality_(v0|seh0)$@GCC RUNTIME LIBRARY EXCEPTION
mingw-w64 winpthreads@winpthreads@symbol ^pthread_mutex_lock$@mingw-w64-libraries/winpthreads
Dear ImGui@Dear ImGui@symbol ^_ZN5ImGui13CreateContext@Omar Cornut
stb_truetype@stb_truetype@symbol stbtt_@Sean Barrett
DejaVu font@DejaVu@bytes DejaVu Sans@Bitstream Vera'

files=()
for f in "$folder"/*.dll "$folder"/*.exe "$folder"/*.so "$folder"/fxhost; do
  [ -f "$f" ] && files+=("$f")
done
[ ${#files[@]} -gt 0 ] || { echo "notices-check: no programs in $folder" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for f in "${files[@]}"; do
  case $f in *.dll | *.exe) nm="x86_64-w64-mingw32-nm" ;; *) nm="nm" ;; esac
  "$nm" --defined-only -P "$f" | awk '{ print $1 }' >"$work/$(basename "$f").symbols"
done

# The sections: "TITLE<tab>FILES" from each header (a rule, the title, "  In:
# FILES", an optional note, a rule); each section's text in $work/section.N.
# Line ends are taken as LF or CRLF.
awk -v work="$work" '
  { sub(/\r$/, "") }
  /^=+$/ && length($0) >= 40 { rules++; if (rules % 2) { n++; state = "title" } else state = "body"; next }
  state == "title" { title[n] = $0; state = "head"; next }
  state == "head" && /^  In: / { files[n] = substr($0, 7); next }
  state == "body" { print > (work "/section." n) }
  END { for (i = 1; i <= n; i++) printf "%s\t%s\n", title[i], files[i] }
' "$notices" >"$work/sections"

bad=0
while IFS='@' read -r piece word mark phrase; do
  kind=${mark%% *} pattern=${mark#* }
  held=()
  for f in "${files[@]}"; do
    name=$(basename "$f")
    if [ "$kind" = symbol ]; then
      grep -qE -- "$pattern" "$work/$name.symbols" && held+=("$name")
    else
      grep -qaF -- "$pattern" "$f" && held+=("$name")
    fi
  done
  expected=$(printf '%s\n' "${held[@]+"${held[@]}"}" | sed '/^$/d' | sort | paste -sd,)
  index=$(awk -F'\t' -v word="$word" 'index($1, word) { print NR }' "$work/sections")
  if [ -z "$index" ]; then
    [ -z "$expected" ] ||
      { echo "notices-check: $notices has no section for $piece, which $expected hold(s)" >&2; bad=1; }
    continue
  fi
  if [ "$(wc -w <<<"$index")" -ne 1 ]; then
    echo "notices-check: $notices has more than one section for $piece" >&2
    bad=1
    continue
  fi
  named=$(sed -n "${index}p" "$work/sections" | cut -f2 | tr -d ' ' | tr ',' '\n' | sed '/^$/d' |
          sort | paste -sd,)
  if [ -z "$expected" ]; then
    echo "notices-check: $notices has a section for $piece, which no file here holds" >&2
    bad=1
  elif [ "$named" != "$expected" ]; then
    echo "notices-check: $piece is in $expected, but NOTICES.txt says it is in: ${named:-nothing}" >&2
    bad=1
  fi
  grep -qF -- "$phrase" "$work/section.$index" 2>/dev/null ||
    { echo "notices-check: the section for $piece does not quote its licence ($phrase)" >&2; bad=1; }
done <<<"$pieces"
# The guide's pictures show the shared footage: where the guide credits it,
# NOTICES.txt credits it too, in a section of its own; nowhere else.
credit="DAVIS 2016, Perazzi et al., CVPR 2016, BSD licence"
index=$(awk -F'\t' 'index($1, "DAVIS") { print NR }' "$work/sections")
if [ -f "$folder/GUIDE.md" ] && grep -qF -- "$credit" "$folder/GUIDE.md"; then
  if [ -z "$index" ] || [ "$(wc -w <<<"$index")" -ne 1 ]; then
    echo "notices-check: $notices needs one section crediting the footage of the guide's pictures" >&2
    bad=1
  elif ! tr '\n' ' ' <"$work/section.$index" | tr -s ' ' | grep -qF -- "$credit"; then
    echo "notices-check: the footage's section does not give its credit ($credit)" >&2
    bad=1
  fi
elif [ -n "$index" ]; then
  echo "notices-check: $notices credits footage that no guide here shows" >&2
  bad=1
fi
[ "$bad" -eq 0 ] && echo "notices-check: $notices matches $(basename -a "${files[@]}" | paste -sd' ')"
exit "$bad"
