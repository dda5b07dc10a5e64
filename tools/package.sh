#!/usr/bin/env bash
# Builds the release packages into dist/:
#   QivGlorp-<version>-windows-x64.zip       QivGlorp.dll, fxhost.exe,
#                                            README.txt, the guide (GUIDE.html,
#                                            GUIDE.md with its pictures),
#                                            LICENSE.txt, NOTICES.txt
#   QivGlorp-<version>-linux-x86_64.tar.gz   QivGlorp.so, fxhost, README.txt,
#                                            the guide, LICENSE.txt, NOTICES.txt,
#                                            DEPENDS.txt (the Debian packages
#                                            needed to run)
#   SHA256SUMS
# Fails, naming the library, when a library the Linux files load belongs to no
# Debian package (tools/debian-depends.sh).
# The version is the project's (CMakeLists.txt). By default both platforms
# are built from scratch in build-package/ and build-package-win/; with
# QIV_BUILD_DIR and QIV_WIN_BUILD_DIR set, those build folders are used (and
# brought up to date) instead. Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
linux=${QIV_BUILD_DIR:-build-package}
win=${QIV_WIN_BUILD_DIR:-build-package-win}
if [ -z "${QIV_BUILD_DIR:-}" ]; then rm -rf "$linux"; fi
if [ -z "${QIV_WIN_BUILD_DIR:-}" ]; then rm -rf "$win"; fi

# GLFW and Dear ImGui give the Linux fxhost its `play` window; pandoc writes
# GUIDE.html.
tools/install-missing.sh cmake ninja-build g++ pkg-config libglew-dev libegl-dev libgl-dev \
  libpng-dev libstb-dev fonts-dejavu-extra libglfw3-dev libimgui-dev dpkg-dev pandoc
tools/install-missing.sh --no-install-recommends g++-mingw-w64-x86-64-posix \
  gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64

# The builds' chatter (the compiler's progress, the unpacking of the Debian
# sources the Windows build compiles) goes to a log, shown only when a step
# fails: on success the archives' names are all that is printed.
mkdir -p "$linux" "$win"
quietly() {  # quietly LOG COMMAND...
  local log=$1
  shift
  if ! "$@" >>"$log" 2>&1; then
    cat "$log" >&2
    echo "package: failed: $* (log: $log)" >&2
    exit 1
  fi
}
: >"$linux/package-build.log"
: >"$win/package-build.log"
quietly "$linux/package-build.log" cmake -S . -B "$linux" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
quietly "$linux/package-build.log" cmake --build "$linux" --target QivGlorp fxhost
quietly "$win/package-build.log" cmake -S . -B "$win" -G Ninja \
  --toolchain "$root/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=RelWithDebInfo
quietly "$win/package-build.log" cmake --build "$win" --target QivGlorp fxhost

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$linux/CMakeCache.txt")
[ -n "$version" ] || { echo "package: no project version in $linux" >&2; exit 1; }

# QIV_DIST_DIR puts them elsewhere (tools/windows-check.sh does, so that the
# test command never replaces archives made here by hand).
dist=$(realpath -m "${QIV_DIST_DIR:-$root/dist}")
stage=$dist/stage
# A run that fails leaves no archives of an earlier run behind.
rm -rf "$stage" "$dist"/QivGlorp-*.zip "$dist"/QivGlorp-*.tar.gz "$dist/SHA256SUMS"
mkdir -p "$stage"

