#!/usr/bin/env python3
"""Thumbnails of a folder of large JPEGs, ours beside the usual tools.

Makes FILES photos of WIDTHxHEIGHT (from examples/photo.png, through our own
tool), then times, as whole processes, in turns and in the same run:

  imageutil scale IN/*.jpg --out-dir OUT 256x256 --jobs J
  vipsthumbnail -s 256          (J processes, VIPS_CONCURRENCY=1)
  mogrify -thumbnail 256x256    (J processes, MAGICK_THREAD_LIMIT=1)
  gm mogrify -thumbnail 256x256 (J processes, OMP_NUM_THREADS=1)

at J = 1 and J = the number of CPUs. A peer with J processes gets the files in
J equal shares, so every tool works on J files at a time. Prints each
command's median wall time, its throughput in files per second and the ratio
to vipsthumbnail's throughput at the same J (above 1: faster than it).

  python3 bench/thumbnails/thumbnail_bench.py --tool build/linux/imageutil
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def shares(files, n):
    return [files[i::n] for i in range(n) if files[i::n]]


def run_parallel(commands, env, cwd=None):
    procs = [subprocess.Popen(c, env=env, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
             for c in commands]
    for p in procs:
        _, err = p.communicate()
        if p.returncode != 0:
            sys.exit(f"failed: {' '.join(p.args[:3])} ...: {err.decode(errors='replace')[:400]}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tool", default="build/linux/imageutil")
    ap.add_argument("--files", type=int, default=50)
    ap.add_argument("--size", default="6000x4000")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--jobs", type=int, nargs="*", default=[1, os.cpu_count() or 1])
    args = ap.parse_args()

    work = tempfile.mkdtemp(prefix="iu-thumbs-")
    try:
        src = os.path.join(work, "in")
        os.makedirs(src)
        big = os.path.join(src, "photo00.jpg")
        subprocess.run([args.tool, "scale", "examples/photo.png", os.path.join(work, "big.png"), args.size + "!"],
                       check=True)
        subprocess.run([args.tool, "convert", os.path.join(work, "big.png"), big, "--quality", "90"], check=True)
        files = [big]
        for i in range(1, args.files):
            files.append(os.path.join(src, f"photo{i:02d}.jpg"))
            shutil.copyfile(big, files[-1])
        out = os.path.join(work, "out")

        def ours(j):
            return lambda env: run_parallel(
                [[args.tool, "scale", *files, "--out-dir", out, "256x256", "--jobs", str(j), "--quiet"]], env)

        def peer(make, j, cwd=None):
            return lambda env: run_parallel([make(share) for share in shares(files, j)], env, cwd)

        tools = {
            "imageutil": (ours, {}),
            "vipsthumbnail": (lambda j: peer(lambda s: ["vipsthumbnail", "-s", "256", "-o", out + "/%s.jpg", *s], j),
                              {"VIPS_CONCURRENCY": "1"}),
            "mogrify": (lambda j: peer(lambda s: ["mogrify", "-path", out, "-thumbnail", "256x256", *s], j),
                        {"MAGICK_THREAD_LIMIT": "1", "OMP_NUM_THREADS": "1"}),
            # gm puts the input's path below the output folder: give it names in its own folder.
            "gm mogrify": (lambda j: peer(lambda s: ["gm", "mogrify", "-output-directory", out, "-thumbnail",
                                                     "256x256", *[os.path.basename(f) for f in s]], j, src),
                           {"OMP_NUM_THREADS": "1"}),
        }
        available = {n: t for n, t in tools.items() if shutil.which(n.split()[0]) or n == "imageutil"}
        times = {}
        for _ in range(args.runs + 1):  # the first round warms the caches and is not counted
            for j in args.jobs:
                for name, (make, extra) in available.items():
                    shutil.rmtree(out, ignore_errors=True)
                    os.makedirs(out)
                    env = dict(os.environ, **extra)
                    t0 = time.perf_counter()
                    make(j)(env)
                    times.setdefault((name, j), []).append(time.perf_counter() - t0)
        lscpu = subprocess.run(["lscpu"], capture_output=True, text=True).stdout.splitlines()
        print("machine:", "; ".join(l.split(":", 1)[1].strip() for l in lscpu if l.startswith(("Model name",))),
              "|", "; ".join(" ".join(l.split()) for l in lscpu if "cache" in l))
        print(f"{args.files} JPEGs of {args.size} to 256 px, median of {args.runs} runs")
        print(f"{'tool':16s} {'jobs':>4s} {'seconds':>8s} {'files/s':>8s} {'x vipsthumbnail':>16s}")
        for j in args.jobs:
            base = statistics.median(times[("vipsthumbnail", j)][1:]) if ("vipsthumbnail", j) in times else None
            for name in available:
                t = statistics.median(times[(name, j)][1:])
                ratio = f"{base / t:16.2f}" if base else f"{'-':>16s}"
                print(f"{name:16s} {j:4d} {t:8.2f} {args.files / t:8.1f} {ratio}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
