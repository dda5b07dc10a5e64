#!/usr/bin/env bash
# usage: tools/debian-source.sh PACKAGE DEST
#
# Unpacks the Debian source package PACKAGE into DEST/ and prints the folder
# it made. Debian ships GLEW, zlib and libpng only as Linux builds, so the
# Windows build compiles them from the very sources those builds come from.
#
# apt runs with a sources list, lists and cache of its own under DEST/apt/:
# the machine's apt set-up and package state are not touched. The deb-src
# line names the mirror, suite and keyring of the first Debian archive the
# machine's sources already use, read from them here.
set -euo pipefail

[ $# -eq 2 ] || { echo "usage: $0 PACKAGE DEST" >&2; exit 2; }
package=$1
dest=$(mkdir -p "$2" && cd "$2" && pwd)

# Prints "URI SUITE COMPONENTS SIGNED_BY" for every deb entry of the system's
# sources, one-line (.list) and deb822 (.sources) formats alike.
system_entries() {
  eval "$(apt-config shell etc Dir::Etc/d list Dir::Etc::sourcelist/f parts Dir::Etc::sourceparts/d)"
  local files=()
  [ -f "${list:-}" ] && files+=("$list")
  if [ -d "${parts:-}" ]; then
    for f in "$parts"/*.list "$parts"/*.sources; do [ -f "$f" ] && files+=("$f"); done
  fi
  local f
  for f in "${files[@]}"; do
    case "$f" in
      *.sources)
        awk '
          function flush() {
            if (types ~ /(^| )deb( |$)/ && enabled != "no" && uris != "")
              for (i = 1; i <= nu; ++i) for (j = 1; j <= ns; ++j)
                print u[i], s[j], (comps == "" ? "main" : comps), (key == "" ? "-" : key)
            types = uris = comps = key = enabled = ""; nu = ns = 0
          }
          /^[ \t]*#/ { next }
          /^[ \t]*$/ { flush(); next }
          {
            field = tolower($1); sub(/:$/, "", field); value = $0
            sub(/^[^:]*:[ \t]*/, "", value)
            if (field == "types") types = value
            else if (field == "uris") { uris = value; nu = split(value, u, /[ \t]+/) }
            else if (field == "suites") ns = split(value, s, /[ \t]+/)
            else if (field == "components") { comps = value; gsub(/[ \t]+/, ",", comps) }
            else if (field == "signed-by") key = value
            else if (field == "enabled") enabled = tolower(value)
          }
          END { flush() }' "$f"
        ;;
      *)
        sed -e 's/#.*//' "$f" | awk '
          $1 == "deb" {
            key = "-"; n = 2
            if ($2 ~ /^\[/) {
              while (n <= NF) {
                if ($n ~ /^\[?signed-by=/) { key = $n; sub(/^\[?signed-by=/, "", key); sub(/\]$/, "", key) }
                if ($n ~ /\]$/) { ++n; break }
                ++n
              }
            }
            comps = ""
            for (i = n + 2; i <= NF; ++i) comps = comps (comps == "" ? "" : ",") $i
            print $n, $(n + 1), (comps == "" ? "main" : comps), key
          }'
        ;;
    esac
  done
}

# The first entry that is a Debian archive (its path ends in /debian) and a
# release suite rather than -updates, -security or -backports.
read -r uri suite components key < <(
  system_entries | awk '$1 ~ /\/debian\/?$/ && $2 !~ /-/ { print; exit }') || true
if [ -z "${uri:-}" ]; then
  echo "debian-source: no Debian archive among the machine's apt sources" >&2
  exit 1
fi

apt_dir=$dest/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
options=""
# An inline key block cannot travel on a one-line entry; apt then uses its
# trusted keyrings.
if [ "$key" != "-" ] && [ -f "$key" ]; then options="signed-by=$key"; fi
echo "deb-src ${options:+[$options] }$uri $suite ${components//,/ }" >"$apt_dir/sources.list"

apt_private=(-o "Dir::Etc::sourcelist=$apt_dir/sources.list" -o "Dir::Etc::sourceparts=-"
             -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
             -o "APT::Sandbox::User=$(id -un)" -q=2)

if ! compgen -G "$apt_dir/lists/*_Sources*" >/dev/null; then
  apt-get "${apt_private[@]}" update >&2
fi
work=$dest/$package
rm -rf "$work"
mkdir -p "$work"
(cd "$work" && apt-get "${apt_private[@]}" source "$package" >&2)
folder=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1)
[ -n "$folder" ] || { echo "debian-source: apt-get source $package unpacked nothing" >&2; exit 1; }
echo "$folder"
