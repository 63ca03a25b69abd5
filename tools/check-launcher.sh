#!/usr/bin/env bash
# Starts a program through its installed launcher, in WORKDIR, on the X
# display of $DISPLAY, and checks that its window shows the background (the
# picture BACK_PNG against the window read back, within AREA, WxH+X+Y, the
# whole window by default), carries the class the desktop entry names
# (WM_CLASS) and a 64 x 64 icon (_NET_WM_ICON), and that the program ends
# with status 0 and nothing on stderr when Escape is held. Prints nothing but
# a failure. For tools/package-test.sh and tests/install.
#
#   xvfb-run -a tools/check-launcher.sh LAUNCHER CLASS WORKDIR BACK_PNG [AREA]
set -euo pipefail
[ $# -eq 4 ] || [ $# -eq 5 ] ||
  { echo "usage: $0 LAUNCHER CLASS WORKDIR BACK_PNG [AREA]" >&2; exit 2; }

fail() {
  echo "check-launcher: FAILED: $*" >&2
  exit 1
}

launcher=$(realpath "$1") entry_class=$2 run=$(realpath "$3") back=$(realpath "$4")
area=${5:-800x600+0+0}
cd "$run"
convert "$back" -crop "$area" +repage "$run/want.png"
"$launcher" 2>"$run/stderr.txt" &
pid=$!
stop() { { kill -KILL "$pid" && wait "$pid"; } 2>/dev/null || true; }
trap stop EXIT

# The background, read from the window, against the picture; the screen is
# 16 bits a pixel, so allow for that rounding. Waits up to 30 s for the
# window and its first frame, finding the window again each time.
window= error=none
deadline=$((SECONDS + 30))
while [ $SECONDS -lt $deadline ]; do
  kill -0 "$pid" 2>/dev/null || fail "$entry_class ended at once (stderr: $(cat "$run/stderr.txt"))"
  window=$(xdotool search --onlyvisible --classname "^$entry_class\$" 2>/dev/null | tail -1) || true
  if [ -n "$window" ] && xwd -id "$window" -silent 2>/dev/null |
       convert xwd:- -crop "$area" +repage "$run/window.png" 2>/dev/null; then
    # compare's status is 1 when the pictures differ at all.
    error=$({ compare -metric RMSE "$run/window.png" "$run/want.png" null: 2>&1 || true; } |
            sed -n 's/.*(\(.*\))$/\1/p')
    if awk -v e="${error:-1}" 'BEGIN { exit !(e < 0.02) }'; then break; fi
  fi
  sleep 0.1
done
[ -n "$window" ] || fail "no window with class $entry_class within 30 s"
awk -v e="${error:-1}" 'BEGIN { exit !(e < 0.02) }' ||
  fail "the window does not show the background (RMS difference: $error of full scale)"

# Identity: WM_CLASS is the desktop entry's StartupWMClass, and an icon is set.
class=$(xprop -id "$window" WM_CLASS)
[ "$class" = "WM_CLASS(STRING) = \"$entry_class\", \"$entry_class\"" ] ||
  fail "window class is '$class', the desktop entry says $entry_class"
xprop -id "$window" -notype 32c _NET_WM_ICON >"$run/icon.txt"
grep -q "^_NET_WM_ICON = 64, 64," "$run/icon.txt" || fail "the window has no 64 x 64 icon"

# Escape, held until the program has ended (it reads the keys once a frame).
xdotool windowfocus --sync "$window"
xdotool keydown Escape
deadline=$((SECONDS + 10))
while [ $SECONDS -lt $deadline ] && kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
xdotool keyup Escape
! kill -0 "$pid" 2>/dev/null || fail "$entry_class did not end on Escape within 10 s"
status=0
wait "$pid" || status=$?
trap - EXIT
[ "$status" -eq 0 ] || fail "$entry_class ended with status $status on Escape"
[ ! -s "$run/stderr.txt" ] || fail "$entry_class wrote on stderr: $(cat "$run/stderr.txt")"
exit 0
