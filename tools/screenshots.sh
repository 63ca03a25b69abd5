#!/usr/bin/env bash
# Takes the README's screenshots of both programs under a virtual X display:
#   docs/practice.png        practice after F1, the pointer over box 1
#   docs/practice_fixed.png  practice_fixed as it starts
# Builds nothing: it runs build/practice and build/practice_fixed, so build
# first (cmake -S . -B build && cmake --build build); BUILD_DIR=other-folder
# takes the programs from another build folder. Needs xvfb, xauth,
# xdotool, x11-apps (xwd) and imagemagick (tools/install-deps.sh).
# Run from anywhere; the programs run in the repository root, where pic/ is.
#
# With --windows it takes the same two of the Windows build under Wine
# (build-windows/practice.exe and practice_fixed.exe, from cmake --preset
# windows), as docs/practice-windows.png and docs/practice_fixed-windows.png.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
windows=
[ "${1:-}" = --windows ] && { windows=1; shift; }

if [ "${1:-}" != --inside-display ]; then
  for program in practice practice_fixed; do
    file=$build/$program
    [ -z "$windows" ] || file=build-windows/$program.exe
    if [ ! -f "$file" ]; then
      echo "$file is missing: build it first" >&2
      exit 1
    fi
  done
  for tool in xvfb-run xdotool xwd convert; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: tools/install-deps.sh" >&2; exit 1; }
  done
  # The window is 800 x 600, centred on the display's 1024 x 768 screen.
  if [ -n "$windows" ]; then
    exec tools/xvfb-run.sh tools/wine-x11-session.sh "$0" --windows --inside-display
  fi
  exec tools/xvfb-run.sh "$0" --inside-display
fi

# Starts a program in the background, as built for this platform.
launch() {
  if [ -n "$windows" ]; then
    tools/wine-run.sh "build-windows/$1.exe" &
  else
    "$build/$1" &
  fi
}
# The screenshot's file for a program.
picture() {
  if [ -n "$windows" ]; then echo "docs/$1-windows.png"; else echo "docs/$1.png"; fi
}

pid=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid"; fi
}
trap cleanup EXIT

# Prints the program's window once the same one has been found for a second:
# SDL may replace the first window it shows by a new one straight away.
settled_window() {
  local pid=$1 name=$2 previous= current= seen=0
  for _ in $(seq 100); do
    current=$(xdotool search --all --onlyvisible --pid "$pid" --name "^$name\$" 2>/dev/null |
              tail -n 1 || true)
    if [ -n "$current" ] && [ "$current" = "$previous" ]; then
      seen=$((seen + 1))
      if [ "$seen" -ge 5 ]; then echo "$current"; return 0; fi
    else
      seen=0
    fi
    previous=$current
    sleep 0.2
  done
  echo "$name: no window appeared" >&2
  return 1
}

# Holds a key long enough for the program to see it in a frame.
hold_key() {
  xdotool keydown "$1"
  sleep 0.3
  xdotool keyup "$1"
}

# Moves the pointer to window coordinates: an absolute move, then a one-pixel
# nudge, which SDL takes as real pointer motion.
point_at() {
  xdotool mousemove --window "$1" "$(($2 - 1))" "$3"
  xdotool mousemove_relative 1 0
}

# Saves the window as a PNG without time stamps, so an unchanged screen
# gives the same file.
shoot() {
  xwd -silent -id "$1" |
    convert xwd:- -strip -define png:exclude-chunks=date,time "$2"
  echo "wrote $2"
}

# Ends the program with Escape, as a user would, and waits for it.
finish() {
  xdotool keydown Escape
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  xdotool keyup Escape
  wait "$pid"
  pid=
}

mkdir -p docs

launch practice
pid=$!
window=$(settled_window "$pid" practice)
xdotool windowfocus --sync "$window"
point_at "$window" 600 225  # inside box 1, right of the label text
hold_key F1
sleep 1
shoot "$window" "$(picture practice)"
finish

launch practice_fixed
pid=$!
window=$(settled_window "$pid" practice_fixed)
xdotool windowfocus --sync "$window"
sleep 1
shoot "$window" "$(picture practice_fixed)"
finish
