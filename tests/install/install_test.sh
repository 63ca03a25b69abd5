#!/usr/bin/env bash
# cmake --install of a build into a prefix whose name holds a space: every
# file lands where it should and nowhere else, the pictures are the
# repository's, the programs load no SDL, the desktop entries are valid and
# name the launchers, the window class and the icon, and under prefixes
# holding odd characters
# they start the programs through GLib (gio launch); then the installed
# tree, moved to another folder, still works: each launcher started from a
# third folder shows the program's window over the background
# (tools/check-launcher.sh). Needs an X
# display ($DISPLAY): ctest runs it under xvfb-run.
#
#   tests/install/install_test.sh BUILD_DIR
set -euo pipefail
build=$(realpath "${1:?usage: install_test.sh BUILD_DIR}")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "install_test: FAILED: $*" >&2
  exit 1
}

prefix="$work/first prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

# Every file, relative to the prefix.
expected=(
  bin/practice
  bin/practice_fixed
  libexec/practice/practice
  libexec/practice/practice_fixed
  share/applications/practice.desktop
  share/applications/practice_fixed.desktop
  share/doc/practice/copyright
  share/icons/hicolor/128x128/apps/practice.png
  share/icons/hicolor/16x16/apps/practice.png
  share/icons/hicolor/256x256/apps/practice.png
  share/icons/hicolor/32x32/apps/practice.png
  share/icons/hicolor/48x48/apps/practice.png
  share/icons/hicolor/64x64/apps/practice.png
  share/man/man6/practice.6.gz
  share/man/man6/practice_fixed.6.gz
  share/practice/pic/back.png
  share/practice/pic/select.png
)
actual=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
diff <(printf '%s\n' "${expected[@]}" | LC_ALL=C sort) <(echo "$actual") >"$work/diff.txt" ||
  { cat "$work/diff.txt" >&2; fail "installed files differ from the list (< expected, > installed)"; }

for picture in back.png select.png; do
  cmp -s "$source_dir/pic/$picture" "$prefix/share/practice/pic/$picture" ||
    fail "share/practice/pic/$picture is not pic/$picture"
done
for program in practice practice_fixed; do
  [ -x "$prefix/bin/$program" ] && [ -x "$prefix/libexec/practice/$program" ] ||
    fail "$program: launcher or executable not executable"
done
# The programs are dynamically linked (the .deb's dependencies come from
# what they load) and load no SDL: the kit's own backends are all they need.
for program in practice practice_fixed; do
  libs=$(ldd "$prefix/libexec/practice/$program") || fail "$program: ldd cannot read it"
  grep -q 'libc\.so' <<<"$libs" || fail "$program is not dynamically linked: $libs"
  sdl=$(grep -i 'libSDL' <<<"$libs" || true)
  [ -z "$sdl" ] || fail "$program loads SDL: $sdl"
done

# The manual's exit statuses are those the programs give (the end-to-end
# tests pin each): 0 also when a picture could not be loaded, 255 when no
# window opens, 1 when the display is lost.
status=$(gzip -dc "$prefix/share/man/man6/practice.6.gz" | sed -n '/^\.SH EXIT STATUS/,/^\.SH ENV/p')
for want in '^0 after Escape.*also when a picture could not be' '^255 when the window cannot be opened' \
            '^1 when the connection to the display is lost'; do
  grep -Eq "$want" <<<"$status" || fail "practice.6, EXIT STATUS: no line matching '$want'"
done

