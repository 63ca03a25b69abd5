#!/usr/bin/env bash
# The Windows packages (cpack --preset windows) as a user gets them, under
# Wine on a virtual X display:
#   - the zip holds exactly the two programs and their pictures;
#   - each program carries the project's icon at every size, its version
#     information and one manifest (per-monitor DPI aware, asInvoker, the
#     system's code page kept); the installer is a 64-bit program;
#   - the installer, run silently, puts the same files into Program
#     Files\practice, a shortcut to each program into a Start-menu folder,
#     and an uninstall entry into the registry;
#   - each shortcut starts its program in the install folder: the window
#     shows the background read from ./pic/back.png and carries the
#     project's icon, and Escape ends the program;
#   - the uninstaller, run silently, leaves none of it behind.
#
#   tests/install/windows_installer_test.sh [BUILD_DIR]   (default: build-windows)
#
# It runs its Wine part in tools/xvfb-run.sh tools/wine-x11-session.sh, on a
# Wine prefix of its own (BUILD_DIR/wine-install), made anew when an earlier
# run left an installation in it. Wine's menu builder is turned off, so that
# the shortcuts make no menu entries outside the prefix.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "${1:-$source_dir/build-windows}")
name=windows_installer_test
status=0

fail() {
  echo "$name: FAILED: $*" >&2
  status=1
}
die() {
  echo "$name: FAILED: $*" >&2
  exit 1
}
note() { echo "$name: $*"; }

# Polls COMMAND every half second until it succeeds or SECONDS pass.
wait_until() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.5
  done
}

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake" 2>/dev/null) ||
  true
[ -n "$version" ] || die "no CPackConfig.cmake in $build: cmake --preset windows first"
installer=$build/practice-$version-win64.exe
zip=$build/practice-$version-win64.zip
[ -f "$installer" ] && [ -f "$zip" ] ||
  die "practice-$version-win64.exe or .zip missing in $build: cpack --preset windows first"
programs=(practice practice_fixed)
pictures=(back.png select.png)

