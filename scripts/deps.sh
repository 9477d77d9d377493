#!/usr/bin/env bash
# Installs everything a fresh Debian 12 machine lacks to build, test and demo the
# component. The one install list of the project: README, demo, tests and CI all call it.
set -euo pipefail

packages=(
  # native toolchain and build
  build-essential cmake ninja-build pkg-config clang clang-format libclang-rt-14-dev
  # tests and benchmarks
  googletest libgtest-dev libbenchmark-dev
  # Windows cross toolchains, IDL compiler and wine (32- and 64-bit)
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix mingw-w64-tools
  wine wine32:i386 wine64
  # the standard IDL imports (unknwn.idl, wtypes.idl) for widl
  libwine-dev
  # fonts and the font backend
  libfreetype-dev libfontconfig-dev fonts-dejavu-core fonts-dejavu-extra fonts-liberation2
  # fonts beyond Latin for the text fallback tests: CJK and symbols beyond the BMP
  fonts-droid-fallback fonts-symbola
  # image codecs
  libpng-dev libjpeg62-turbo-dev libgif-dev libtiff-dev libwebp-dev
  # the codec library called directly by the file benchmarks
  libturbojpeg0-dev
  # peers measured by the benchmarks
  libpixman-1-dev libyuv-dev
  # independent image tool used by the file tests
  imagemagick
  # independent tools that made the committed corpus files (tests/data/make_corpus.py)
  python3-pil libtiff-tools
  # misc
  file zip
)

missing() {
  local p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}

todo=$(missing)
if [ -z "$todo" ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
# shellcheck disable=SC2086
$sudo apt-get install -y -q --no-install-recommends $todo
