#!/bin/sh
# The real game on a virtual display: it opens a window that shows the
# start of the game (not a blank frame), plays sound through SDL's disk
# driver, turns away a second copy on its data folder, and quits cleanly when
# asked (SIGTERM is the window manager's quit).
# Usage: lanebeat_smoke.sh LANEBEAT_BINARY
set -u
bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for tool in xvfb-run import convert sox; do
  command -v $tool >/dev/null 2>&1 || { echo "skipping: $tool is not installed"; exit 77; }
done

cat > "$work/run.sh" <<EOS
#!/bin/sh
SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw" \
  "$bin" --data-dir "$work/data" --ads decline > "$work/game.log" 2>&1 &
pid=\$!
sleep 6
import -window root "$work/shot.png"
# A second copy on the same data folder stops at once and says why (no
# display for it, so no message box waits for a click).
DISPLAY= SDL_VIDEODRIVER=dummy "$bin" --data-dir "$work/data" > "$work/second.log" 2>&1
echo \$? > "$work/second_status"
kill -TERM \$pid
wait \$pid
echo \$? > "$work/status"
EOS
chmod +x "$work/run.sh"
xvfb-run -a -s "-screen 0 540x960x24" "$work/run.sh"

status=$(cat "$work/status" 2>/dev/null || echo missing)
[ "$status" = 0 ] || { echo "lanebeat did not quit cleanly (status $status)"; cat "$work/game.log"; exit 1; }

second=$(cat "$work/second_status" 2>/dev/null || echo missing)
[ "$second" = 1 ] && grep -q "already running with the data folder $work/data" "$work/second.log" ||
  { echo "a second copy on the same data folder did not stop (status $second)"; cat "$work/second.log"; exit 1; }

# A blank frame has (almost) no spread of colour.
spread=$(convert "$work/shot.png" -colorspace Gray -format "%[fx:standard_deviation]" info:)
awk -v s="$spread" 'BEGIN { exit !(s > 0.05) }' || { echo "the window looks blank (deviation $spread)"; exit 1; }

# The disk driver writes float stereo at the device rate; the menu music
# plays from the first screen on, so there are seconds of it, not silence.
[ -s "$work/audio.raw" ] || { echo "no audio was written"; cat "$work/game.log"; exit 1; }
seconds=$(sox -t raw -r 44100 -e floating-point -b 32 -c 2 "$work/audio.raw" -n stat 2>&1 | awk '/^Length/ {print $3}')
rms=$(sox -t raw -r 44100 -e floating-point -b 32 -c 2 "$work/audio.raw" -n stat 2>&1 | awk '/^RMS +amplitude/ {print $3}')
awk -v s="$seconds" 'BEGIN { exit !(s > 3) }' || { echo "only $seconds s of audio"; exit 1; }
awk -v r="$rms" 'BEGIN { exit !(r > 0.005) }' || { echo "the audio is silent (RMS $rms)"; exit 1; }
echo "ok: frame deviation $spread, $seconds s of audio at RMS $rms"
