#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages of the named groups, listed one a line
# in tools/packages/<group>.txt:
#   run      building and running the programs
#   gnome    the window's title bar on GNOME's Wayland session (libdecor's
#            plugin), which tools/run-practice.sh adds there
#   test     the tests, benchmarks and the picture generator
#   package  building and checking the Debian package
#   windows  the Windows build, cross-compiled, and its tests under Wine
#   web      the web build (emscripten) and its tests in headless Chromium
# With no group, all of them. Uses sudo when not run as root. Safe to run
# again: it installs only what is missing, without recommended packages.
# --list prints the names instead.
#   tools/install-deps.sh run
#   tools/install-deps.sh run test package
#   tools/install-deps.sh --list run
set -euo pipefail
lists="$(cd "$(dirname "$0")" && pwd)/packages"

list_only=0
if [ "${1:-}" = --list ]; then
  list_only=1
  shift
fi
groups=("$@")
[ ${#groups[@]} -gt 0 ] || groups=(run gnome test package windows web)

packages=()
for group in "${groups[@]}"; do
  if [ ! -f "$lists/$group.txt" ]; then
    echo "install-deps: no package group '$group' (tools/packages/$group.txt)" >&2
    exit 2
  fi
  # One name a line; comments and blank lines skipped.
  while read -r name _; do
    [ -n "$name" ] && packages+=("$name")
  done < <(sed 's/#.*//' "$lists/$group.txt")
done

if [ $list_only -eq 1 ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
