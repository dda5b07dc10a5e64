#!/usr/bin/env bash
# Builds the product users load, the 64-bit Windows QivGlorp.dll, with
# mingw-w64 and runs it in real Windows processes under Wine, whose WGL sits
# on Mesa's llvmpipe under a virtual X display (Xvfb):
#   - the DLL exports exactly plugMain and SetLogCallback and imports only
#     system DLLs;
#   - the Windows tests (platform layer, fxhost's process calls) pass;
#   - fxhost.exe info prints the same panel as the Linux fxhost;
#   - fxhost.exe render of the palette sheet and of frames of the built-in
#     performer (with and without debris) matches the Linux render within the
#     reference pictures' limits (pngdiff), with no GL error and the host's
#     GL state unchanged after every plugin call;
#   - with FX_PERF set and a perf_on marker in the Wine user's documents
#     folder + "QivFX\", a run writes perf.log there;
#   - tools/package.sh, reusing both build folders, writes the release
#     archives (into $QIV_WIN_BUILD_DIR/dist, leaving dist/ alone) with what
#     they should hold (see packages_check):
#     README.txt, GUIDE.html with all its pictures, NOTICES.txt naming what
#     that archive's files really hold (tools/notices-check.sh).
# Installs what is missing first (Debian packages only). Prints one summary
# line and exits non-zero when any check fails.
#
# Build folders: $QIV_WIN_BUILD_DIR (default build-win) for the cross build,
# its Wine prefix and outputs; $QIV_BUILD_DIR (default build, as
# tools/bootstrap.sh) for the Linux reference, configured by bootstrap.sh
# when it does not exist yet.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
win=${QIV_WIN_BUILD_DIR:-build-win}
linux=${QIV_BUILD_DIR:-build}
case $linux in /*) ;; *) linux=$root/$linux ;; esac
mkdir -p "$win"
win=$(cd "$win" && pwd)
results=$win/windows-check.results
out=$win/check

check() {  # check NAME COMMAND...: runs COMMAND, records NAME as passed or failed
  local name=$1
  shift
  if "$@"; then
    echo "pass $name" >>"$results"
  else
    echo "FAIL $name" >>"$results"
    echo "windows-check: FAILED: $name" >&2
  fi
}

# ---------------------------------------------------------------------------
# Inside the virtual display: everything that runs under Wine.
if [ "${1:-}" = "--wine-stage" ]; then
  export WINEPREFIX=$win/wineprefix WINEARCH=win64 WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  # Wine takes file-name encoding and its code pages from the locale; UTF-8
  # keeps non-ASCII folder names intact and gives the Western ANSI page 1252.
  export LC_ALL=C.UTF-8
  fxhost_win=$win/tools/fxhost.exe
  fxhost_linux=$linux/tools/fxhost
  pngdiff=$linux/tools/pngdiff
  cd "$win"
  # Nothing of Wine may outlive the virtual display.
  trap 'wineserver -w' EXIT
  rm -rf "$out"
  mkdir -p "$out/win" "$out/linux"

  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "making the Wine prefix"
    wineboot --init >"$out/wineboot.log" 2>&1 || true
    wineserver -w
  fi
  check "Wine prefix" test -f "$WINEPREFIX/system.reg"

  check "Windows tests" wine tests/windows/windows_tests.exe --gtest_brief=1

  info_matches() {
    wine "$fxhost_win" info QivGlorp.dll | tr -d '\r' >"$out/win/info.txt" &&
      "$fxhost_linux" info "$linux/QivGlorp.so" >"$out/linux/info.txt" &&
      grep -qx "25 parameters" "$out/win/info.txt" &&
      diff -u "$out/linux/info.txt" "$out/win/info.txt"
  }
  check "fxhost.exe info panel = Linux" info_matches

  # render OUT ARGS...: the same render on both platforms, written to
  # $out/win/OUT and $out/linux/OUT (a PNG, or a folder for several frames).
  render() {
    local path=$1
    shift
    check "render $path on Windows" wine "$fxhost_win" render QivGlorp.dll "$@" --quiet \
      --out "check/win/$path"
    check "render $path on Linux" "$fxhost_linux" render "$linux/QivGlorp.so" "$@" \
      --quiet --out "$out/linux/$path"
  }
  # compare PATH: one picture, Windows against Linux, held by pngdiff to the
  # reference pictures' limits (per channel a mean of 0.02 levels, the 99.9th
  # percentile at most 1 level, at most 2 values more than 4 levels off). Both
  # sides run the same Mesa llvmpipe on the same CPU; only the input
  # performer is drawn by two C libraries (glibc and msvcrt maths).
  compare() {
    check "picture $1" "$pngdiff" "$out/linux/$1" "$out/win/$1" \
      --diff "$out/win/${1%.png}-diff.png"
  }
  render palettes.png --sheet --size 192x144 --frames 4 --start 0.4 --background 1a1a1a
  compare palettes.png
  render performer --size 320x240 --frames 6 --fps 30 --write 0,3,5 --background 1a1a1a
  for frame in 00000 00003 00005; do compare performer/$frame.png; done
  render debris --size 320x240 --frames 10 --start 0.2 --write 4,9 --background 1a1a1a \
    --set Material=Sparks --set Debris=0.8
  for frame in 00004 00009; do compare debris/$frame.png; done
  # The comparison must see a change of three frames, or it proves nothing.
  check "pngdiff tells frames apart" \
    bash -c "! '$pngdiff' '$out/linux/performer/00000.png' '$out/linux/performer/00003.png' \
      >/dev/null"

  # The performance log: the documents folder is moved to a non-ASCII one, so
  # a log there shows SHGetFolderPathW's answer made it through UTF-16 ->
  # UTF-8 -> UTF-16 (the other candidates, %USERPROFILE%\Documents\QivFX and
  # %PUBLIC%\Documents\QivFX, hold no marker and do not exist).
  docs_unix="$WINEPREFIX/drive_c/Qiv Dokumente Ü"
  printf 'Windows Registry Editor Version 5.00\r\n\r\n[%s]\r\n"Personal"="C:\\\\Qiv Dokumente Ü"\r\n' \
    'HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders' |
    { printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE; } >"$out/documents.reg"
  check "documents folder moved" wine regedit /S 'check\documents.reg'
  mkdir -p "$docs_unix/QivFX"
  touch "$docs_unix/QivFX/perf_on"
  log="$docs_unix/QivFX/perf.log"
  rm -f "$log"
  # A line is due 5 s of wall-clock time after logging starts: a live run of
  # 8 s writes one however fast or slow the frames are (up to 3 s each).
  check "live render with FX_PERF" env FX_PERF=1 wine "$fxhost_win" render QivGlorp.dll \
    --realtime --fps 30 --frames 240 --size 160x120 --quiet --out check/win/perf.png
  line='^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}  Qiv Glorp {11}160x120 {3}scale 100%'
  line+='  +[0-9.]+ fps  gpu +[0-9.]+ ms \(max +[0-9.]+\)  cpu +[0-9.]+ ms \(max +[0-9.]+\)$'
  check "perf.log in the documents folder" test -s "$log"
  # A GPU mean of -1 would mean Wine's timestamp queries never answered.
  check "perf.log lines (format, GPU time, no CR)" \
    bash -c "[ -s '$log' ] && ! grep -q \$'\r' '$log' && ! grep -vqE '$line' '$log'"
  if [ -s "$log" ]; then cat "$log"; fi
  exit 0
fi

# ---------------------------------------------------------------------------
started=$(date +%s)
: >"$results"

packages=(wine wine64 xvfb xauth g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
          dpkg-dev cmake ninja-build libgtest-dev libgl1 libgl1-mesa-dri
          libstb-dev fonts-dejavu-extra)
# Wine's recommendations (fonts, sound, GStreamer, ...) are not needed here.
tools/install-missing.sh --no-install-recommends "${packages[@]}"
installed=$(date +%s)

if [ ! -f "$linux/build.ninja" ]; then QIV_BUILD_DIR=$linux tools/bootstrap.sh; fi
cmake --build "$linux" --target QivGlorp fxhost pngdiff
cmake -S . -B "$win" -G Ninja --toolchain "$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$win" --target QivGlorp fxhost windows_tests
built=$(date +%s)

dll=$win/QivGlorp.dll
objdump=x86_64-w64-mingw32-objdump
exports_exactly_two() {
  local names
  names=$($objdump -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
          awk '/^[[:space:]]+\[ *[0-9]+\]/ { print $NF }' | sort | tr '\n' ' ')
  echo "exports: $names"
  [ "$names" = "SetLogCallback plugMain " ]
}
# shell32 is looked up at run time, so a host that never logs never loads it;
# mingw's run-time DLLs (libstdc++, libgcc, winpthread) exist on no user's
# machine and must be linked in.
imports_system_only() {
  local imports bad=0
  imports=$($objdump -p "$dll" | awk '/DLL Name:/ { print toupper($3) }')
  echo "imports:" $imports
  for name in $imports; do
    case $name in
      KERNEL32.DLL | USER32.DLL | GDI32.DLL | OPENGL32.DLL | MSVCRT.DLL | ADVAPI32.DLL) ;;
      *) echo "unexpected import $name" >&2; bad=1 ;;
    esac
  done
  return $bad
}
check "QivGlorp.dll is 64-bit" bash -c "$objdump -f '$dll' | grep -q 'file format pei-x86-64'"
check "QivGlorp.dll exports" exports_exactly_two
check "QivGlorp.dll imports" imports_system_only

check "Wine stage ran to its end" xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" --wine-stage

# The release packages, made from these two build folders: what each archive
# holds, the DLL's version resource, the read-me, the guide page, the notices,
# the checksums.
packages_check() {
  local log=$win/package.log version zip tgz listing unpacked rc bad=0 dist
  # Into the build folder: dist/ keeps what tools/package.sh made there.
  dist=$(realpath -m "$win/dist")
  if ! QIV_BUILD_DIR=$linux QIV_WIN_BUILD_DIR=$win QIV_DIST_DIR=$dist tools/package.sh >"$log" 2>&1; then
    cat "$log" >&2
    return 1
  fi
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$linux/CMakeCache.txt")
  zip=QivGlorp-$version-windows-x64.zip
  tgz=QivGlorp-$version-linux-x86_64.tar.gz
  echo "packages of version $version: $(cd "$dist" && ls | tr "\n" " ")"
  [[ $version =~ ^1\.0\.[0-9]+$ ]] || { echo "version $version is not 1.0.<patch>" >&2; bad=1; }
  (cd "$dist" && sha256sum --quiet -c SHA256SUMS) || bad=1
  expect_entries() {  # expect_entries LISTING-FILE ENTRY...
    local listing=$1 entry
    shift
    for entry in "$@"; do
      grep -qx "$entry" "$listing" || { echo "missing from the archive: $entry" >&2; bad=1; }
    done
  }
  listing=$win/package-zip.txt
  cmake -E tar tf "$dist/$zip" >"$listing"
  local w=QivGlorp-$version-windows-x64 l=QivGlorp-$version-linux-x86_64
  expect_entries "$listing" "$w/QivGlorp.dll" "$w/fxhost.exe" "$w/README.txt" "$w/GUIDE.html" \
    "$w/GUIDE.md" "$w/LICENSE.txt" "$w/NOTICES.txt" "$w/guide/palette.png" "$w/guide/render-scale.png"
  [ "$(grep -c '^'"$w"'/guide/.*\.png$' "$listing")" -eq "$(ls docs/guide/*.png | wc -l)" ] ||
    { echo "the zip lacks some of the guide's pictures" >&2; bad=1; }
  listing=$win/package-tgz.txt
  tar -tzf "$dist/$tgz" >"$listing"
  expect_entries "$listing" "$l/QivGlorp.so" "$l/fxhost" "$l/README.txt" "$l/GUIDE.html" \
    "$l/GUIDE.md" "$l/LICENSE.txt" "$l/NOTICES.txt" "$l/DEPENDS.txt" "$l/guide/palette.png"
  unpacked=$win/package-unpacked
  rm -rf "$unpacked" && mkdir -p "$unpacked"
  (cd "$unpacked" && cmake -E tar xf "$dist/$zip" && tar -xzf "$dist/$tgz")
  # The version resource, as Windows shows it in the file's properties.
  rc=$(x86_64-w64-mingw32-windres -i "$unpacked/$w/QivGlorp.dll" -O rc)
  local field
  for field in '"ProductName", "Qiv Glorp"' "\"FileVersion\", \"$version\"" \
      '"FileDescription", "Qiv Glorp: FFGL video effect' "FILEVERSION ${version//./, }, 0"; do
    grep -qF "$field" <<<"$rc" || { echo "version resource lacks: $field" >&2; bad=1; }
  done
  # The plugin record carries the same major.minor.
  "$unpacked/$l/fxhost" info "$unpacked/$l/QivGlorp.so" |
    grep -q "version ${version%.*}\$" || { echo "plugin record version is not ${version%.*}" >&2; bad=1; }
  # Each archive stands alone: its read-me, its guide page with every picture
  # inside it or beside it, and notices of what its own files hold.
  local dir ref refs
  for dir in "$unpacked/$w" "$unpacked/$l"; do
    grep -q "Alpha (QivAlpha)" "$dir/README.txt" || { echo "$dir/README.txt is not the read-me" >&2; bad=1; }
    refs=$(grep -o '<img [^>]*src="[^"]*"' "$dir/GUIDE.html" | sed 's/.* src="//; s/"$//')
    [ "$(grep -c . <<<"$refs")" -eq "$(grep -c '!\[' docs/GUIDE.md)" ] ||
      { echo "$dir/GUIDE.html does not show every picture of the guide" >&2; bad=1; }
    while read -r ref; do
      case $ref in data:image/png\;base64,?*) ;; *)
        [ -f "$dir/$ref" ] || { echo "$dir/GUIDE.html shows $ref, which is not in the archive" >&2; bad=1; } ;;
      esac
    done <<<"$refs"
    tools/notices-check.sh "$dir" || bad=1
  done
  grep -q $'\r$' "$unpacked/$w/README.txt" || { echo "the zip's README.txt has no CRLF line ends" >&2; bad=1; }
  # The project's own licence beside the third-party notices, the same text
  # in both.
  for dir in "$unpacked/$w" "$unpacked/$l"; do
    tr -d '\r' <"$dir/LICENSE.txt" | cmp -s - LICENSE ||
      { echo "$dir/LICENSE.txt is not the project's LICENSE" >&2; bad=1; }
  done
  ! grep -q 'QivGlorp\.so' "$unpacked/$w/README.txt" || { echo "the zip's README.txt names Linux files" >&2; bad=1; }
  ! grep -q 'QivGlorp\.dll' "$unpacked/$l/README.txt" || { echo "the Linux README.txt names Windows files" >&2; bad=1; }
  grep -qx libglew2.2 "$unpacked/$l/DEPENDS.txt" || { echo "DEPENDS.txt lacks libglew2.2" >&2; bad=1; }
  return $bad
}
check "release packages" packages_check
finished=$(date +%s)

grep '^FAIL' "$results" >&2 || true
passed=$(grep -c '^pass' "$results" || true)
failed=$(grep -c '^FAIL' "$results" || true)
echo "windows-check: $passed passed, $failed failed" \
  "(installs $((installed - started)) s, builds $((built - installed)) s," \
  "Wine $((finished - built)) s)"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
