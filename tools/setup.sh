#!/bin/sh
# Installs the Debian packages Lanebeat needs to build, test and play.
# As root it runs apt-get; otherwise it prints the command and stops.
set -e
PACKAGES="build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev \
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsndfile1-dev libsoxr-dev libmpg123-dev libstb-dev libsqlite3-dev sqlite3 \
  nlohmann-json3-dev libgtest-dev libbenchmark-dev \
  libpng-dev librsvg2-bin python3 espeak-ng sox fonts-dejavu-core fonts-league-spartan xvfb xauth imagemagick strace"

missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Lanebeat needs these Debian packages:$missing" >&2
  echo "Install them with:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y$missing" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends $missing
