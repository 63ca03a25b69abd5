#!/usr/bin/env bash
# Installs what building and running need (tools/packages/run.txt), builds,
# and runs `practice` from the repository root (the programs read ./pic/ from
# the working directory). The build folder is configured by the "run" preset
# of CMakePresets.json.
# Pass `practice_fixed` as the first argument to run the other program.
# On GNOME's Wayland session, where the program draws its own title bar with
# libdecor, it also installs libdecor's plugin (tools/packages/gnome.txt).
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-practice}
groups=(run)
# The program takes Wayland whenever WAYLAND_DISPLAY is set. GNOME names
# itself in XDG_CURRENT_DESKTOP, a list such as "ubuntu:GNOME".
if [ -n "${WAYLAND_DISPLAY:-}" ] && [[ ":${XDG_CURRENT_DESKTOP:-}:" == *:GNOME:* ]]; then
  groups+=(gnome)
fi
tools/install-deps.sh "${groups[@]}"
cmake --preset run >/dev/null
cmake --build --preset run -j"$(nproc)" --target "$program"
exec "./build/$program"
