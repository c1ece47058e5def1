#!/bin/sh
# The browser build's tests, after tools/web.sh: the runner under node plays
# the same trace as the native one, then the game in headless Chromium
# (browser_test.mjs). Usage: tests/web/run.sh NATIVE_SIM CONTENT_DIR
set -e
cd "$(dirname "$0")/../.."
NATIVE=$1
CONTENT=$2
W=build-web
WEB_SIM=$W/game/src/app/lanebeat-sim.js
OUT=$W/test
rm -rf "$OUT" && mkdir -p "$OUT"
passed=0 failed=0

# Same script, same seed: the same trace, line for line.
python3 tests/soak/soak.py script --content "$CONTENT" --songs 2 --seed 3 -o "$OUT/soak.txt"
compare() {  # name, runner arguments...
  name=$1; shift
  "$NATIVE" --content "$CONTENT" "$@" --trace "$OUT/$name.native" 2> "$OUT/$name.native.err" || true
  node "$WEB_SIM" --content "$CONTENT" "$@" --trace "$OUT/$name.web" 2> "$OUT/$name.web.err" || true
  if [ -s "$OUT/$name.native" ] && cmp -s "$OUT/$name.native" "$OUT/$name.web"; then
    echo "ok   trace $name: native and node runners agree ($(wc -l < "$OUT/$name.web") lines)"
    passed=$((passed + 1))
  else
    echo "FAIL trace $name: native and node runners differ (see $OUT/$name.native and $OUT/$name.web)"
    diff "$OUT/$name.native" "$OUT/$name.web" | head -5
    failed=$((failed + 1))
  fi
}
compare tutorial --autoplay --scene 6 --until scene:4
compare soak --script "$OUT/soak.txt" --autoplay --seed 3 --seconds 400

# The browser test, with puppeteer-core from npm next to it.
mkdir -p "$W/node"
cp tests/web/package.json tests/web/harness.mjs tests/web/browser_test.mjs "$W/node/"
(cd "$W/node" && npm install --no-audit --no-fund --no-package-lock --silent) \
  || { echo "FAIL npm install puppeteer-core"; exit 1; }
if node "$W/node/browser_test.mjs" --site "$W/site" --shots "$OUT/shots" > "$OUT/browser.log" 2>&1; then
  b=ok
else
  b=fail
fi
cat "$OUT/browser.log"
bp=$(sed -n 's/^\([0-9]*\) passed, \([0-9]*\) failed$/\1/p' "$OUT/browser.log" | tail -1)
bf=$(sed -n 's/^\([0-9]*\) passed, \([0-9]*\) failed$/\2/p' "$OUT/browser.log" | tail -1)
passed=$((passed + ${bp:-0}))
failed=$((failed + ${bf:-0}))
[ "$b" = ok ] || [ "${bf:-0}" -gt 0 ] || failed=$((failed + 1))
echo "web: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
