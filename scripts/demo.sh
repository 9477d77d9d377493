#!/usr/bin/env bash
# The demo: installs what the machine lacks (scripts/deps.sh), builds the linux
# preset and runs imageutil on the bundled examples (examples/photo.png and
# examples/logo.png, drawn by examples/make_examples.cpp). It writes the
# README's pictures to docs/images/ and prints what it wrote.
#
#   scripts/demo.sh                 install, build, write docs/images/
#   scripts/demo.sh --out DIR       write the pictures to DIR instead
#   scripts/demo.sh --tool PATH     use an imageutil that is already built
#   scripts/demo.sh --tool PATH --check DIR
#                                   write to a temporary folder and compare the
#                                   pixels with the pictures in DIR
set -euo pipefail
cd "$(dirname "$0")/.."

tool="" out=docs/images check=""
while [ $# -gt 0 ]; do
  case $1 in
    --tool) tool=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --check) check=$2; shift 2 ;;
    -h|--help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "demo.sh: unknown argument '$1' (try --help)" >&2; exit 2 ;;
  esac
done

if [ -z "$tool" ]; then
  bash scripts/deps.sh
  cmake --preset linux >/dev/null
  cmake --build --preset linux -j "${JOBS:-$(nproc)}" --target imageutil imageutility
  tool=build/linux/imageutil
fi
if [ -n "$check" ]; then
  if [ ! -f "$check/crop.png" ]; then
    echo "demo.sh: no pictures in $check to compare with yet"
    # A checkout without them is broken in CI; a developer may be making them.
    if [ -n "${CI:-}" ] && [ "${CI}" != false ]; then exit 1; fi
    exit 77
  fi
  out=$(mktemp -d)
  trap 'rm -rf "$out"' EXIT
fi
mkdir -p "$out"

run() {
  echo "\$ imageutil $*"
  "$tool" "$@"
}

photo=examples/photo.png logo=examples/logo.png
# 1. A caption with a soft shadow over the photo.
run caption "$photo" "$out/caption.png" "Orvane Image Utility" --size 40 --bold --color white \
  --shadow black --strength 255 --at 24,24
# 2. The logo laid over it, its magenta background keyed out.
run compose "$out/caption.png" "$logo" "$out/compose.png" --at 376,216 --key magenta
# 3. The logo with a drop shadow behind its shape.
run effect "$logo" "$out/shadow.png" shadow 12,12 --key magenta --color black --alpha 180
# 4. An aspect-fit thumbnail: the picture inside 240x240, margins transparent.
run scale "$out/compose.png" "$out/thumbnail.png" 240x240 --fit --filter bilinear
# 5. The photo warped onto a quadrilateral of a transparent 480x360 canvas.
run warp "$photo" "$out/warp.png" 480x360 60,40 420,70 40,320 440,290 --filter bilinear
# 6. The warp cropped to its visible content.
run crop "$out/warp.png" "$out/crop.png" --alpha 1..255

pictures=(caption compose shadow thumbnail warp crop)
echo
echo "Wrote:"
for name in "${pictures[@]}"; do "$tool" info "$out/$name.png"; done

if [ -n "$check" ]; then
  # Same pixels as the committed pictures: both decoded by the tool into BMP.
  status=0
  for name in "${pictures[@]}"; do
    "$tool" convert "$out/$name.png" "$out/$name.new.bmp"
    "$tool" convert "$check/$name.png" "$out/$name.old.bmp"
    if ! cmp -s "$out/$name.new.bmp" "$out/$name.old.bmp"; then
      echo "demo.sh: $name.png differs from $check/$name.png" >&2
      status=1
    fi
  done
  [ $status -eq 0 ] && echo "demo.sh: every picture matches $check"
  exit $status
fi
