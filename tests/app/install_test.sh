#!/bin/sh
# The installed game runs without its build folder: cmake --install to a fresh
# prefix, the build's content folder hidden behind an empty one (a private
# mount namespace), then the installed runner wins the tutorial song.
# Usage: install_test.sh CMAKE BUILD_DIR BUILD_CONTENT_DIR BINARY...
set -u
cmake=$1 build=$2 content=$3
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

"$cmake" --install "$build" --prefix "$prefix" > "$work/install.log" 2>&1 ||
  { cat "$work/install.log"; echo "cmake --install failed"; exit 1; }
for f in share/lanebeat/levels.json share/lanebeat/songs/tutorial/music.ogg; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
for b in "$@"; do
  [ -x "$prefix/bin/$b" ] || { echo "not installed: bin/$b"; exit 1; }
done
# Everything in the built content folder was installed.
missing=$(cd "$content" && find . -type f | while read -r f; do [ -e "$prefix/share/lanebeat/$f" ] || echo "$f"; done)
[ -z "$missing" ] || { echo "built content not installed:"; echo "$missing" | head; exit 1; }

unshare --mount true 2>/dev/null || unshare --mount --map-root-user true 2>/dev/null ||
  { echo "skipping: cannot make a private mount namespace to hide the build's content"; exit 77; }
mkdir -p "$work/empty"
cat > "$work/run.sh" <<EOS
#!/bin/sh
mount --bind "$work/empty" "$content" || exit 3
[ -z "\$(ls -A "$content")" ] || exit 3
cd "$work"
env -u LB_CONTENT_DIR "$prefix/bin/lanebeat-sim" --autoplay --scene 6 --until scene:4 --quiet
EOS
if unshare --mount true 2>/dev/null; then
  unshare --mount sh "$work/run.sh" > "$work/sim.log" 2>&1
else
  unshare --mount --map-root-user sh "$work/run.sh" > "$work/sim.log" 2>&1
fi
status=$?
[ "$status" = 3 ] && { cat "$work/sim.log"; echo "could not hide the build's content"; exit 1; }
[ "$status" = 0 ] || { cat "$work/sim.log"; echo "the installed runner failed (status $status)"; exit 1; }
grep -q '^scene=4 ' "$work/sim.log" || { cat "$work/sim.log"; echo "the tutorial was not won"; exit 1; }
grep -qi 'error' "$work/sim.log" && { cat "$work/sim.log"; echo "the installed runner reported errors"; exit 1; }
exit 0
