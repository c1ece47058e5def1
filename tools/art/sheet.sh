#!/bin/sh
# Contact sheet of built sprites, for looking at the art in one picture.
# usage: sheet.sh <png dir> <out.png> [glob]
set -e
dir=$1; out=$2; pat=${3:-*}
montage -background '#5a5a66' -fill white -pointsize 14 -label '%t %wx%h' \
  -geometry 200x200+6+6 -tile 8x "$dir"/$pat.png "$out"
