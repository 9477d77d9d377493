#!/usr/bin/env bash
# Runs a Windows program under wine for the tests: wine-run.sh PREFIX ARCH PROGRAM [ARGS...]
# The prefix lives in the build tree and is initialised once (under a lock);
# a persistent wineserver keeps later starts fast. Wine's background processes
# get /dev/null for every stream so they never hold the caller's pipes open.
set -euo pipefail
prefix=$(realpath -m "$1") arch=$2
shift 2
export WINEPREFIX=$prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=$arch
if [ "$arch" = win64 ]; then loader=/usr/lib/wine/wine64; else loader=/usr/lib/wine/wine; fi
[ -x "$loader" ] || loader=wine
mkdir -p "$(dirname "$prefix")"
(
  flock 9
  if [ ! -f "$prefix/.iu-ready" ]; then
    rm -rf "$prefix"
    "$loader" wineboot -i </dev/null >/dev/null 2>&1 9>&- || true
    wineserver -w </dev/null >/dev/null 2>&1 9>&- || true
    touch "$prefix/.iu-ready"
  fi
  wineserver -p30 </dev/null >/dev/null 2>&1 9>&- || true
  # one throw-away start brings up the services that every later start reuses
  "$loader" cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
) 9>"$prefix.lock"
if [ "${1:-}" = --loader ]; then echo "$loader"; exit 0; fi
exec "$loader" "$@"
