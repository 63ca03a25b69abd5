#!/usr/bin/env bash
# Runs a command inside a headless Wayland compositor of its own, for the
# Wayland end-to-end tests:
#
#   tests/wayland/session.sh [--weston] [--log FILE] -- COMMAND [ARGS...]
#
# The compositor is sway on its headless backend, software-rendered (one
# 1024 x 768 output, no input devices, no Xwayland: tests/wayland/sway.conf),
# or with --weston, weston's headless backend. COMMAND runs with
# WAYLAND_DISPLAY, XDG_RUNTIME_DIR and (for sway) SWAYSOCK set and DISPLAY
# unset, so that nothing can fall back to X11, and with COMPOSITOR_PID, for
# tests that take the compositor away under a program. The script ends the compositor
# it started and exits with COMMAND's status. When no compositor could be
# started it prints the compositor's log and exits with 77 (ctest: skipped),
# or under CI (CI=true) with 1: there a suite that cannot run is a failure.
# The compositor gets up to KIT_WAYLAND_START_S seconds (60) to start, which
# a loaded 2-core machine needs.
#
# sway and weston refuse to run as root. Run as root (as CI is), the script
# starts the compositor as an unprivileged system user, 'kitwayland', which it
# creates when missing; COMMAND still runs as the caller: root may use the
# compositor's sockets although they belong to that user. Everything the
# compositor reads is in its own runtime folder (a copy of sway.conf), made
# where that user can reach it: the checkout may be in a folder only root
# may enter (a mktemp -d folder, /root).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
compositor=sway
log=
while [ $# -gt 0 ]; do
  case "$1" in
    --weston) compositor=weston; shift ;;
    --log) log=$2; shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--weston] [--log FILE] -- COMMAND [ARGS...]" >&2; exit 2; }

user=kitwayland
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  if ! id "$user" >/dev/null 2>&1; then
    # Two runs may race to create it; the loser finds it made.
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin \
      "$user" 2>/dev/null || id "$user" >/dev/null
  fi
  as_user=(setpriv --reuid="$user" --regid="$user" --init-groups --)
fi

# The runtime folder, where the compositor's user can enter it: TMPDIR may
# be a folder of root's own.
base=${TMPDIR:-/tmp}
if [ ${#as_user[@]} -gt 0 ] && ! "${as_user[@]}" test -x "$base"; then
  base=/tmp
fi
runtime=$(mktemp -d "$base/kit-wayland.XXXXXX")
cp "$here/sway.conf" "$runtime/sway.conf"
[ ${#as_user[@]} -eq 0 ] || chown -R "$user": "$runtime"
chmod 700 "$runtime"
[ -n "$log" ] || log=$runtime/compositor.log
socket=wayland-kit  # weston's; sway names its own (wayland-N)

env=(env -i PATH=/usr/bin:/bin:/usr/sbin:/sbin XDG_RUNTIME_DIR="$runtime" HOME="$runtime")
if [ "$compositor" = sway ]; then
  env+=(WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman)
  command=(sway --config "$runtime/sway.conf")
else
  command=(weston --backend=headless-backend.so --use-pixman --width=1024 --height=768
           --socket="$socket" --idle-time=0)
fi

# The compositor runs in its own session, so that a signal sent to the
# caller's process group does not reach it before COMMAND is done with it.
setsid "${as_user[@]}" "${env[@]}" "${command[@]}" >"$log" 2>&1 &
compositor_pid=$!

stop() {
  # Only the compositor started above (setsid execs it: same process).
  if kill -0 "$compositor_pid" 2>/dev/null; then
    kill -TERM "$compositor_pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$compositor_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$compositor_pid" 2>/dev/null || true
  fi
  wait "$compositor_pid" 2>/dev/null || true
  rm -rf "$runtime"
}
trap stop EXIT

# Ready once its display socket (and sway's command socket) exist.
ready=false
start_s=${KIT_WAYLAND_START_S:-60}
for _ in $(seq $((start_s * 20))); do
  if [ "$compositor" = sway ]; then
    socket=$(cd "$runtime" && compgen -G "wayland-[0-9]*" | grep -v '\.lock$' | head -n1 || true)
  fi
  if [ -n "$socket" ] && [ -S "$runtime/$socket" ] &&
     { [ "$compositor" != sway ] || compgen -G "$runtime/sway-ipc.*.sock" >/dev/null; }; then
    ready=true
    break
  fi
  kill -0 "$compositor_pid" 2>/dev/null || break
  sleep 0.05
done
if ! $ready; then
  if kill -0 "$compositor_pid" 2>/dev/null; then
    echo "session.sh: $compositor did not start within $start_s s; its log:" >&2
  else
    echo "session.sh: $compositor did not start; its log:" >&2
  fi
  cat "$log" >&2 || true
  if [ "${CI:-}" = true ]; then
    echo "session.sh: under CI a suite that cannot run fails" >&2
    exit 1
  fi
  exit 77
fi

export XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=$socket COMPOSITOR_PID=$compositor_pid
if [ "$compositor" = sway ]; then
  SWAYSOCK=$(compgen -G "$runtime/sway-ipc.*.sock" | head -n1)
  export SWAYSOCK
fi
unset DISPLAY
status=0
"$@" || status=$?
exit "$status"