# NOTICES.txt, one for each archive: every piece of third-party code that
# archive's files hold, with its licence quoted from Debian's copyright files
# (those of the source packages the Windows build compiled, where it fetched
# them). What each file holds is checked against its symbols by
# tools/notices-check.sh (run by tools/windows-check.sh).
licence_of() {  # licence_of DEBIAN-SOURCE-PACKAGE INSTALLED-PACKAGE
  local fetched
  fetched=$(cat "$win/debian-src/$1.folder" 2>/dev/null || true)
  if [ -n "$fetched" ] && [ -f "$fetched/debian/copyright" ]; then
    cat "$fetched/debian/copyright"
  else
    cat "/usr/share/doc/$2/copyright"
  fi
}
section() {  # section TITLE FILES [NOTE]; the licence text on standard input
  local rule
  rule=$(printf '=%.0s' {1..72})
  printf '%s\n%s\n  In: %s\n' "$rule" "$1" "$2"
  if [ -n "${3:-}" ]; then printf '  %s\n' "$3"; fi
  printf '%s\n\n' "$rule"
  cat
  printf '\n'
}
notices() {  # notices windows|linux
  cat <<TEXT
Qiv Glorp $version: third-party notices

The files of this archive hold code and data of the following projects. Each
section names the project, the files that hold it, and quotes its licence as
Debian distributes it (Debian's copyright file of the package it was built
from).

TEXT
  local labels="Draws the labels of fxhost's picture sheets."
  # The guide's pictures are the effect rendered on frames of a published
  # clip: credited as its authors ask, though no frame of it is in the archive.
  section "DAVIS 2016 footage (the dancer in the guide's pictures)" "GUIDE.md, GUIDE.html, guide/" \
    "The pictures show the effect rendered on the sequence \"dance-twirl\"." <<TEXT
Footage: DAVIS 2016, Perazzi et al., CVPR 2016, BSD licence.

The sequence "dance-twirl" of the DAVIS 2016 video object segmentation
benchmark (F. Perazzi et al., "A Benchmark Dataset and Evaluation Methodology
for Video Object Segmentation", CVPR 2016), released under the BSD licence.
The archive holds pictures of the effect rendered from its frames (the dancer
keyed by the benchmark's masks), not the frames themselves.
TEXT
  if [ "$1" = windows ]; then
    licence_of glew libglew-dev |
      section "GLEW (OpenGL Extension Wrangler)" "QivGlorp.dll, fxhost.exe"
    licence_of zlib zlib1g | section "zlib" "fxhost.exe" "With libpng: reading and writing PNG pictures."
    licence_of libpng1.6 libpng16-16 | section "libpng" "fxhost.exe"
    section "GCC runtime: libstdc++ and libgcc, under the GCC Runtime Library Exception" \
      "QivGlorp.dll, fxhost.exe" </usr/share/doc/gcc-mingw-w64-base/copyright
    section "mingw-w64 runtime and winpthreads" "QivGlorp.dll, fxhost.exe" \
      "The C run-time start-up code and the POSIX threads library." \
      </usr/share/doc/mingw-w64-common/copyright
    section "DejaVu fonts (DejaVu Sans Condensed Bold)" "fxhost.exe" "$labels" \
      </usr/share/doc/fonts-dejavu-extra/copyright
    section "stb_truetype (stb)" "fxhost.exe" "$labels" </usr/share/doc/libstb-dev/copyright
  else
    section "Dear ImGui" "fxhost" \
      "The settings panel of 'fxhost play' (Debian's libimgui, with its GLFW and OpenGL 3 back-ends)." \
      </usr/share/doc/libimgui-dev/copyright
    section "DejaVu fonts (DejaVu Sans Condensed Bold)" "fxhost" "$labels" \
      </usr/share/doc/fonts-dejavu-extra/copyright
    section "stb_truetype (stb)" "fxhost" \
      "$labels Dear ImGui uses the system's stb (libstb.so.0, in DEPENDS.txt)." \
      </usr/share/doc/libstb-dev/copyright
    cat <<TEXT
Everything else QivGlorp.so and fxhost use (GLEW, libpng, zlib, GLFW, stb's
libstb.so.0, the C and C++ run-times, OpenGL) is loaded from the system: the
Debian packages listed in DEPENDS.txt, each under its own licence, are not
part of this archive.
TEXT
  fi
}

# README.txt for a platform: the lines of docs/README-package.txt under
# [both] and under that platform's own marker.
readme() {  # readme windows|linux
  awk -v os="$1" '/^\[(windows|linux|both)\]$/ { part = substr($0, 2, length($0) - 2); next }
                  part == "" || part == "both" || part == os' docs/README-package.txt |
    sed "s/{VERSION}/$version/g"
}
crlf() { sed 's/$/\r/'; }  # Windows text files, for Notepad

# The users' guide: the Markdown with its pictures, and the same as one HTML
# page with the pictures inside.
(cd docs && pandoc GUIDE.md --from gfm --to html5 --standalone --self-contained \
  --metadata pagetitle="Qiv Glorp $version: users' guide" --metadata lang=en \
  -o "$stage/GUIDE.html")
guide() {  # guide DEST
  mkdir -p "$1/guide"
  cp docs/GUIDE.md "$stage/GUIDE.html" "$1/"
  cp docs/guide/*.png "$1/guide/"
}

# --- Windows ---------------------------------------------------------------
wname=QivGlorp-$version-windows-x64
mkdir -p "$stage/$wname"
x86_64-w64-mingw32-strip --strip-debug -o "$stage/$wname/QivGlorp.dll" "$win/QivGlorp.dll"
x86_64-w64-mingw32-strip --strip-debug -o "$stage/$wname/fxhost.exe" "$win/tools/fxhost.exe"
guide "$stage/$wname"
readme windows | crlf >"$stage/$wname/README.txt"
notices windows | crlf >"$stage/$wname/NOTICES.txt"
crlf <LICENSE >"$stage/$wname/LICENSE.txt"

# --- Linux -----------------------------------------------------------------
lname=QivGlorp-$version-linux-x86_64
mkdir -p "$stage/$lname"
strip --strip-debug -o "$stage/$lname/QivGlorp.so" "$linux/QivGlorp.so"
strip --strip-debug -o "$stage/$lname/fxhost" "$linux/tools/fxhost"
guide "$stage/$lname"
readme linux >"$stage/$lname/README.txt"
notices linux >"$stage/$lname/NOTICES.txt"
cp LICENSE "$stage/$lname/LICENSE.txt"
depends=$(tools/debian-depends.sh "$stage/$lname/QivGlorp.so" "$stage/$lname/fxhost")
{
  echo "Debian packages Qiv Glorp $version needs at run time (apt-get install ...):"
  echo "the plugin and fxhost load these libraries; Mesa's drivers draw with OpenGL."
  printf '%s\n' "$depends"
  echo libgl1-mesa-dri
  echo libegl-mesa0
} >"$stage/$lname/DEPENDS.txt"

# --- archives ----------------------------------------------------------------
(cd "$stage" && cmake -E tar cf "$dist/$wname.zip" --format=zip "$wname")
(cd "$stage" && tar -czf "$dist/$lname.tar.gz" --owner=0 --group=0 "$lname")
(cd "$dist" && sha256sum "$wname.zip" "$lname.tar.gz" >SHA256SUMS)
rm -rf "$stage"
echo "$dist/$wname.zip"
echo "$dist/$lname.tar.gz"
echo "$dist/SHA256SUMS"
