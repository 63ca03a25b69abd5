#!/usr/bin/env bash
# cmake --install of a build into a prefix whose name holds a space: every
# file lands where it should and nowhere else, the pictures are the
# repository's, the desktop entries are valid and name the launchers, the
# window class and the icon; then the installed tree, moved to another
# folder, still works: each launcher started from a third folder shows the
# program's window over the background (tools/check-launcher.sh). Needs an X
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
