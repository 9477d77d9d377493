#!/usr/bin/env bash
# Registers the built library as a host's installer would, creates the class
# through the registry, reads the type library back (under wine), unregisters
# it and checks that the keys are gone.
#   registration_flow.sh linux <build dir>
#   registration_flow.sh win32|win64 <build dir> <wine wrapper> <wine prefix> <public header>
set -euo pipefail
mode=$1 build=$2
key='{879F8437-39EC-496A-82C3-5EC1F4C9BD18}'
libid='{D3BB6FC4-79DB-4E81-8E50-9A01142AB518}'
fail() { echo "registration_flow: $*" >&2; exit 1; }

if [ "$mode" = linux ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  export IMAGEUTILITY_REGISTRY=$work/registry.reg
  lib=$build/libimageutility.so
  "$build/linux_host" register "$lib" || fail "DllRegisterServer failed"
  grep -qx "\[HKEY_CLASSES_ROOT\\\\CLSID\\\\$key\]" "$IMAGEUTILITY_REGISTRY" || fail "class key missing"
  grep -qx '@="Orvane Image Utility"' "$IMAGEUTILITY_REGISTRY" || fail "class name missing"
  grep -qx '"ThreadingModel"="Both"' "$IMAGEUTILITY_REGISTRY" || fail "threading model missing"
  grep -qx "@=\"$(realpath "$lib")\"" "$IMAGEUTILITY_REGISTRY" || fail "server path missing"
  grep -qx "\[HKEY_CLASSES_ROOT\\\\TypeLib\\\\$libid\\\\1.0\\\\0\\\\win64\]" "$IMAGEUTILITY_REGISTRY" ||
    fail "type library key missing"
  "$build/linux_host" create || fail "creating the class through the registry failed"
  "$build/linux_host" unregister "$lib" || fail "DllUnregisterServer failed"
  ! grep -q "$key" "$IMAGEUTILITY_REGISTRY" || fail "class key left behind"
  ! grep -q "$libid" "$IMAGEUTILITY_REGISTRY" || fail "type library keys left behind"
  echo "registration_flow: linux ok"
  exit 0
fi

wrapper=$3 prefix=$4 header=$5
view=()
[ "$mode" = win64 ] && view=(/reg:64)
w() { "$wrapper" "$prefix" "$mode" "$@"; }
cd "$build"
w regsvr32 /s imageutility.dll || fail "regsvr32 failed"
out=$(w reg query "HKCR\\CLSID\\$key" /ve "${view[@]}" | tr -d '\r') || fail "class key missing"
grep -q 'Orvane Image Utility' <<<"$out" || fail "class name missing: $out"
out=$(w reg query "HKCR\\CLSID\\$key\\InprocServer32" "${view[@]}" | tr -d '\r') || fail "server key missing"
grep -Eq 'ThreadingModel +REG_SZ +Both' <<<"$out" || fail "threading model missing: $out"
grep -Eiq '\(Default\)|<NO NAME>' <<<"$out" && grep -qi 'imageutility.dll' <<<"$out" || fail "server path missing: $out"
w ./com_host.exe || fail "CoCreateInstance host failed"
w ./typelib_host.exe "$header" || fail "the type library read back differs from the header"
w regsvr32 /u /s imageutility.dll || fail "regsvr32 /u failed"
if w reg query "HKCR\\CLSID\\$key" "${view[@]}" >/dev/null 2>&1; then fail "class key left behind"; fi
w ./typelib_host.exe --absent || fail "type library left registered"
if w reg query "HKCR\\TypeLib\\$libid" >/dev/null 2>&1; then fail "type library key left behind"; fi
echo "registration_flow: $mode ok"
