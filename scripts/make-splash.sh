#!/usr/bin/env bash
# Regenerates resources/splash.bmp, the title card shown while the first picture is computed,
# and docs/splash.png, a copy for the README. Run from anywhere: scripts/make-splash.sh
set -euo pipefail

die() { echo "make-splash.sh: $*" >&2; exit 1; }

for tool in convert python3 fc-list; do
  command -v "$tool" >/dev/null 2>&1 ||
    die "'$tool' not found; install it, as root, with: apt-get install imagemagick python3 fontconfig"
done

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
out_bmp="$root/resources/splash.bmp"
out_png="$root/docs/splash.png"

# Prints the file of an installed font face, preferring OpenType over Type 1.
font_file() {
  local file
  file="$(fc-list -f '%{file}\n' "$1:style=$2" | grep -E '\.(otf|ttf)$' | LC_ALL=C sort | head -n 1 || true)"
  [[ -n "$file" ]] ||
    die "font '$1 $2' not found; install it, as root, with: apt-get install fonts-urw-base35"
  echo "$file"
}
title_font="$(font_file Z003 'Medium Italic')"
text_font="$(font_file 'URW Bookman' 'Light')"

W=320
H=240
# All three are palette colours, so the final remap leaves them as drawn.
ground='#00FFFF'    # cyan
ink='#000080'       # dark blue
band='#0000FF'      # blue

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# The palette to remap onto: one pixel per colour.
convert -size 1x1 \
  xc:'#000000' xc:'#800000' xc:'#008000' xc:'#808000' \
  xc:'#000080' xc:'#800080' xc:'#008080' xc:'#C0C0C0' \
  xc:'#808080' xc:'#FF0000' xc:'#00FF00' xc:'#FFFF00' \
  xc:'#0000FF' xc:'#FF00FF' xc:'#00FFFF' xc:'#FFFFFF' \
  +append "$tmp/palette.png"

# The lettering is drawn as an anti-aliased coverage mask and then cut into three steps:
# little coverage stays ground, some becomes teal, the rest ink. A plain nearest-colour remap
# turns thin strokes teal and washes out the small lines; this keeps them dark.
convert -size 1x1 xc:"$ground" xc:"$ground" xc:'#008080' xc:'#008080' \
  xc:"$ink" xc:"$ink" xc:"$ink" xc:"$ink" xc:"$ink" xc:"$ink" +append "$tmp/steps.png"

convert -size "${W}x${H}" xc:black -fill white \
  -font "$title_font" -pointsize 76 -gravity north -annotate +0+14 'Vortiglade' \
  -font "$text_font" -pointsize 15 \
  -annotate +0+118 'Welcome to a guided tour' \
  -annotate +0+138 'of the Mandelbrot set' \
  -pointsize 12 -annotate +0+178 '(calculating the initial image...)' \
  -colorspace gray "$tmp/mask.png"

wave="$(python3 "$here/splash_bmp.py" band "$W" 206 226 6 1.5 0)"

convert "$tmp/mask.png" -interpolate Integer "$tmp/steps.png" -clut \
  +antialias -fill "$band" -stroke none -draw "polygon $wave" \
  +dither -remap "$tmp/palette.png" -depth 8 "$tmp/splash.png"

convert "$tmp/splash.png" -depth 8 rgb:- | python3 "$here/splash_bmp.py" write "$W" "$H" "$out_bmp"
convert "$out_bmp" -strip "$out_png"
echo "wrote $out_bmp and $out_png"
