#!/usr/bin/env python3
"""Prints each benchmark's median time as a multiple of the memcpy median
of the same source size (the benchmarks' argument).

Run the benchmark with repetitions, in one run so that the figures are
measured side by side:

  build/linux/warp_bench --benchmark_repetitions=15 --benchmark_format=json > warp.json
  python3 bench/warp/ratios.py warp.json
"""
import json
import sys


def main(path):
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    medians = {r["run_name"]: r["real_time"] for r in runs if r.get("aggregate_name") == "median"}
    for name, t in medians.items():
        size = name.rsplit("/", 1)[-1]
        unit = medians.get(f"BM_Memcpy/{size}")
        if unit is None:
            sys.exit(f"no BM_Memcpy/{size} median: run with --benchmark_repetitions")
        print(f"{name:32s} {t / unit:7.2f} x memcpy")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "/dev/stdin")
