#!/usr/bin/env bash
# The Debian package, end to end:
#   1. builds it (cmake/cpack presets "package") and checks it with lintian,
#      every tag counting, and its desktop entries with desktop-file-validate;
#   2. installs it with apt-get, as a user would;
#   3. starts `practice` through its installed launcher from another working
#      folder, in a virtual X display (tools/check-launcher.sh): its window
#      must show the background picture, carry the class its desktop entry
#      names and an icon, and end with status 0 on Escape;
#   4. removes the package (purge) and checks that every file it had
#      installed is gone, and every folder it had too unless another package
#      still owns it.
# This installs and then removes the package `practice` on this machine
# (through sudo when not root); a `practice` installed before is replaced,
# then removed as well.
#
# Needs the run, test and package lists (tools/install-deps.sh run test package).
#
#   tools/package-test.sh
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
  echo "package-test: FAILED: $*" >&2
  exit 1
}
step() { echo "package-test: $*"; }

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive

work=$(mktemp -d)
installed=0
cleanup() {
  if [ "$installed" -eq 1 ]; then
    "${sudo[@]}" apt-get purge -y -qq practice >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# --- 1. build and check -----------------------------------------------------
step "building the package"
cmake --preset package >/dev/null
cmake --build --preset package -j"$(nproc)" >/dev/null
rm -f build-package/practice_*.deb
cpack --preset package >/dev/null
debs=(build-package/practice_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb: ${debs[*]}"
deb=$(realpath "${debs[0]}")
step "built $(basename "$deb")"

step "lintian"
lintian --display-info --pedantic --fail-on error,warning,info,pedantic "$deb" \
  >"$work/lintian.txt" 2>&1 ||
  { grep -v "^running with root privileges" "$work/lintian.txt" >&2
    fail "lintian has something to say about the package (above)"; }

mkdir -p "$work/contents"
dpkg-deb -x "$deb" "$work/contents"
desktop-file-validate "$work"/contents/usr/share/applications/*.desktop ||
  fail "desktop-file-validate"

# --- 2. install --------------------------------------------------------------
if dpkg-query -W -f='${Status}' practice 2>/dev/null | grep -q "install ok installed"; then
  step "note: replacing the practice package installed before; it is removed at the end"
fi
step "installing with apt-get"
installed=1
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "$deb" >"$work/apt.txt" 2>&1 ||
  { cat "$work/apt.txt" >&2; fail "apt-get install"; }
dpkg-query -L practice > "$work/files.txt"
# Each listed path, and whether it was a folder while installed.
while read -r path; do
  if [ -d "$path" ] && [ ! -L "$path" ]; then echo "d $path"; else echo "f $path"; fi
done < "$work/files.txt" > "$work/kinds.txt"

# --- 3. run from another folder ---------------------------------------------
launcher=$(grep -E '^/usr/(games|bin)/practice$' "$work/files.txt" | head -1)
[ -n "$launcher" ] || fail "the package installs no practice launcher"
entry=/usr/share/applications/practice.desktop
class=$(sed -n 's/^StartupWMClass=//p' "$entry")
[ "$class" = practice ] || fail "$entry says StartupWMClass=$class"
grep -qx "Exec=$launcher" "$entry" || fail "$entry does not start $launcher"
mkdir -p "$work/elsewhere"
step "starting $launcher from $work/elsewhere"
xvfb-run -a -s "-screen 0 1024x768x24 -noreset" \
  tools/check-launcher.sh "$launcher" "$class" "$work/elsewhere" pic/back.png

# --- 4. remove ----------------------------------------------------------------
step "removing"
"${sudo[@]}" apt-get purge -y -qq practice >"$work/apt.txt" 2>&1 ||
  { cat "$work/apt.txt" >&2; fail "apt-get purge"; }
installed=0
! dpkg-query -W -f='${Status}' practice 2>/dev/null | grep -q "installed" ||
  fail "dpkg still lists practice as installed"
left=()
while read -r kind path; do
  [ -e "$path" ] || [ -L "$path" ] || continue
  # A folder may stay when another package still has it (e.g. /usr/share/icons/hicolor).
  [ "$kind" = d ] && dpkg-query -S "$path" >/dev/null 2>&1 && continue
  left+=("$path")
done < "$work/kinds.txt"
[ ${#left[@]} -eq 0 ] || fail "left after removal: ${left[*]}"
step "passed: built, lintian-clean, installed, ran, removed ($(wc -l < "$work/files.txt") paths)"
