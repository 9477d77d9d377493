#!/usr/bin/env bash
# Makes the image files in files/ with ImageMagick (Debian's /usr/bin/convert,
# called by absolute path: another program named convert may come first on
# PATH). Each lossless file F also gets F.rgba, ImageMagick's own decoding of
# it as 8-bit RGBA rows, top row first, which the tests compare against.
# The files are committed; run this again only to change them.
set -euo pipefail
cd "$(dirname "$0")/files"
C=/usr/bin/convert

# A 7 x 5 colour gradient (odd width: 24-bit rows are padded) and the same
# with alpha falling from opaque at the left to transparent at the right.
rgb=(-size 7x5 gradient:'#ff8000-#0040c0')
rgba=(-size 7x5 gradient:'#ff8000-#0040c0' '(' -size 5x7 gradient:white-black -rotate 90 ')'
      -alpha off -compose CopyOpacity -composite)

$C -size 33x2 xc:white -fill black -draw 'point 0,0' -draw 'point 32,1' -type bilevel mono_33x2.png
$C "${rgb[@]}" -colors 16 -define png:color-type=3 -define png:bit-depth=8 palette8.png
$C "${rgb[@]}" -colors 16 -define png:color-type=3 -define png:bit-depth=4 palette4.png
$C "${rgb[@]}" PNG24:rgb24.png
$C "${rgba[@]}" PNG32:rgba32.png
$C "${rgb[@]}" -depth 16 PNG48:rgb48.png
$C "${rgb[@]}" -interlace PNG PNG24:interlaced.png
$C "${rgb[@]}" -density 300 -units PixelsPerInch PNG24:dpi300.png
$C "${rgb[@]}" -density 300 -units PixelsPerInch -quality 95 dpi300.jpg
$C "${rgb[@]}" -density 118.11 -units PixelsPerCentimeter -depth 8 -compress none dpi_cm.tif
$C -size 16x16 gradient: -colorspace Gray -quality 95 grey.jpg
$C "${rgb[@]}" -interlace JPEG -quality 95 progressive.jpg
$C -size 16x16 gradient: -depth 16 -type Grayscale -compress none grey16.tif
$C "${rgba[@]}" -depth 8 -compress LZW rgba_lzw.tif
$C "${rgb[@]}" -colors 8 rgb.gif
$C "${rgba[@]}" -define webp:lossless=true rgba.webp
$C "${rgb[@]}" -type TrueColor BMP3:rgb24_v3.bmp
$C "${rgba[@]}" BMP:rgba_v5.bmp
$C "${rgb[@]}" -colors 4 -compress RLE BMP3:rle8.bmp
$C "${rgb[@]}" BMP2:os2.bmp

for f in *.png *.jpg *.tif *.gif *.webp *.bmp; do
  $C "$f" -depth 8 "RGBA:$f.rgba"
done
