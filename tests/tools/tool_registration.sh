#!/usr/bin/env bash
# imageutil.exe finds the component as a Windows host does: through the
# registered class when there is one, else the DLL next to it.
#   tool_registration.sh BUILD WINE_RUN WINE_PREFIX WINE_ARCH
set -euo pipefail
build=$1 wine_run=$2 prefix=$3 arch=$4
fail() { echo "tool_registration: $*" >&2; exit 1; }
w() { "$wine_run" "$prefix" "$arch" "$@" | tr -d '\r'; }
cd "$build"
w regsvr32 /s imageutility.dll >/dev/null || fail "regsvr32 failed"
registered=$(w ./imageutil.exe --version) || { w regsvr32 /u /s imageutility.dll; fail "imageutil failed"; }
w regsvr32 /u /s imageutility.dll >/dev/null || fail "regsvr32 /u failed"
grep -q '^component: registered class$' <<<"$registered" || fail "not loaded through COM: $registered"
local_dll=$(w ./imageutil.exe --version) || fail "imageutil failed without registration"
grep -qi '^component: .*imageutility\.dll$' <<<"$local_dll" || fail "not loaded from next to the program: $local_dll"
echo "tool_registration: registered class, then the DLL next to the program"