# The desktop entries: valid, and naming what is installed.
desktop-file-validate "$prefix"/share/applications/*.desktop || fail "desktop-file-validate"
for program in practice practice_fixed; do
  entry="$prefix/share/applications/$program.desktop"
  want=(
    "Exec=\"$prefix/bin/$program\""
    "TryExec=$prefix/bin/$program"
    "Icon=practice"
    "StartupWMClass=$program"
    "Categories=Game;"
  )
  for line in "${want[@]}"; do
    grep -qxF "$line" "$entry" || fail "$program.desktop lacks the line: $line"
  done
done

# Prefixes holding the characters a desktop entry reserves (a home like
# /home/o'brien, a % that would read as a field code, shell characters):
# each entry passes desktop-file-validate, and its Exec and TryExec, read
# back as desktop launchers read them, name the launcher. (A
# backslash is left out: cmake --install itself cannot install under it.)
read_back=$(cat <<'PYTHON'
import sys

def unescape(value):  # the escapes of a string value
    out, i = [], 0
    while i < len(value):
        if value[i] == "\\" and i + 1 < len(value):
            out.append({"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}.get(value[i + 1], "?"))
            i += 2
        else:
            out.append(value[i])
            i += 1
    return "".join(out)

def arguments(value):  # Exec: the string escapes, then field codes, then quoting
    value = unescape(value)
    if "%" in value.replace("%%", ""):
        sys.exit("a field code in Exec: " + value)
    value, args, current, i = value.replace("%%", "%"), [], None, 0
    while i < len(value):
        c = value[i]
        if c == '"':
            current, i = current or "", i + 1
            while value[i] != '"':
                if value[i] == "\\":
                    i += 1
                current, i = current + value[i], i + 1
            i += 1
        elif c == " ":
            if current is not None:
                args.append(current)
            current, i = None, i + 1
        else:
            current, i = (current or "") + c, i + 1
    if current is not None:
        args.append(current)
    return args

entry, launcher = sys.argv[1], sys.argv[2]
keys = dict(line.rstrip("\n").split("=", 1) for line in open(entry, encoding="utf-8") if "=" in line)
# A launcher whose path holds a % is run by /bin/sh (see desktop-entries.cmake).
want = ["/bin/sh", launcher] if "%" in launcher else [launcher]
if arguments(keys["Exec"]) != want:
    sys.exit("Exec=%s reads as %r" % (keys["Exec"], arguments(keys["Exec"])))
if unescape(keys["TryExec"]) != launcher:
    sys.exit("TryExec=%s reads as %r" % (keys["TryExec"], unescape(keys["TryExec"])))
PYTHON
)
# Then each entry is started as GNOME's menus start it, through GLib (gio
# launch), on this test's X display: its program runs from that prefix and
# ends on Escape with nothing said. (GLib looks for Exec's program before it
# turns %% into %: validating alone passed entries GNOME could not load.)
launch_entry() {
  local entry=$1 program=$2 prefix=$3 window= pid= deadline
  gio launch "$entry" </dev/null >"$work/launched.txt" 2>&1 ||
    fail "gio launch '$entry': $(cat "$work/launched.txt")"
  deadline=$((SECONDS + 30))
  while [ -z "$window" ] && [ $SECONDS -lt $deadline ]; do
    window=$(xdotool search --onlyvisible --classname "^$program\$" 2>/dev/null | tail -1) || true
    [ -n "$window" ] || sleep 0.1
  done
  [ -n "$window" ] || fail "$program.desktop under '$prefix': no window within 30 s" \
    "(said: $(cat "$work/launched.txt"))"
  pid=$(xdotool getwindowpid "$window")
  [ "$(readlink "/proc/$pid/exe")" = "$(realpath "$prefix/libexec/practice/$program")" ] ||
    fail "$program.desktop under '$prefix' started $(readlink "/proc/$pid/exe")"
  xdotool windowfocus --sync "$window"
  xdotool keydown Escape
  deadline=$((SECONDS + 10))
  while [ $SECONDS -lt $deadline ] && kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
  xdotool keyup Escape
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"
    fail "$program.desktop under '$prefix': no end on Escape within 10 s"
  fi
  [ ! -s "$work/launched.txt" ] ||
    fail "$program.desktop under '$prefix' said: $(cat "$work/launched.txt")"
}
for name in "o'brien" "pct%dir" "100% sure" 'dollar $HOME' 'paren (x)' 'say "hi"' 'back`quote' \
            'tab	here'; do
  odd="$work/odd/$name"
  cmake --install "$build" --prefix "$odd" >/dev/null
  desktop-file-validate "$odd"/share/applications/*.desktop ||
    fail "desktop-file-validate, prefix '$name'"
  for program in practice practice_fixed; do
    launch_entry "$odd/share/applications/$program.desktop" "$program" "$odd"
    python3 -c "$read_back" "$odd/share/applications/$program.desktop" "$odd/bin/$program" ||
      fail "$program.desktop under the prefix '$name'"
  done
done
rm -rf "$work/odd"

# Moved elsewhere, the launchers still find their data and executables.
moved="$work/moved tree"
mv "$prefix" "$moved"
mkdir "$work/elsewhere"
# program | area of the window that shows the background alone
for check in "practice 800x600+0+0" "practice_fixed 800x190+0+0"; do
  read -r program area <<<"$check"
  "$source_dir/tools/check-launcher.sh" "$moved/bin/$program" "$program" "$work/elsewhere" \
    "$source_dir/pic/back.png" "$area" || fail "$program, started through its moved launcher"
done
echo "install_test: passed"
