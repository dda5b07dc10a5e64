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
# Another apt or dpkg (an unattended upgrade, a second install) may hold the
# package lock: apt waits for it, a few minutes at most, instead of giving up.
lock_wait=300
# (apt-get check takes the same lock and answers at once.)
if { $sudo apt-get check -qq 2>&1 || true; } | grep -qi lock; then
  echo "install-missing: another apt or dpkg holds the package lock; waiting for it (up to ${lock_wait} s)"
fi
# The package tools' chatter goes to a log, shown only when something fails.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { $sudo apt-get update -qq -o DPkg::Lock::Timeout=$lock_wait &&
       DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq -o DPkg::Lock::Timeout=$lock_wait \
         "${options[@]}" "${missing[@]}"
     } >"$log" 2>&1; then
  cat "$log" >&2
  echo "install-missing: could not install: ${missing[*]}" >&2
  exit 1
fi
