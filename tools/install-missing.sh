#!/usr/bin/env bash
# usage: tools/install-missing.sh [APT-GET-INSTALL-OPTION...] PACKAGE...
# Installs those of the Debian packages that are not installed yet, with sudo
# when not root. Options (words starting with "-") go to apt-get install.
set -euo pipefail
options=()
while [ $# -gt 0 ] && [ "${1#-}" != "$1" ]; do
  options+=("$1")
  shift
done
missing=()
for p in "$@"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -gt 0 ] || exit 0
echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
# The package tools' chatter goes to a log, shown only when something fails.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { $sudo apt-get update -qq &&
       DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${options[@]}" "${missing[@]}"
     } >"$log" 2>&1; then
  cat "$log" >&2
  echo "install-missing: could not install: ${missing[*]}" >&2
  exit 1
fi
