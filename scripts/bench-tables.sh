#!/usr/bin/env bash
# Runs the benchmarks whose tables the README's benchmark section shows, each
# once, one after another, and keeps every program's output in
# build/linux/bench-tables/ with the machine's name and caches beside them.
# Single-thread programs run pinned to one core (CORE, default 2); the threads
# program uses every core. Build the linux preset first (and the win32 one for
# the 32-bit DLL's rows). Takes about 20 minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/linux
out=$bin/bench-tables
core=${CORE:-2}
mkdir -p "$out"
{
  lscpu | grep -E 'Model name|L1d|L2|L3'
  uptime
} | tee "$out/machine.txt"
gb=(--benchmark_repetitions=5 --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true)
# Names on the command line (limits blend blend-sse2 composite composite-win32
# composite-win32-sse2 scale scale-win32 halving warp warp-win32 files text
# threads)
# run only those programs.
want=" $* "
run() {
  local name=$1
  shift
  if [ "$want" != "  " ] && [[ "$want" != *" $name "* ]]; then return 0; fi
  echo "==> $name"
  "$@" 2>&1 | tee "$out/$name.txt" | grep -v '_\(mean\|stddev\|cv\)' | tail -n 60
  uptime | tee -a "$out/$name.txt"
}
run limits taskset -c "$core" "$bin/limits_bench"
run blend taskset -c "$core" "$bin/blend_bench" "${gb[@]}"
run blend-sse2 taskset -c "$core" "$bin/blend_bench" "${gb[@]}" --kernels=SSE2
# The 32-bit DLL's composites under wine, beside the x86-64 AVX2 run.
run composite taskset -c "$core" "$bin/composite_bench" "${gb[@]}"
if [ -x build/win32/composite_bench.exe ]; then
  run composite-win32 taskset -c "$core" cmake/wine-run.sh build/win32/wineprefix win32 \
    build/win32/composite_bench.exe "${gb[@]}"
  run composite-win32-sse2 taskset -c "$core" cmake/wine-run.sh build/win32/wineprefix win32 \
    build/win32/composite_bench.exe "${gb[@]}" --kernels=SSE2
fi
run scale taskset -c "$core" "$bin/scale_bench" "${gb[@]}"
# The 32-bit DLL's scale rows (its AVX2 rows and its SSE2 ones) under wine.
if [ -x build/win32/scale_bench.exe ]; then
  run scale-win32 taskset -c "$core" cmake/wine-run.sh build/win32/wineprefix win32 build/win32/scale_bench.exe "${gb[@]}"
fi
run halving taskset -c "$core" "$bin/halving_bench" "${gb[@]}"
run warp taskset -c "$core" "$bin/warp_bench" "${gb[@]}"
# The 32-bit DLL's warp kernels under wine, right after the x86-64 run.
if [ -x build/win32/warp_bench.exe ]; then
  run warp-win32 taskset -c "$core" cmake/wine-run.sh build/win32/wineprefix win32 build/win32/warp_bench.exe "${gb[@]}"
fi
# The codec rows vary most between repetitions: nine of them.
run files taskset -c "$core" "$bin/file_bench" --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
run text taskset -c "$core" "$bin/text_bench" "${gb[@]}"
run threads "$bin/threads_bench"
echo "==> ratio tables"
[ -f "$out/scale.txt" ] && python3 bench/tables.py scale "$out/scale.txt" | tee "$out/scale-table.md"
[ -f "$out/halving.txt" ] && python3 bench/tables.py halving "$out/halving.txt" | tee "$out/halving-table.md"
[ -f "$out/text.txt" ] && python3 bench/tables.py text "$out/text.txt" | tee "$out/text-table.md"
win32=()
[ -f "$out/warp-win32.txt" ] && win32=("$out/warp-win32.txt")
[ -f "$out/warp.txt" ] && python3 bench/tables.py warp "$out/warp.txt" "${win32[@]}" | tee "$out/warp-table.md"
[ -f "$out/blend-sse2.txt" ] && [ -f "$out/blend.txt" ] &&
  python3 bench/tables.py levels "$out/blend-sse2.txt" "$out/blend.txt" | tee "$out/blend-levels-table.md"
[ -f "$out/composite-win32.txt" ] &&
  python3 bench/tables.py cross "$out/composite-win32.txt" "$out/composite.txt" | tee "$out/composite-win32-table.md"
[ -f "$out/composite-win32-sse2.txt" ] &&
  python3 bench/tables.py cross "$out/composite-win32-sse2.txt" "$out/composite.txt" |
  tee "$out/composite-win32-sse2-table.md"
[ -f "$out/scale-win32.txt" ] && [ -f "$out/scale.txt" ] &&
  python3 bench/tables.py scale-win32 "$out/scale-win32.txt" "$out/scale.txt" | tee "$out/scale-win32-table.md"
exit 0
