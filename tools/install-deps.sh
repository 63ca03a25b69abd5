#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages needed to build, run and test the
# programs. Uses sudo when not run as root. Safe to run again.
set -euo pipefail

packages=(
  # build
  cmake g++ pkg-config
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libfontconfig-dev
  # the default font: a fixed-pitch gothic face with Japanese glyphs
  fonts-ipafont-gothic
  # the font tests: Japanese glyphs without Latin ones, the face fontconfig
  # offers when the IPA fonts are missing
  fonts-droid-fallback
  # tests and benchmarks; valgrind counts a frame's instructions when profiling
  googletest libgtest-dev libbenchmark-dev valgrind
  # window tests: a virtual X display, XTest input, screenshots
  xvfb xauth x11-utils x11-apps libx11-dev libxtst-dev xdotool imagemagick
  # the picture generator
  python3 python3-pil python3-numpy
  # reliability: the C library's symbols for memcheck, libFuzzer (clang),
  # zlib for the tests' own PNG files
  libc6-dbg clang libclang-rt-14-dev zlib1g-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
