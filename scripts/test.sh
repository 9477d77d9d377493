#!/usr/bin/env bash
# Runs every test of every preset: installs what the machine lacks (through
# scripts/deps.sh), then configures, builds and tests linux, linux-asan,
# win32 and win64 (the Windows tests run under wine), and the short fuzz
# runs when clang is present.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

jobs=${JOBS:-$(nproc)}
presets=(linux linux-asan win32 win64)
# Further test presets (for example a ThreadSanitizer build) join when defined.
for extra in linux-tsan; do
  if grep -q "\"name\": \"$extra\"" CMakePresets.json; then presets+=("$extra"); fi
done

for preset in "${presets[@]}"; do
  echo "==> $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

if [ -x scripts/fuzz.sh ]; then
  echo "==> fuzz"
  scripts/fuzz.sh
fi
echo "All tests passed."
