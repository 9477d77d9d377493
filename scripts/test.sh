#!/usr/bin/env bash
# Runs every test of every preset: installs what the machine lacks (through
# scripts/deps.sh), then configures, builds and tests linux, linux-asan,
# win32, win64 (the Windows tests run under wine) and linux-tsan, then the
# short fuzz runs. Each preset builds only what it runs (see the README's
# build table). JOBS sets the build and test parallelism (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

jobs=${JOBS:-$(nproc)}
export JOBS=$jobs
for preset in linux linux-asan win32 win64 linux-tsan; do
  echo "==> $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

echo "==> fuzz"
bash scripts/fuzz.sh
echo "All tests passed."