if [ "${WINDOWS_INSTALLER_TEST_SESSION:-}" != 1 ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT

  # --- The zip: exactly these files, under one folder ----------------------
  top=practice-$version-win64
  expected=("$top/practice.exe" "$top/practice_fixed.exe" "$top/pic/back.png" "$top/pic/select.png")
  diff <(printf '%s\n' "${expected[@]}" | LC_ALL=C sort) \
    <(unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort) >"$work/zip.diff" ||
    { cat "$work/zip.diff" >&2; fail "the zip's files differ from the list (< expected, > in the zip)"; }
  unzip -q "$zip" -d "$work/zip"
  for picture in "${pictures[@]}"; do
    cmp -s "$source_dir/pic/$picture" "$work/zip/$top/pic/$picture" ||
      fail "the zip's pic/$picture is not the repository's"
  done

  note "zip: $(unzip -Z1 "$zip" | grep -cv '/$') files checked"

  # --- The programs' resources, read from the zip's copies -----------------
  python3 - "$version" "$source_dir/packaging/icons/hicolor" "$installer" \
    "$work/zip/$top/practice.exe" "$work/zip/$top/practice_fixed.exe" <<'EOF' || status=1
import os
import struct
import sys
import xml.etree.ElementTree as ET

version, icons, installer, programs = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
failed = False


def fail(message):
    global failed
    print(f"windows_installer_test: FAILED: {message}", file=sys.stderr)
    failed = True


def read_pe(path):
    """The machine and the resources of a PE file: {type: {id: bytes}}."""
    data = open(path, "rb").read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    machine, sections = struct.unpack_from("<HH", data, pe + 4)
    optional_size = struct.unpack_from("<H", data, pe + 20)[0]
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    resource_rva = struct.unpack_from("<I", data, directories + 2 * 8)[0]
    table = optional + optional_size
    layout = [struct.unpack_from("<IIII", data, table + 40 * i + 8) for i in range(sections)]

    def offset(rva):
        for size, address, raw_size, raw in layout:
            if address <= rva < address + max(size, raw_size):
                return raw + rva - address
        raise ValueError(f"RVA {rva:#x} in no section")

    resources = {}
    if not resource_rva:
        return machine, resources
    base = offset(resource_rva)

    def entries(directory):
        named, ids = struct.unpack_from("<HH", data, base + directory + 12)
        for i in range(named + ids):
            key, target = struct.unpack_from("<II", data, base + directory + 16 + 8 * i)
            yield key, target & 0x7FFFFFFF

    for kind, names in entries(0):
        for ident, languages in entries(names):
            for _, leaf in entries(languages):
                rva, size = struct.unpack_from("<II", data, base + leaf)
                resources.setdefault(kind, {})[ident] = data[offset(rva):offset(rva) + size]
    return machine, resources


def version_strings(blob):
    """VS_VERSIONINFO: the fixed file version and the StringFileInfo strings."""
    strings = {}

    def node(at):
        length, value_length, text = struct.unpack_from("<HHH", blob, at)
        end = blob.index(b"\0\0", at + 6)
        while (end - at - 6) % 2:
            end = blob.index(b"\0\0", end + 1)
        key = blob[at + 6:end].decode("utf-16-le")
        value_at = (end + 2 + 3) & ~3
        value = blob[value_at:value_at + value_length * (2 if text else 1)]
        child = (value_at + len(value) + 3) & ~3
        children = []
        while child < at + length:
            children.append(child)
            child = (child + struct.unpack_from("<H", blob, child)[0] + 3) & ~3
        return key, text, value, children

    key, _, fixed, children = node(0)
    file_version = struct.unpack_from("<HHHH", fixed, 8)  # dwFileVersionMS, LS: minor, major, ...
    stack = children
    while stack:
        key, text, value, children = node(stack.pop())
        if text and not children:
            strings[key] = value.decode("utf-16-le").rstrip("\0")
        stack += children
    return (file_version[1], file_version[0], file_version[3], file_version[2]), strings


RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
parts = [int(p) for p in version.split(".")] + [0, 0, 0]
expected_version = tuple(parts[:3]) + (0,)
descriptions = {"practice": "practice - two-entry choice panel",
                "practice_fixed": "practice_fixed - fixed two-entry choice panel"}
pictures = {}
for folder in os.listdir(icons):
    picture = os.path.join(icons, folder, "apps", "practice.png")
    if os.path.exists(picture):
        pictures[int(folder.split("x")[0])] = open(picture, "rb").read()

machine, _ = read_pe(installer)
if machine != 0x8664:
    fail(f"the installer is not an x86-64 program (machine {machine:#x})")

for path in programs:
    program = os.path.basename(path)[:-4]
    machine, resources = read_pe(path)
    if machine != 0x8664:
        fail(f"{program}.exe is not an x86-64 program (machine {machine:#x})")

    # Exactly one manifest, id 1, with the settings the programs need.
    manifests = resources.get(RT_MANIFEST, {})
    if list(manifests) != [1]:
        fail(f"{program}.exe: manifests {sorted(manifests)}, not exactly one with id 1")
    else:
        root = ET.fromstring(manifests[1])
        found = {element.tag.split("}")[1]: element for element in root.iter()}
        checks = [
            ("dpiAwareness", lambda e: e.text == "PerMonitorV2"),
            ("dpiAware", lambda e: e.text == "true/pm"),
            ("requestedExecutionLevel", lambda e: e.get("level") == "asInvoker"),
            ("supportedOS", lambda e: e.get("Id") == "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"),
        ]
        for tag, check in checks:
            if tag not in found or not check(found[tag]):
                fail(f"{program}.exe: the manifest's {tag} is missing or wrong")
        if "activeCodePage" in found:
            fail(f"{program}.exe: the manifest sets an active code page")

    # Icon 1: one entry a size, each the PNG picture of that size.
    group = resources.get(RT_GROUP_ICON, {}).get(1)
    if group is None:
        fail(f"{program}.exe: no icon group 1")
    else:
        count = struct.unpack_from("<H", group, 4)[0]
        sizes = {}
        for i in range(count):
            width, _, _, _, _, _, _, ident = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
            sizes[width or 256] = resources.get(RT_ICON, {}).get(ident)
        if sorted(sizes) != sorted(pictures):
            fail(f"{program}.exe: icon sizes {sorted(sizes)}, pictures {sorted(pictures)}")
        for size, picture in pictures.items():
            if sizes.get(size) not in (None, picture):
                fail(f"{program}.exe: the {size}x{size} icon is not the picture of that size")

    # The version information.
    blob = resources.get(RT_VERSION, {}).get(1)
    if blob is None:
        fail(f"{program}.exe: no version information")
        continue
    file_version, strings = version_strings(blob)
    if file_version != expected_version:
        fail(f"{program}.exe: file version {file_version}, expected {expected_version}")
    wanted = {"ProductName": "practice", "ProductVersion": version, "FileVersion": version,
              "FileDescription": descriptions[program], "OriginalFilename": f"{program}.exe",
              "InternalName": program}
    for key, value in wanted.items():
        if strings.get(key) != value:
            fail(f"{program}.exe: version string {key} is {strings.get(key)!r}, not {value!r}")

sys.exit(1 if failed else 0)
EOF
  note "resources: icon, version information and manifest of both programs checked"

  # --- The installer, in a Wine session ------------------------------------
  prefix=$build/wine-install
  # A run stopped half way may have left an installation: start afresh.
  if [ -e "$prefix/drive_c/Program Files/practice" ] ||
     [ -e "$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/practice" ] ||
     grep -qF '[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\practice]' \
       "$prefix/system.reg" 2>/dev/null; then
    rm -rf "$prefix"
  fi
  session=0
  WINE_X11_PREFIX=$prefix WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d" \
    WINDOWS_INSTALLER_TEST_SESSION=1 \
    timeout --kill-after=10 600 \
    "$source_dir/tools/xvfb-run.sh" "$source_dir/tools/wine-x11-session.sh" \
    "$0" "$build" || session=$?
  [ "$session" -eq 0 ] || status=1
  [ "$status" -eq 0 ] && echo "$name: passed" || echo "$name: FAILED" >&2
  exit "$status"
fi

# --- Inside the Wine session ------------------------------------------------
wine_run=$source_dir/tools/wine-run.sh
install_dir=$WINEPREFIX/drive_c/Program\ Files/practice
start_menu=$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/practice
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\practice'
# The programs run from a folder without pictures: they find theirs only in
# the working folder their shortcut gives them.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The value of a registry value, as reg query prints it.
reg_value() {
  "$wine_run" reg query "$uninstall_key" /v "$1" 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$1 *REG_[A-Z_]* *//p"
}

"$wine_run" "$installer" /S || die "the installer, run with /S, ended with status $?"

# The files, each by name, the same as the zip's.
expected=(Uninstall.exe pic/back.png pic/select.png practice.exe practice_fixed.exe)
diff <(printf '%s\n' "${expected[@]}" | LC_ALL=C sort) \
  <(cd "$install_dir" 2>/dev/null && find . -type f | sed 's|^\./||' | LC_ALL=C sort) \
  >"$work/install.diff" ||
  { cat "$work/install.diff" >&2; fail "installed files differ from the list (< expected, > installed)"; }
unzip -q "$zip" -d "$work/zip"
for file in practice.exe practice_fixed.exe pic/back.png pic/select.png; do
  cmp -s "$work/zip/practice-$version-win64/$file" "$install_dir/$file" ||
    fail "the installed $file is not the zip's"
done
for program in "${programs[@]}"; do
  [ -f "$start_menu/$program.lnk" ] || fail "no Start-menu shortcut $program.lnk"
done
[ "$(reg_value DisplayVersion)" = "$version" ] ||
  fail "the uninstall entry's DisplayVersion is '$(reg_value DisplayVersion)', not $version"
[ "$(reg_value UninstallString)" = '"C:\Program Files\practice\Uninstall.exe"' ] ||
  fail "the uninstall entry's UninstallString is '$(reg_value UninstallString)'"
note "installed silently: files, Start-menu shortcuts and uninstall entry checked"

# The window's pixels against back.png, decoded here by ImageMagick, outside
# the rows of the choice panel (y 200 to 300), which practice_fixed draws
# over it. Retried until the program has drawn.
background_size=$(identify -format '%wx%h' "$source_dir/pic/back.png")
for band in 800x200+0+0 800x299+0+301; do
  convert "$source_dir/pic/back.png" -crop "$band" +repage "$work/back-$band.png"
done
screen_is_background() {
  import -silent -window "$1" "$work/window.png" 2>/dev/null || return 1
  local band count differing=0
  for band in 800x200+0+0 800x299+0+301; do
    convert "$work/window.png" -crop "$band" +repage "$work/window-$band.png"
    count=$(compare -metric AE -fuzz 2% "$work/window-$band.png" "$work/back-$band.png" null: 2>&1) ||
      true
    [[ $count =~ ^[0-9]+$ ]] || count=999999
    differing=$((differing + count))
  done
  echo "$differing" >"$work/differing"
  [ "$differing" -eq 0 ]
}

# The window's icons (_NET_WM_ICON, which Wine makes from the window
# class's icons) against the PNG pictures of the same sizes: every pixel's
# opacity, and the colour of every opaque pixel.
icon_is_projects() {
  xprop -id "$1" -notype -f _NET_WM_ICON 32c ' $0+' _NET_WM_ICON >"$work/icon.txt" || return 1
  python3 - "$work/icon.txt" "$source_dir/packaging/icons/hicolor" <<'EOF'
import re, subprocess, sys
text = open(sys.argv[1]).read().split("_NET_WM_ICON", 1)[1]
numbers = [int(n) for n in re.findall(r"\d+", text)]
sizes, at = [], 0
while at + 2 <= len(numbers):
    width, height = numbers[at], numbers[at + 1]
    pixels = numbers[at + 2:at + 2 + width * height]
    at += 2 + width * height
    picture = f"{sys.argv[2]}/{width}x{height}/apps/practice.png"
    rgba = subprocess.run(["convert", picture, "-depth", "8", "rgba:-"], capture_output=True).stdout
    if len(rgba) != 4 * width * height or len(pixels) != width * height:
        sys.exit(f"icon {width}x{height}: no picture of that size, or a short icon")
    for i, pixel in enumerate(pixels):
        r, g, b, a = rgba[4 * i:4 * i + 4]
        got = ((pixel >> 24) & 255, (pixel >> 16) & 255, (pixel >> 8) & 255, pixel & 255)
        if got[0] != a or (a == 255 and got[1:] != (r, g, b)):
            sys.exit(f"icon {width}x{height}: pixel {i % width},{i // width} is {got}, "
                     f"the picture's {(a, r, g, b)}")
    sizes.append(width)
if not sizes:
    sys.exit("the window has no icon")
EOF
}

window_of() { xdotool search --name "^$1\$" 2>/dev/null | head -1; }
has_window() { [ -n "$(window_of "$1")" ]; }
no_window() { [ -z "$(window_of "$1")" ]; }
focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
not_running() { ! ps -eo args= | grep -qxF "C:\\Program Files\\practice\\$1.exe"; }

for program in "${programs[@]}"; do
  [ -f "$start_menu/$program.lnk" ] || continue
  status_before=$status
  "$wine_run" start /unix "$start_menu/$program.lnk" >"$work/$program.log" 2>&1 ||
    { fail "$program: start $program.lnk ended with status $?"; cat "$work/$program.log" >&2; continue; }
  if ! wait_until 90 has_window "$program"; then
    fail "$program: no window named $program within 90 s of starting its shortcut"
    continue
  fi
  window=$(window_of "$program")
  size=$(xdotool getwindowgeometry "$window" | sed -n 's/^ *Geometry: //p')
  [ "$size" = "$background_size" ] ||
    fail "$program: the window is $size, not the background's $background_size"
  if ! wait_until 30 screen_is_background "$window"; then
    fail "$program: the window does not show pic/back.png ($(cat "$work/differing" 2>/dev/null) pixels differ): the program did not find its pictures in the install folder"
  fi
  icon_problem=$(icon_is_projects "$window" 2>&1) ||
    fail "$program: the window's icon is not the project's: $icon_problem"
  # Escape, to the window once it has the focus.
  xdotool windowfocus "$window" 2>/dev/null || true
  wait_until 30 focused "$window" || fail "$program: the window does not take the focus"
  xdotool key Escape
  wait_until 60 no_window "$program" || fail "$program: the window is still there 60 s after Escape"
  wait_until 30 not_running "$program" || fail "$program: still running 30 s after its window closed"
  [ "$status" -ne "$status_before" ] ||
    note "$program: started from the Start menu, showed its background and icon, ended on Escape"
done

# The uninstaller copies itself to a temporary folder, starts the copy and
# returns at once: each thing it removes is waited for, and then the copy's
# end (the session's end would kill it).
uninstaller_ended() { ! ps -eo args= | grep -q '\\~nsu[^\\]*\.tmp\\Un[^\\]*\.exe'; }
folder_gone() { [ ! -e "$1" ]; }
key_gone() { ! "$wine_run" reg query "$uninstall_key" >/dev/null 2>&1; }
if [ -f "$install_dir/Uninstall.exe" ]; then
  "$wine_run" "$install_dir/Uninstall.exe" /S || fail "the uninstaller, run with /S, ended with status $?"
  wait_until 60 folder_gone "$install_dir" ||
    { fail "the install folder is still there 60 s after the uninstaller started:"; find "$install_dir" >&2; }
  wait_until 30 folder_gone "$start_menu" ||
    { fail "the Start-menu folder is still there:"; find "$start_menu" >&2; }
  wait_until 30 key_gone || fail "the uninstall entry $uninstall_key is still in the registry"
  wait_until 30 uninstaller_ended ||
    fail "the uninstaller is still running"
else
  fail "no Uninstall.exe in the install folder"
fi
[ -d "$WINEPREFIX/drive_c/Program Files" ] || fail "Program Files itself is gone"
note "uninstalled silently: install folder, Start-menu folder and uninstall entry gone"
exit "$status"
