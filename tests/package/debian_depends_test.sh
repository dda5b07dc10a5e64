#!/usr/bin/env bash
# usage: debian_depends_test.sh FXHOST
# tools/debian-depends.sh, which writes DEPENDS.txt of the Linux package: on
# the built fxhost it names the Debian packages of the libraries fxhost links
# (libpng16-16 for libpng16.so.16, libglew2.2 for GLEW, libstdc++6), and it
# fails, naming the library, when a library belongs to no Debian package or
# is not found at all: a silent gap in DEPENDS.txt would leave a user without it.
set -uo pipefail
fxhost=$1
depends=$(cd "$(dirname "$0")/../.." && pwd)/tools/debian-depends.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A copy of libpng outside any package, found first through LD_LIBRARY_PATH.
mkdir "$work/unowned"
cp "$(ldd "$fxhost" | awk '$1 == "libpng16.so.16" { print $3 }')" "$work/unowned/"
# A library linking one that was removed after the link.
printf 'int qiv_gone(void) { return 1; }\n' >"$work/gone.c"
printf 'int qiv_gone(void);\nint qiv_user(void) { return qiv_gone(); }\n' >"$work/user.c"
cc -shared -fPIC -o "$work/libqivgone.so" "$work/gone.c" &&
  cc -shared -fPIC -o "$work/libqivuser.so" "$work/user.c" -L"$work" -lqivgone &&
  rm "$work/libqivgone.so" || exit 1

failed=0
# case NAME EXPECTED-EXIT "STDOUT LINES" "STDERR TEXT" [VAR=VALUE...] -- FILE...
case_() {
  local name=$1 want_rc=$2 want_out=$3 want_err=$4 rc line bad=""
  shift 4
  local env=()
  while [ "$1" != -- ]; do env+=("$1"); shift; done
  shift
  rm -f "$work/out" "$work/err"
  env "${env[@]}" "$depends" "$@" >"$work/out" 2>"$work/err"
  rc=$?
  [ "$rc" -eq "$want_rc" ] || bad+=" exit $rc, not $want_rc;"
  for line in $want_out; do
    grep -qx -- "$line" "$work/out" || bad+=" no line '$line' in the output;"
  done
  [ "$want_rc" -eq 0 ] || [ ! -s "$work/out" ] || bad+=" a package list despite the failure;"
  [ -z "$want_err" ] || grep -qF -- "$want_err" "$work/err" || bad+=" the error does not name '$want_err';"
  if [ -n "$bad" ]; then
    echo "FAIL $name:$bad"
    sed 's/^/  stderr: /' "$work/err"
    failed=$((failed + 1))
  else
    echo "pass $name"
  fi
}
case_ "fxhost's libraries" 0 "libpng16-16 libglew2.2 libstdc++6" "" -- "$fxhost"
case_ "a library of no package" 1 "" "libpng16.so.16 (needed by $fxhost)" \
  LD_LIBRARY_PATH="$work/unowned" -- "$fxhost"
case_ "a library not found" 1 "" "libqivgone.so (needed by $work/libqivuser.so): not found" \
  -- "$fxhost" "$work/libqivuser.so"
case_ "a file ldd cannot read" 1 "" "$work/none" -- "$work/none"
[ "$failed" -eq 0 ]
