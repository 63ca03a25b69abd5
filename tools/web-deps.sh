#!/usr/bin/env bash
# Builds the web kit's libraries for WebAssembly with Debian's emscripten:
# zlib, libspng and FreeType, each from Debian's own source package.
#
#   tools/web-deps.sh DEST     (CMake runs it when configuring build-web)
#
# gives DEST/include and DEST/lib (libz.a, libspng.a, libfreetype.a). The
# sources are fetched with apt (`apt-get source --download-only`) through
# deb-src entries made here from the machine's own apt sources, in a
# private apt set-up under DEST: nothing of the machine's apt set-up is
# changed. Every file fetched is checked against the SHA-256 that apt's
# signed index gives for it, and dpkg-source checks the .dsc's own sums
# while unpacking.
#
# A build whose stamp names the same versions and the same script is kept:
# a second run does nothing.
set -euo pipefail

# The versions built, as Debian 12 names them. zlib's newest source in the
# index (1:1.2.13.dfsg-1+deb12u1, a fix in minizip, which is not built
# here) is not always served; the release before it is.
readonly ZLIB_VERSION=1:1.2.13.dfsg-1
readonly SPNG_VERSION=0.7.3-3
readonly FREETYPE_VERSION=2.12.1+dfsg-5+deb12u4

[ $# -eq 1 ] || { echo "usage: $0 DEST" >&2; exit 2; }
mkdir -p "$1"
dest=$(cd "$1" && pwd)
script="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
stamp="$dest/built"
want="zlib $ZLIB_VERSION, libspng $SPNG_VERSION, freetype $FREETYPE_VERSION; $(sha256sum "$script" | cut -c1-16)"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
  exit 0
fi
rm -f "$stamp"
say() { echo "web-deps: $*" >&2; }
command -v emcc >/dev/null || { say "emcc not found: tools/install-deps.sh web installs it"; exit 1; }
command -v dpkg-source >/dev/null || { say "dpkg-source not found (dpkg-dev)"; exit 1; }

# ---- a private apt set-up that knows the source packages ----

apt_dir="$dest/apt"
rm -rf "$apt_dir"
mkdir -p "$apt_dir/sources" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
# deb-src twins of the machine's deb entries, in both of apt's formats.
n=0
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  n=$((n + 1))
  sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" > "$apt_dir/sources/$n.list"
done
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  n=$((n + 1))
  sed 's/^Types:.*/Types: deb-src/' "$f" > "$apt_dir/sources/$n.sources"
done
cat > "$apt_dir/apt.conf" <<EOF
Dir::Etc::sourcelist "/dev/null";
Dir::Etc::sourceparts "$apt_dir/sources";
Dir::State::lists "$apt_dir/lists";
Dir::Cache "$apt_dir/cache";
Dir::Cache::pkgcache "";
Dir::Cache::srcpkgcache "";
APT::Sandbox::User "$(id -un)";
EOF
export APT_CONFIG="$apt_dir/apt.conf"
# A source of the machine's that has no deb-src side (a vendor's binary
# repository) fails alone; what is needed is checked below.
apt-get update -qq 2>"$apt_dir/update.log" || say "some source indexes could not be read (see $apt_dir/update.log)"

# ---- fetch, check, unpack ----

src="$dest/src"
mkdir -p "$src"
fetch() {  # NAME=VERSION: the unpacked folder's path on stdout
  local wanted=$1 name=${1%%=*} uris
  # Asked where no file is fetched yet: apt lists only the files it would fetch.
  uris=$(cd "$apt_dir" && apt-get source --print-uris --only-source "$wanted" 2>/dev/null |
         grep "^'") || {
    say "apt knows no source package $wanted"; exit 1; }
  (cd "$src" && apt-get source --download-only --only-source -qq "$wanted" >/dev/null) || {
    say "cannot fetch the source package $wanted"; exit 1; }
  # Each file against the SHA-256 of apt's index, before anything reads it.
  local file sum
  while read -r _ file _ sum; do
    sum=${sum#SHA256:}
    echo "$sum  $src/$file" | sha256sum --check --quiet - || {
      say "$file does not match apt's SHA-256"; exit 1; }
  done <<< "$uris"
  local dsc version=${wanted#*=}
  version=${version#*:}
  dsc="$src/${name}_${version}.dsc"
  local dir="$src/$name"
  rm -rf "$dir"
  (cd "$src" && dpkg-source -x "$dsc" "$dir" >/dev/null 2>&1) || {
    say "cannot unpack $dsc"; exit 1; }
  echo "$dir"
}
zlib_src=$(fetch "zlib=$ZLIB_VERSION")
spng_src=$(fetch "libspng=$SPNG_VERSION")
freetype_src=$(fetch "freetype=$FREETYPE_VERSION")

# ---- build ----

jobs=$(nproc)
[ "$jobs" -le 2 ] || jobs=2
obj="$dest/obj"
rm -rf "$obj" "$dest/include" "$dest/lib"
mkdir -p "$obj" "$dest/include" "$dest/lib"
cflags=(-O2 -DNDEBUG)
compile_all() {  # LIBRARY FLAGS... -- SOURCES...
  local lib=$1; shift
  local flags=()
  while [ "$1" != -- ]; do flags+=("$1"); shift; done
  shift
  mkdir -p "$obj/$lib"
  printf '%s\n' "$@" | xargs -P "$jobs" -I{} sh -c \
    'emcc "$@" -c "{}" -o "'"$obj/$lib"'/$(basename "{}" .c).o"' _ "${cflags[@]}" "${flags[@]}"
  emar rcs "$dest/lib/lib$lib.a" "$obj/$lib"/*.o
}

say "building zlib $ZLIB_VERSION"
compile_all z -- "$zlib_src"/{adler32,compress,crc32,deflate,inffast,inflate,inftrees,trees,uncompr,zutil}.c
cp "$zlib_src"/zlib.h "$zlib_src"/zconf.h "$dest/include/"

say "building libspng $SPNG_VERSION"
compile_all spng -DSPNG_STATIC -Wno-#pragma-messages -I"$dest/include" -- "$spng_src/spng/spng.c"
cp "$spng_src/spng/spng.h" "$dest/include/"

# FreeType with the modules a TrueType face drawn without anti-aliasing
# needs: the TrueType driver and its bytecode interpreter, the SFNT tables,
# the monochrome rasteriser; its gzip support on the same zlib as libspng.
# Debian's options otherwise (its patches applied by dpkg-source).
say "building FreeType $FREETYPE_VERSION"
mkdir -p "$obj/ftconfig"
cat > "$obj/ftconfig/web_modules.h" <<'EOF'
FT_USE_MODULE( FT_Driver_ClassRec, tt_driver_class )
FT_USE_MODULE( FT_Module_Class, sfnt_module_class )
FT_USE_MODULE( FT_Renderer_Class, ft_raster1_renderer_class )
EOF
compile_all freetype -DFT2_BUILD_LIBRARY -DFT_CONFIG_OPTION_SYSTEM_ZLIB \
  '-DFT_CONFIG_MODULES_H=<web_modules.h>' -I"$obj/ftconfig" -I"$freetype_src/include" \
  -I"$dest/include" -- \
  "$freetype_src"/src/base/{ftsystem,ftinit,ftdebug,ftbase,ftbitmap}.c \
  "$freetype_src"/src/{truetype/truetype,sfnt/sfnt,raster/raster,gzip/ftgzip}.c
cp -r "$freetype_src/include" "$dest/include/freetype2"

rm -rf "$obj"
echo "$want" > "$stamp"
say "built in $dest"
