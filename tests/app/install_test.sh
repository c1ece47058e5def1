#!/bin/sh
# The installed game runs without its build folder: cmake --install to a fresh
# prefix, the build's content folder hidden behind an empty one (a private
# mount namespace), then the installed runner wins the tutorial song and the
# installed game opens on a virtual display (when xvfb-run is there).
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
# Runs a script with the build's content hidden behind an empty folder.
hidden() {
  cat > "$work/hidden.sh" <<EOS
#!/bin/sh
mount --bind "$work/empty" "$content" || exit 3
[ -z "\$(ls -A "$content")" ] || exit 3
cd "$work"
exec sh "$1"
EOS
  if unshare --mount true 2>/dev/null; then
    unshare --mount sh "$work/hidden.sh"
  else
    unshare --mount --map-root-user sh "$work/hidden.sh"
  fi
}

cat > "$work/sim.sh" <<EOS
env -u LB_CONTENT_DIR "$prefix/bin/lanebeat-sim" --autoplay --scene 6 --until scene:4 --quiet --screenshot 3:"$work/shot.png"
EOS
hidden "$work/sim.sh" > "$work/sim.log" 2>&1
status=$?
[ "$status" = 3 ] && { cat "$work/sim.log"; echo "could not hide the build's content"; exit 1; }
[ "$status" = 0 ] || { cat "$work/sim.log"; echo "the installed runner failed (status $status)"; exit 1; }
grep -q '^scene=4 ' "$work/sim.log" || { cat "$work/sim.log"; echo "the tutorial was not won"; exit 1; }
grep -qi 'error' "$work/sim.log" && { cat "$work/sim.log"; echo "the installed runner reported errors"; exit 1; }
# Its screenshot came from the installed renderer module.
[ "$(head -c 4 "$work/shot.png" | tail -c 3)" = PNG ] || { cat "$work/sim.log"; echo "the installed runner took no screenshot"; exit 1; }

# The installed game opens a window on a virtual display, finds everything it
# reads, and quits cleanly (SIGTERM is the window manager's quit).
if [ -x "$prefix/bin/lanebeat" ] && command -v xvfb-run > /dev/null 2>&1; then
  cat > "$work/game.sh" <<EOS
env -u LB_CONTENT_DIR SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
  "$prefix/bin/lanebeat" --data-dir "$work/data" --ads decline > "$work/game.log" 2>&1 &
pid=\$!
sleep 4
kill -TERM \$pid
wait \$pid
echo \$? > "$work/game.status"
EOS
  cat > "$work/display.sh" <<EOS
xvfb-run -a -s "-screen 0 540x960x24" sh "$work/game.sh"
EOS
  hidden "$work/display.sh" > "$work/display.log" 2>&1
  status=$(cat "$work/game.status" 2>/dev/null || echo missing)
  [ "$status" = 0 ] || { cat "$work/display.log" "$work/game.log"; echo "the installed game failed (status $status)"; exit 1; }
  grep -Eqi 'warning|error|cannot' "$work/game.log" &&
    { cat "$work/game.log"; echo "the installed game reported problems"; exit 1; }
fi
exit 0
