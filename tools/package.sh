#!/usr/bin/env bash
# Builds the release packages into dist/:
#   QivGlorp-<version>-windows-x64.zip       QivGlorp.dll, fxhost.exe, the
#                                            guide with its pictures,
#                                            NOTICES.txt
#   QivGlorp-<version>-linux-x86_64.tar.gz   QivGlorp.so, fxhost, the guide,
#                                            NOTICES.txt, DEPENDS.txt (the
#                                            Debian packages needed to run)
#   SHA256SUMS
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

tools/install-missing.sh cmake ninja-build g++ pkg-config libglew-dev libegl-dev libgl-dev \
  libpng-dev libstb-dev fonts-dejavu-core dpkg-dev
tools/install-missing.sh --no-install-recommends g++-mingw-w64-x86-64-posix \
  gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64

echo "package: building for Linux in $linux"
cmake -S . -B "$linux" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$linux" --target QivGlorp fxhost
echo "package: building for Windows in $win"
cmake -S . -B "$win" -G Ninja --toolchain "$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$win" --target QivGlorp fxhost

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$linux/CMakeCache.txt")
[ -n "$version" ] || { echo "package: no project version in $linux" >&2; exit 1; }

dist=$root/dist
stage=$dist/stage
rm -rf "$stage"
mkdir -p "$stage"

# NOTICES.txt: every piece of third-party code in the packages with its
# licence, quoted from Debian's copyright files (those of the source packages
# the Windows build compiled, where it fetched them).
licence_of() {  # licence_of DEBIAN-SOURCE-PACKAGE INSTALLED-PACKAGE
  local fetched
  fetched=$(cat "$win/debian-src/$1.folder" 2>/dev/null || true)
  if [ -n "$fetched" ] && [ -f "$fetched/debian/copyright" ]; then
    cat "$fetched/debian/copyright"
  else
    cat "/usr/share/doc/$2/copyright"
  fi
}
notices() {
  cat <<TEXT
Qiv Glorp $version: third-party notices

The packages carry code and data of the following projects. Each section
names what it is, where it is, and quotes its licence as Debian distributes it
(Debian's copyright file of the package the code was built from).

TEXT
  section() {  # section TITLE WHERE; the licence text on standard input
    printf '%s\n' "========================================================================"
    printf '%s\n  %s\n' "$1" "$2"
    printf '%s\n\n' "========================================================================"
    cat
    printf '\n'
  }
  licence_of glew libglew-dev | section "GLEW (OpenGL Extension Wrangler)" \
    "Windows: linked statically into QivGlorp.dll and fxhost.exe. Linux: not included (libglew2.2 is a dependency)."
  licence_of zlib zlib1g | section "zlib" \
    "Windows: linked statically into fxhost.exe, with libpng (not in QivGlorp.dll). Linux: not included (zlib1g is a dependency of fxhost)."
  licence_of libpng1.6 libpng16-16 | section "libpng" \
    "Windows: linked statically into fxhost.exe (not in QivGlorp.dll). Linux: not included (libpng16-16 is a dependency of fxhost)."
  cat /usr/share/doc/gcc-mingw-w64-base/copyright |
    section "GCC runtime: libstdc++ and libgcc, under the GCC Runtime Library Exception" \
      "Windows: linked statically into QivGlorp.dll and fxhost.exe. Linux: not included (the system's libstdc++6 and libgcc-s1)."
  cat /usr/share/doc/mingw-w64-common/copyright |
    section "mingw-w64 runtime and winpthreads" \
      "Windows: the mingw-w64 C runtime start-up code and winpthreads, linked statically into QivGlorp.dll and fxhost.exe."
  cat /usr/share/doc/fonts-dejavu-core/copyright | section "DejaVu fonts (DejaVu Sans Condensed Bold)" \
    "Built into fxhost and fxhost.exe, which draw sheet labels with it. Not in the plugin."
  cat /usr/share/doc/libstb-dev/copyright | section "stb_truetype (stb)" \
    "Built into fxhost and fxhost.exe, which draw sheet labels with it. Not in the plugin."
}

guide() {  # guide DEST: the users' guide and its pictures
  mkdir -p "$1/guide"
  cp docs/GUIDE.md "$1/GUIDE.md"
  cp docs/guide/*.png "$1/guide/"
}

# --- Windows ---------------------------------------------------------------
wname=QivGlorp-$version-windows-x64
mkdir -p "$stage/$wname"
x86_64-w64-mingw32-strip --strip-debug -o "$stage/$wname/QivGlorp.dll" "$win/QivGlorp.dll"
x86_64-w64-mingw32-strip --strip-debug -o "$stage/$wname/fxhost.exe" "$win/tools/fxhost.exe"
guide "$stage/$wname"
notices >"$stage/$wname/NOTICES.txt"

# --- Linux -----------------------------------------------------------------
lname=QivGlorp-$version-linux-x86_64
mkdir -p "$stage/$lname"
strip --strip-debug -o "$stage/$lname/QivGlorp.so" "$linux/QivGlorp.so"
strip --strip-debug -o "$stage/$lname/fxhost" "$linux/tools/fxhost"
guide "$stage/$lname"
notices >"$stage/$lname/NOTICES.txt"
{
  echo "Debian packages Qiv Glorp $version needs at run time (apt-get install ...):"
  echo "the plugin and fxhost load these libraries; Mesa's drivers draw with OpenGL."
  for f in "$stage/$lname/QivGlorp.so" "$stage/$lname/fxhost"; do
    ldd "$f" | awk '/=> \// { print $3 }'
  done | sort -u | while read -r lib; do
    dpkg -S "$(readlink -f "$lib")" 2>/dev/null || dpkg -S "$lib" 2>/dev/null || true
  done | cut -d: -f1 | sort -u
  echo libgl1-mesa-dri
  echo libegl-mesa0
} >"$stage/$lname/DEPENDS.txt"

# --- archives ----------------------------------------------------------------
rm -f "$dist"/QivGlorp-*.zip "$dist"/QivGlorp-*.tar.gz "$dist/SHA256SUMS"
(cd "$stage" && cmake -E tar cf "$dist/$wname.zip" --format=zip "$wname")
(cd "$stage" && tar -czf "$dist/$lname.tar.gz" --owner=0 --group=0 "$lname")
(cd "$dist" && sha256sum "$wname.zip" "$lname.tar.gz" >SHA256SUMS)
rm -rf "$stage"
echo "$dist/$wname.zip"
echo "$dist/$lname.tar.gz"
echo "$dist/SHA256SUMS"
