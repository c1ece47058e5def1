#!/bin/sh
# Builds the libraries the browser build links (SDL2, SDL2_image, SDL2_ttf,
# FreeType, SQLite, soxr, libmpg123; stb_vorbis is a header) from Debian's own source packages
# into build-web/prefix, once. The prefix is stamped with this script's hash
# and the source versions; a copy is kept in /var/cache/lanebeat-web/<key>
# when that folder can be written, so a second checkout skips the build.
# Called by tools/web.sh after the packages are installed.
set -e
cd "$(dirname "$0")/.."
ROOT=$(pwd)
W=$ROOT/build-web
PREFIX=$W/prefix
SRC=$W/deps-src
APT=$W/apt
CACHE_ROOT=${LB_WEB_CACHE:-/var/cache/lanebeat-web}
JOBS=$(nproc 2>/dev/null || echo 2)
[ "$JOBS" -gt 6 ] && JOBS=6
PACKAGES="libsdl2 libsdl2-image libsdl2-ttf freetype sqlite3 libsoxr mpg123"

recipe=$( (cat "$0"; emcc --version | head -1) | sha1sum | cut -c1-12)
if [ -f "$PREFIX/.stamp" ] && [ "$(head -1 "$PREFIX/.stamp")" = "$recipe" ]; then
  exit 0
fi

# A deb-src list made from the machine's own apt sources, in a folder of our
# own, so the machine's apt set-up is left as it is.
mkdir -p "$APT/lists/partial" "$APT/parts" "$APT/cache/archives/partial"
: > "$APT/sources.list"
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] && sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >> "$APT/sources.list"
done
rm -f "$APT"/parts/*.sources
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  # Every stanza that offers binaries offers its sources too.
  awk 'BEGIN { RS = ""; ORS = "\n\n" }
       /(^|\n)Types:[^\n]*deb([ \t\n]|$)/ && !/(^|\n)Enabled:[ \t]*no/ {
         sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); print }' "$f" > "$APT/parts/$(basename "$f")"
done
APTOPT="-o Dir::Etc::SourceList=$APT/sources.list -o Dir::Etc::SourceParts=$APT/parts \
  -o Dir::State::Lists=$APT/lists -o Dir::Cache=$APT/cache -o Debug::NoLocking=1 -q"
# shellcheck disable=SC2086
apt-get $APTOPT update > "$APT/update.log" 2>&1 || { cat "$APT/update.log" >&2; echo "web-deps: apt-get update of the source lists failed" >&2; exit 1; }

versions=""
for p in $PACKAGES; do
  # shellcheck disable=SC2086
  v=$(apt-cache $APTOPT showsrc --only-source "$p" 2>/dev/null | sed -n 's/^Version: //p' | sort -V | tail -1)
  [ -n "$v" ] || { echo "web-deps: no source package '$p' in the machine's apt sources" >&2; exit 1; }
  versions="$versions $p=$v"
done
key=$recipe-$(echo "$versions" | sha1sum | cut -c1-12)
if [ -f "$CACHE_ROOT/$key/.stamp" ]; then
  echo "web-deps: libraries from $CACHE_ROOT/$key"
  rm -rf "$PREFIX" && mkdir -p "$W" && cp -a "$CACHE_ROOT/$key" "$PREFIX"
  exit 0
fi

start=$(date +%s)
rm -rf "$SRC" "$PREFIX"
mkdir -p "$SRC" "$PREFIX/lib/pkgconfig" "$PREFIX/include"
cd "$SRC"
for p in $PACKAGES; do
  v=${versions#* $p=}; v=${v%% *}
  # shellcheck disable=SC2086
  apt-get $APTOPT source "$p=$v" > "$SRC/$p.log" 2>&1 && continue
  # A file of the package missing from one archive's pool: ask each suite
  # that lists this version for it in turn.
  fetched=""
  # shellcheck disable=SC2086
  for suite in $(apt-cache $APTOPT madison "$p" | awk -F'|' -v v=" $v " 'index($2, v) && /Sources/ { split($3, a, " "); split(a[2], b, "/"); print b[1] }'); do
    # shellcheck disable=SC2086
    apt-get $APTOPT source "$p/$suite" >> "$SRC/$p.log" 2>&1 && { fetched=1; break; }
  done
  [ -n "$fetched" ] || { cat "$SRC/$p.log" >&2; echo "web-deps: apt-get source $p failed" >&2; exit 1; }
done
srcdir() { find "$SRC" -maxdepth 1 -type d -name "$1-[0-9]*" | head -1; }

export EM_PKG_CONFIG_PATH="$PREFIX/lib/pkgconfig"
export NODE_PATH=/usr/share/nodejs
CMAKE_COMMON="-G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF \
  -DCMAKE_INSTALL_PREFIX=$PREFIX -DCMAKE_PREFIX_PATH=$PREFIX -DCMAKE_FIND_ROOT_PATH=$PREFIX \
  -DCMAKE_C_FLAGS=-O2 -DCMAKE_CXX_FLAGS=-O2 -Wno-dev"
build() {  # folder, cmake options...
  dir=$1; shift
  # shellcheck disable=SC2086
  emcmake cmake -S "$dir" -B "$dir/web" $CMAKE_COMMON "$@" > "$dir.cmake.log" 2>&1 \
    || { tail -30 "$dir.cmake.log" >&2; echo "web-deps: configuring $dir failed" >&2; exit 1; }
  cmake --build "$dir/web" -j "$JOBS" > "$dir.build.log" 2>&1 \
    && cmake --install "$dir/web" > "$dir.install.log" 2>&1 \
    || { tail -30 "$dir.build.log" >&2; echo "web-deps: building $dir failed" >&2; exit 1; }
}
pc() {  # name, version, libs, requires
  cat > "$PREFIX/lib/pkgconfig/$1.pc" <<EOF
prefix=$PREFIX
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: $1
Description: $1 for the browser build
Version: $2
Requires: $4
Libs: -L\${libdir} $3
Cflags: -I\${includedir} -I\${includedir}/SDL2
EOF
}

# SDL2: only the parts a canvas game uses.
build "$(srcdir libsdl2)" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
  -DSDL_PTHREADS=OFF -DSDL_THREADS=OFF -DSDL_HIDAPI=OFF -DSDL_LOCALE=OFF -DSDL_MISC=OFF
sdl_v=$(echo "$versions" | sed 's/.* libsdl2=\([0-9.]*\).*/\1/')
pc sdl2 "$sdl_v" "-lSDL2" ""

