#!/usr/bin/env bash
# The Wayland sessions from a checkout only root may enter, run as root as
# CI is (a clone in a mktemp -d folder, or under /root): session.sh starts
# the compositor as the unprivileged user 'kitwayland', which cannot read
# anything in such a folder. session.sh and sway.conf are copied into a
# folder of mode 700 and TMPDIR pointed into another; a session started
# from there under CI=true must come up, its display socket in place and
# sway answering; and a sway that cannot start must fail it, not skip it.
# Not as root, session.sh runs sway as the caller: nothing to check (77).
#
#   tests/wayland/private_checkout_test.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ "$(id -u)" -ne 0 ]; then
  echo "private_checkout_test: not root, so the compositor runs as the caller: nothing to check"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 700 "$work"
mkdir -m 700 "$work/checkout" "$work/tmp"
cp "$here/session.sh" "$here/sway.conf" "$work/checkout/"

status=0
CI=true TMPDIR="$work/tmp" "$work/checkout/session.sh" -- \
  sh -c 'test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" && swaymsg -t get_version >/dev/null' ||
  status=$?
if [ "$status" -ne 0 ]; then
  echo "private_checkout_test: FAILED: the session from a folder of root's own ended with $status" >&2
  exit 1
fi

# A compositor that cannot start is a failure under CI, its log shown: here
# the command that starts it as the unprivileged user refuses (a setpriv
# of the test's own, first in PATH).
mkdir "$work/bin"
printf '#!/bin/sh\necho "setpriv: refused by the test" >&2\nexit 1\n' >"$work/bin/setpriv"
chmod +x "$work/bin/setpriv"
status=0
PATH="$work/bin:$PATH" CI=true TMPDIR="$work/tmp" "$work/checkout/session.sh" -- true \
  2>"$work/said.txt" || status=$?
if [ "$status" -ne 1 ] || ! grep -q "refused by the test" "$work/said.txt"; then
  echo "private_checkout_test: FAILED: a compositor that cannot start ended the session with" \
       "$status under CI, where 1 and its log are due; said:" >&2
  cat "$work/said.txt" >&2
  exit 1
fi
echo "private_checkout_test: passed"
