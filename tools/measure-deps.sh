#!/usr/bin/env bash
# How much the run command (alone, and on GNOME's Wayland session) and the
# test command install on a fresh Debian 12: packages and megabytes, as
# apt-get counts them, with --no-install-recommends as tools/install-deps.sh
# installs. Runs apt-get --simulate inside a minimal
# Debian 12 system given as a chroot folder, made for instance with
#   debootstrap --variant=minbase bookworm /tmp/deb12
#   chroot /tmp/deb12 apt-get update
#   tools/measure-deps.sh /tmp/deb12
# (as root). Nothing is installed in the chroot.
set -euo pipefail
root=${1:?usage: tools/measure-deps.sh CHROOT}
here=$(cd "$(dirname "$0")" && pwd)

# Prints "<packages> <download MB> <installed MB>" for the groups given.
measure() {
  local names
  mapfile -t names < <("$here/install-deps.sh" --list "$@")
  chroot "$root" apt-get install --simulate --no-install-recommends -qq "${names[@]}" |
    sed -n 's/^Inst \([^ ]*\) (\([^ ]*\) .*/\1=\2/p' > "$root/tmp/measure.list"
  chroot "$root" sh -c 'xargs apt-cache show --no-all-versions < /tmp/measure.list' |
    awk -v count="$(wc -l < "$root/tmp/measure.list")" '
      /^Size:/ { download += $2 }
      /^Installed-Size:/ { installed += $2 * 1024 }
      END { printf "%d %.0f %.0f\n", count, download / 1e6, installed / 1e6 }'
  rm -f "$root/tmp/measure.list"
}

printf '%-46s %9s %12s %13s\n' "command (groups)" packages "download MB" "installed MB"
report() {
  local label=$1
  shift
  read -r count download installed < <(measure "$@")
  printf '%-46s %9s %12s %13s\n' "$label" "$count" "$download" "$installed"
}
report "tools/run-practice.sh (run)" run
report "tools/run-practice.sh on GNOME (run gnome)" run gnome
report "tools/run-tests.sh (run test package windows web)" run test package windows web
