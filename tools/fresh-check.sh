#!/usr/bin/env bash
# usage: tools/fresh-check.sh [--keep-base] [--only demo|tests] [ROOT]
#
# Runs the README's two commands exactly as written on a fresh Debian machine:
# a minimal Debian root made by debootstrap, holding a clean clone of this
# repository's HEAD and a copy of ../shared beside it, entered with chroot
# (with /proc, /dev and a fresh /tmp mounted). Nothing from this machine's
# installed packages reaches the root; apt inside it reaches Debian's archive
# only. Each command's time and result are printed, then a summary.
#
# ROOT (default /var/tmp/qiv-fresh) is removed and made anew on every run. The
# debootstrapped base is kept beside it as ROOT.base.tar and reused with
# --keep-base (saves the minute debootstrap takes). Needs root. Takes about
# 16 minutes on an idle 2-core machine: the demo command installs the
# packages, builds everything and renders the demo (about 6 minutes), the test
# command then runs every test, the Windows check and the sanitizer check,
# the last two building from nothing (about 9.5 minutes).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

keepBase=0
only=""
root=/var/tmp/qiv-fresh
while [ $# -gt 0 ]; do
  case "$1" in
    --keep-base) keepBase=1 ;;
    --only) only="$2"; shift ;;
    -*) echo "fresh-check: unknown option $1" >&2; exit 2 ;;
    *) root="$1" ;;
  esac
  shift
done
case "$only" in ""|demo|tests) ;; *) echo "fresh-check: --only takes demo or tests" >&2; exit 2 ;; esac
[ "$(id -u)" -eq 0 ] || { echo "fresh-check: needs root (debootstrap, chroot, mount)" >&2; exit 2; }
[ -d ../shared ] || { echo "fresh-check: ../shared is not beside the checkout" >&2; exit 2; }
case "$root" in /*) ;; *) echo "fresh-check: ROOT must be an absolute path" >&2; exit 2 ;; esac

# The README's commands, read from the README itself so that what is checked is
# what a user copies: the two lines of its first shell block that start with
# tools/bootstrap.sh.
mapfile -t commands < <(awk '/^```sh/{block++; next} /^```/{if (block == 1) exit} block == 1 && /^tools\/bootstrap\.sh/' README.md)
if [ ${#commands[@]} -ne 2 ]; then
  echo "fresh-check: expected two commands in the README's first shell block, found ${#commands[@]}" >&2
  exit 1
fi

tools/install-missing.sh debootstrap

mounted=()
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[$i]}" 2>/dev/null || true; done
}
trap cleanup EXIT
mountIn() {  # mountIn TYPE-OR-bind SOURCE TARGET
  mkdir -p "$3"
  if [ "$1" = bind ]; then mount --bind "$2" "$3"; else mount -t "$1" "$2" "$3"; fi
  mounted+=("$3")
}

base="$root.base.tar"
if [ "$keepBase" -eq 0 ] || [ ! -f "$base" ]; then
  echo "== debootstrap (bookworm, minbase)"
  rm -rf "$root.base" "$base"
  start=$(date +%s)
  debootstrap --variant=minbase bookworm "$root.base" http://deb.debian.org/debian >"$root.base.log" 2>&1 ||
    { tail -20 "$root.base.log" >&2; echo "fresh-check: debootstrap failed" >&2; exit 1; }
  tar -C "$root.base" -cf "$base" .
  rm -rf "$root.base"
  echo "   $(($(date +%s) - start)) s"
fi

rm -rf "$root"
mkdir -p "$root"
tar -C "$root" -xf "$base"
cp /etc/resolv.conf "$root/etc/resolv.conf"
# A clean clone of what is committed, and the shared folder beside it, as a
# new user has them.
mkdir -p "$root/work"
git clone --quiet --no-hardlinks "$repo" "$root/work/main"
cp -a "$repo/../shared" "$root/work/shared"
mountIn proc proc "$root/proc"
mountIn bind /dev "$root/dev"
mountIn devpts devpts "$root/dev/pts"
mountIn tmpfs tmpfs "$root/tmp"

run() {  # run LABEL COMMAND
  local label=$1 command=$2 start status
  echo "== $label: $command"
  start=$(date +%s)
  set +e
  # CMAKE_BUILD_PARALLEL_LEVEL, when set, is passed in: on a shared machine
  # it caps the builds' jobs as it does outside.
  chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
    ${CMAKE_BUILD_PARALLEL_LEVEL:+CMAKE_BUILD_PARALLEL_LEVEL=$CMAKE_BUILD_PARALLEL_LEVEL} \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    /bin/bash -c "cd /work/main && $command" >"$root.$label.log" 2>&1
  status=$?
  set -e
  local seconds=$(($(date +%s) - start))
  tail -15 "$root.$label.log"
  printf '   %s: exit %d after %d min %02d s (log: %s)\n' "$label" "$status" $((seconds / 60)) \
    $((seconds % 60)) "$root.$label.log"
  results+=("$(printf '%-5s exit %d  %3d min %02d s  %s' "$label" "$status" $((seconds / 60)) $((seconds % 60)) "$command")")
  return "$status"
}

results=()
failed=0
if [ "$only" != tests ]; then run demo "${commands[0]}" || failed=1; fi
if [ "$only" != demo ]; then run tests "${commands[1]}" || failed=1; fi
echo "== fresh Debian root: $(cat "$root/etc/debian_version"), clone of $(git rev-parse --short HEAD)"
printf '%s\n' "${results[@]}"
exit "$failed"
