#!/usr/bin/env bash
# usage: tools/debian-depends.sh ELF-FILE...
# Prints, one a line and sorted, the Debian packages that hold the shared
# libraries the files load (as ldd resolves them here). Exits 1, naming every
# such library, when one is not found or belongs to no installed package: a
# list without it would send users off without a library they need.
set -euo pipefail
libraries=""
for f in "$@"; do
  found=$(ldd "$f") || { echo "debian-depends: ldd cannot read $f" >&2; exit 1; }
  libraries+=$(awk -v file="$f" '
    / => not found/ { print "not-found " $1 " " file; next }
    / => \// { print $3 " " $1 " " file }' <<<"$found")$'\n'
done
# One dpkg query for all of them. usrmerge: /lib/... is recorded by dpkg as
# /usr/lib/..., and a symlink's target may be recorded where the link is not,
# so both the path and its target are asked for.
declare -A owner=()
queries=()
while read -r path _; do
  [ -n "$path" ] && [ "$path" != not-found ] && queries+=("$path" "$(readlink -f "$path")")
done <<<"$libraries"
if [ ${#queries[@]} -gt 0 ]; then
  while IFS= read -r line; do
    case $line in *": /"*) owner[${line#*: }]=${line%%: /*} ;; esac
  done < <(dpkg -S "${queries[@]}" 2>/dev/null || true)
fi
packages=() unmapped=()
while read -r path name file; do
  [ -n "$path" ] || continue
  if [ "$path" = not-found ]; then
    unmapped+=("$name (needed by $file): not found")
    continue
  fi
  found=${owner[$(readlink -f "$path")]:-${owner[$path]:-}}
  if [ -n "$found" ]; then
    packages+=("${found%%:*}")
  else
    unmapped+=("$name (needed by $file): $path belongs to no Debian package")
  fi
done <<<"$libraries"
if [ ${#unmapped[@]} -gt 0 ]; then
  printf 'debian-depends: %s\n' "${unmapped[@]}" >&2
  exit 1
fi
[ ${#packages[@]} -eq 0 ] || printf '%s\n' "${packages[@]}" | sort -u
