#!/bin/sh
# The browser build's figures (bench/README.md): tools/web.sh first, then
#   bench/web_bench.sh [--purchases N] [--level-seconds S]
set -e
cd "$(dirname "$0")/.."
W=build-web
[ -f "$W/site/index.html" ] || { echo "build the site first: tools/web.sh" >&2; exit 1; }
mkdir -p "$W/node"
cp tests/web/package.json tests/web/harness.mjs bench/web_bench.mjs "$W/node/"
(cd "$W/node" && npm install --no-audit --no-fund --no-package-lock --silent)
exec node "$W/node/web_bench.mjs" --site "$W/site" "$@"
