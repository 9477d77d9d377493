#!/usr/bin/env bash
# Installs the build into a temporary prefix and builds the consumer project
# of tests/package against it, then does the same with the package CPack makes.
#   package_test.sh deb BUILD CONSUMER CMAKE CPACK
#   package_test.sh zip BUILD CONSUMER CMAKE CPACK TOOLCHAIN WINE_RUN WINE_PREFIX WINE_ARCH
# IU_CONSUMER_CXX_FLAGS / IU_CONSUMER_LINK_FLAGS carry the build's own flags
# (the sanitizer preset needs them in every program that loads the library).
# IU_PACKAGE_TOOL=1 when the build holds the tool, which is then installed too.
set -euo pipefail
mode=$1 build=$2 consumer=$3 cmake=$4 cpack=$5
tool=${IU_PACKAGE_TOOL:-0}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package_test: $*" >&2; exit 1; }
need() { for f in "$@"; do [ -e "$f" ] || fail "missing $f"; done; }

configure_consumer() {  # configure_consumer DIR CMAKE-ARGS...
  local dir=$1
  shift
  "$cmake" -S "$consumer" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS="${IU_CONSUMER_CXX_FLAGS:-}" -DCMAKE_EXE_LINKER_FLAGS="${IU_CONSUMER_LINK_FLAGS:-}" "$@" \
    >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; fail "configuring the consumer failed"; }
  "$cmake" --build "$dir" >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; fail "building the consumer failed"; }
}

"$cmake" --install "$build" --prefix "$work/prefix" >/dev/null || fail "cmake --install failed"
prefix=$work/prefix

if [ "$mode" = deb ]; then
  libdir=$(cd "$prefix" && dirname "$(find . -name 'libimageutility.so.1' | head -1)")
  need "$prefix/include/imageutility/imageutility.h" "$prefix/include/imageutility/imageutility.idl" \
    "$prefix/$libdir/libimageutility.so" "$prefix/$libdir/cmake/ImageUtility/ImageUtilityConfig.cmake" \
    "$prefix/$libdir/pkgconfig/imageutility.pc"

  # find_package from the install prefix.
  configure_consumer "$work/c1" -DCMAKE_PREFIX_PATH="$prefix"
  "$work/c1/consumer" || fail "the consumer built against the install failed"

  # pkg-config, with the .pc file finding its prefix from where it lies.
  flags=$(PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig pkg-config --cflags --libs imageutility) || fail "pkg-config failed"
  # shellcheck disable=SC2086
  c++ -std=c++17 ${IU_CONSUMER_CXX_FLAGS:-} "$consumer/consumer.cpp" $flags ${IU_CONSUMER_LINK_FLAGS:-} \
    -Wl,-rpath,"$prefix/$libdir" -o "$work/pc_consumer" || fail "compiling with pkg-config flags failed"
  "$work/pc_consumer" || fail "the pkg-config consumer failed"

  if [ "$tool" = 1 ]; then
    # The installed tool finds the installed library.
    need "$prefix/bin/imageutil"
    "$prefix/bin/imageutil" --version >"$work/version"
    grep -q "component: .*$libdir/libimageutility.so.1" "$work/version" ||
      fail "the installed imageutil did not load the installed library: $(cat "$work/version")"
  fi

  # The Debian package: its fields, then its content unpacked and used.
  "$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$work/deb" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
  deb=$(ls "$work"/deb/*.deb)
  info=$(dpkg-deb -I "$deb")
  grep -q '^ Package: imageutility$' <<<"$info" || fail "package name: $info"
  grep -q '^ Depends: .*libc6' <<<"$info" || fail "no dependencies read off the binaries: $info"
  dpkg-deb -c "$deb" >"$work/contents"
  grep -q './usr/include/imageutility/imageutility.h' "$work/contents" || fail "header not in the package"
  dpkg -x "$deb" "$work/root"
  configure_consumer "$work/c2" -DCMAKE_PREFIX_PATH="$work/root/usr"
  "$work/c2/consumer" || fail "the consumer built against the Debian package failed"
  echo "package_test: install, pkg-config and Debian package ok ($(basename "$deb"))"
  exit 0
fi

toolchain=$6 wine_run=$7 wine_prefix=$8 wine_arch=$9
[ "$tool" = 1 ] && need "$prefix/bin/imageutil.exe"
need "$prefix/bin/imageutility.dll" "$prefix/bin/Orvane.ImageUtility.manifest" \
  "$prefix/include/imageutility/imageutility.h" "$prefix/include/imageutility/imageutility.idl" \
  "$prefix/lib/libimageutility.dll.a" "$prefix/lib/cmake/ImageUtility/ImageUtilityConfig.cmake"
"$cpack" --config "$build/CPackConfig.cmake" -G ZIP -B "$work/zip" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
zip=$(ls "$work"/zip/*.zip)
mkdir -p "$work/unzipped"
(cd "$work/unzipped" && "$cmake" -E tar xf "$zip")
need "$work/unzipped/bin/imageutility.dll" "$work/unzipped/include/imageutility/imageutility.h"
configure_consumer "$work/c1" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DImageUtility_DIR="$work/unzipped/lib/cmake/ImageUtility"
"$wine_run" "$wine_prefix" "$wine_arch" "$work/c1/consumer.exe" | tr -d '\r' | grep -q 'created and destroyed' ||
  fail "the consumer built against the zip failed under wine"
echo "package_test: install and zip ok ($(basename "$zip"))"
