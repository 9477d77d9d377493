#!/usr/bin/env bash
# Short fuzz run of every decoder path, the save paths (fuzz_encode) and the
# method tables (fuzz_vtable) and the memory load with options
# (fuzz_memory_load): builds the fuzz preset (clang with libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer), seeds each decoder target
# with the files the tests make and the committed test files, then runs every
# target for FUZZ_SECONDS (default 40), at most FUZZ_JOBS (3) at a time; set
# FUZZ_SECONDS for a long run on demand. FUZZ_TARGETS (space-separated, for
# example "encode vtable") runs a subset. Exits non-zero when a target finds
# a crash, a leak or a timeout; its input is kept under build/fuzz/artifacts/
# (copy a decoder's to tests/data/crashers/ once fixed). Without clang it
# fails when CI is set and otherwise skips with a message. JOBS sets the build
# parallelism.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-40}
jobs=${FUZZ_JOBS:-3}
# shellcheck disable=SC2206 # a list of names
targets=(${FUZZ_TARGETS:-bmp png jpeg gif tiff webp encode vtable memory_load})

if ! command -v clang++ >/dev/null 2>&1; then
  if [ -n "${CI:-}" ] && [ "${CI}" != false ]; then
    echo "fuzz: clang++ not found (CI is set: the fuzz run is required)" >&2
    exit 1
  fi
  echo "fuzz: clang++ not found, skipping (scripts/deps.sh installs it)"
  exit 0
fi

build=build/fuzz
cmake --preset fuzz >/dev/null
# The build's output is kept quiet unless it fails.
if ! cmake --build --preset fuzz -j "${JOBS:-$(nproc)}" --target store_file_tests "${targets[@]/#/fuzz_}" \
  >"$build/build.log" 2>&1; then
  grep -E -B2 -A3 'error|FAILED' "$build/build.log" | head -n 60 >&2 || tail -n 40 "$build/build.log" >&2
  echo "fuzz: the build failed (whole log: $build/build.log)" >&2
  exit 1
fi

export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
# fontconfig's process-lifetime caches (the text methods) are not leaks.
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan_suppressions.txt:print_suppressions=0"

# Seeds: every file the file tests write, the committed files (those of
# independent tools in corpus/ included) and the must-fail files, sorted by
# decoder.
seeds=$build/seeds
rm -rf "$seeds"
IU_SEED_CORPUS=$PWD/$seeds IU_TEST_DATA=$PWD/tests/data "$build/store_file_tests" --gtest_brief=1 >/dev/null
kind_of() {
  case "${1,,}" in
    *.bmp) echo bmp ;; *.png) echo png ;; *.jpg | *.jpeg) echo jpeg ;; *.gif) echo gif ;;
    *.tif | *.tiff) echo tiff ;; *.webp) echo webp ;; *) echo "" ;;
  esac
}
for f in tests/data/files/* tests/data/corpus/* tests/data/crashers/*; do
  [ -f "$f" ] || continue
  kind=$(kind_of "$f")
  [ -n "$kind" ] || continue
  mkdir -p "$seeds/$kind" && cp "$f" "$seeds/$kind/"
  # The memory-load target reads four option bytes first: none set, then all.
  mkdir -p "$seeds/memory_load"
  { printf '\0\0\0\0'; cat "$f"; } >"$seeds/memory_load/$(basename "$f").plain"
  { printf '\003\001\010\010'; cat "$f"; } >"$seeds/memory_load/$(basename "$f").options"
done

mkdir -p "$build/artifacts" "$build/logs"
run() {
  local t=$1
  mkdir -p "$build/corpus/$t" "$seeds/$t"
  if "$build/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$build/artifacts/$t-" "$build/corpus/$t" "$seeds/$t" >"$build/logs/$t.log" 2>&1; then
    echo "fuzz_$t: clean ($(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/logs/$t.log" | grep -o '[0-9]*$') runs)"
  else
    echo "fuzz_$t: FAILED, see $build/logs/$t.log and $build/artifacts/"
    return 1
  fi
}
export -f run
export build seeds seconds

# xargs runs at most $jobs targets at once and fails if any of them failed.
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run {}'