# FreeType without its optional compressors and shapers.
build "$(srcdir freetype)" -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
  -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
pc freetype2 2 "-lfreetype" ""

# SDL2_image: PNG only, through its bundled stb_image.
build "$(srcdir libsdl2-image)" -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_TESTS=OFF -DSDL2IMAGE_VENDORED=OFF \
  -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JPG=OFF \
  -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_BMP=OFF -DSDL2IMAGE_GIF=OFF \
  -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_SVG=OFF \
  -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF -DSDL2IMAGE_XV=OFF -DSDL2IMAGE_PNG=ON
pc SDL2_image 2 "-lSDL2_image" "sdl2"

build "$(srcdir libsdl2-ttf)" -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF \
  -DFREETYPE_LIBRARY="$PREFIX/lib/libfreetype.a" -DFREETYPE_INCLUDE_DIRS="$PREFIX/include/freetype2"
pc SDL2_ttf 2 "-lSDL2_ttf -lfreetype" "sdl2"

# soxr, the resampler (the browser's output rate is usually 48 kHz): plain C,
# no OpenMP, no SIMD.
build "$(srcdir libsoxr)" -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DWITH_OPENMP=OFF -DWITH_LSR_BINDINGS=OFF \
  -DWITH_CR32S=OFF -DWITH_CR64S=OFF -DWITH_VR32=OFF -DWITH_AVFFT=OFF -DWITH_PFFFT=ON
pc soxr "$(echo "$versions" | sed 's/.* libsoxr=\([0-9.]*\).*/\1/')" "-lsoxr" ""

# libmpg123, the MP3 decoder: the library alone, in plain C (no assembly,
# no output modules, no network).
m=$(srcdir mpg123)
( cd "$m" && emconfigure ./configure --host=i686-pc-linux-gnu --prefix="$PREFIX" --enable-static --disable-shared \
    --with-cpu=generic_fpu --enable-network=no --enable-modules=no --with-audio=dummy --with-default-audio=dummy \
    --disable-largefile CFLAGS=-O2 > ../mpg123.configure.log 2>&1 ) \
  || { tail -30 "$SRC/mpg123.configure.log" >&2; echo "web-deps: configuring mpg123 failed" >&2; exit 1; }
emmake make -C "$m" -j "$JOBS" src/libmpg123/libmpg123.la > "$SRC/mpg123.build.log" 2>&1 \
  || { tail -30 "$SRC/mpg123.build.log" >&2; echo "web-deps: building mpg123 failed" >&2; exit 1; }
cp "$m/src/libmpg123/.libs/libmpg123.a" "$PREFIX/lib/"
cp "$m/src/libmpg123/mpg123.h" "$m/src/libmpg123/fmt123.h" "$PREFIX/include/"
pc libmpg123 "$(echo "$versions" | sed 's/.* mpg123=\([0-9.]*\).*/\1/')" "-lmpg123 -lm" ""

# SQLite: Debian's source has no amalgamation; make it on the host (tclsh).
s=$(srcdir sqlite3)
mkdir -p "$s/host" && cd "$s/host"
{ ../configure --disable-tcl --disable-readline > ../host.log 2>&1 && make sqlite3.c >> ../host.log 2>&1; } \
  || { tail -30 ../host.log >&2; echo "web-deps: making sqlite3.c failed" >&2; exit 1; }
emcc -O2 -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_OMIT_DEPRECATED -DSQLITE_DQS=0 \
  -c sqlite3.c -o sqlite3.o
emar rcs "$PREFIX/lib/libsqlite3.a" sqlite3.o
cp sqlite3.h sqlite3ext.h "$PREFIX/include/"
pc sqlite3 "$(echo "$versions" | sed 's/.* sqlite3=\([0-9.]*\).*/\1/')" "-lsqlite3" ""
cd "$ROOT"

# Header-only pieces the game builds against, copied so that nothing of the
# host's /usr/include reaches the browser build.
mkdir -p "$PREFIX/include/stb" "$PREFIX/share/cmake"
cp /usr/include/stb/stb_vorbis.h "$PREFIX/include/stb/"
cp -r /usr/include/nlohmann "$PREFIX/include/"
cp -r /usr/share/cmake/nlohmann_json "$PREFIX/share/cmake/"

printf '%s\n%s\n' "$recipe" "$versions" > "$PREFIX/.stamp"
echo "web-deps: built$versions in $(( $(date +%s) - start )) s"
if mkdir -p "$CACHE_ROOT" 2>/dev/null && [ -w "$CACHE_ROOT" ]; then
  rm -rf "$CACHE_ROOT/$key.tmp" && cp -a "$PREFIX" "$CACHE_ROOT/$key.tmp" && mv "$CACHE_ROOT/$key.tmp" "$CACHE_ROOT/$key"
fi
