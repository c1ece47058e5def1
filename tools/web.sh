#!/bin/sh
# Builds Lanebeat for the browser into build-web/site (serve it with
# `python3 -m http.server -d build-web/site`), and the runner for node as
# build-web/game/src/app/lanebeat-sim.js.
#   1. installs what it needs (as root), 2. builds the libraries from Debian's
#   source packages once (tools/web-deps.sh), 3. makes the content natively
#   (or takes LB_WEB_CONTENT=DIR, an already built content folder),
#   4. builds the game with emscripten, 5. lays out the site.
set -e
cd "$(dirname "$0")/.."
ROOT=$(pwd)
W=$ROOT/build-web
JOBS=$(nproc 2>/dev/null || echo 2)
[ "$JOBS" -gt 6 ] && JOBS=6

./tools/setup.sh
PACKAGES="emscripten node-acorn dpkg-dev tcl8.6 libstb-dev chromium npm optipng fonttools"
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
# npm may come with a node that is not Debian's.
case " $missing " in *" npm "*) command -v npm > /dev/null && missing=$(echo "$missing" | sed 's/ npm//') ;; esac
if [ -n "$missing" ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "The browser build needs these Debian packages:$missing" >&2
    echo "  sudo apt-get update && sudo apt-get install -y$missing" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends $missing
fi
# Debian's emscripten runs its optimiser on node, which must find Debian's
# JavaScript modules (acorn).
export NODE_PATH=/usr/share/nodejs

./tools/web-deps.sh
PREFIX=$W/prefix
# A prefix copied from the cache still names the folder it was built in.
sed -i "s|^prefix=.*|prefix=$PREFIX|" "$PREFIX"/lib/pkgconfig/*.pc
export EM_PKG_CONFIG_PATH="$PREFIX/lib/pkgconfig"

# Content, made on the host (synthesiser, rsvg-convert).
if [ -n "$LB_WEB_CONTENT" ]; then
  CONTENT=$(cd "$LB_WEB_CONTENT" && pwd)
else
  cmake -S . -B "$W/host" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLB_BUILD_TESTS=OFF -DLB_BUILD_BENCH=OFF \
    > "$W/host.log" 2>&1 || { cat "$W/host.log" >&2; exit 1; }
  cmake --build "$W/host" -j "$JOBS" --target content-rules/all   # everything the content rules make
  CONTENT=$W/host/content
fi

# The boot bundle: all content but the songs' music, which stays on the site
# and is fetched when a song is chosen. In its place the bundle holds the
# file's first and last Ogg pages, enough to read its length.
python3 tools/web_site.py stage --content "$CONTENT" --boot "$W/boot" --site "$W/site"

emcmake cmake -S . -B "$W/game" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_FIND_ROOT_PATH="$PREFIX" -DCMAKE_PREFIX_PATH="$PREFIX" \
  -DCMAKE_CROSSCOMPILING_EMULATOR=/usr/bin/node \
  -DLB_BUILD_TESTS=OFF -DLB_BUILD_BENCH=OFF -DLB_BUILD_CONTENT=OFF \
  -DLB_WEB_BOOT_DIR="$W/boot" > "$W/game.log" 2>&1 || { tail -40 "$W/game.log" >&2; exit 1; }
cmake --build "$W/game" -j "$JOBS" --target lanebeat-web lanebeat-sim

python3 tools/web_site.py site --game "$W/game/src/app" --page src/web/page --site "$W/site" --content "$CONTENT"
echo "web: build-web/site is ready; serve it with: python3 -m http.server -d build-web/site"
