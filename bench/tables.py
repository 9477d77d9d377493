#!/usr/bin/env python3
"""Ratio tables for the README from the console output of scale_bench and
warp_bench (Google Benchmark, or the small runner of the Windows builds), run
with --benchmark_repetitions and aggregates: every figure is a ratio of two
medians measured in the same run.

  python3 bench/tables.py scale build/linux/bench-tables/scale.txt
  python3 bench/tables.py warp build/linux/bench-tables/warp.txt [win32-warp.txt]
  python3 bench/tables.py text build/linux/bench-tables/text.txt
  python3 bench/tables.py halving build/linux/bench-tables/halving.txt
  python3 bench/tables.py cross win32-composite.txt composite.txt
  python3 bench/tables.py scale-win32 win32-scale.txt scale.txt
  python3 bench/tables.py levels blend-sse2.txt blend.txt
"""
import re
import sys

UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
ESCAPE = re.compile(r"\x1b\[[0-9;]*m")
LINE = re.compile(r"^(.+?)_median\s+([\d.]+) (ns|us|ms|s)\b")


def medians(path):
    out = {}
    with open(path, errors="replace") as f:
        for line in f:
            m = LINE.match(ESCAPE.sub("", line))
            if m:
                out[m.group(1)] = float(m.group(2)) * UNITS[m.group(3)]
    return out


def ratio(m, a, b):
    if a in m and b in m and m[b] > 0:
        return f"{m[a] / m[b]:.2f}"
    return "–"


SCALE_CASES = [
    (4, "3840×2160 → 1920×1080"),
    (0, "1920×1080 → 1280×720"),
    (3, "480×27 → 320×18"),
    (5, "1920×1080 → 3840×2160"),
    (1, "640×360 → 1920×1080"),
    (2, "320×18 → 960×54"),
]


def scale(path):
    m = medians(path)
    print("| Scale | point ÷ libyuv None | bilinear copy ÷ libyuv Bilinear | random alpha ÷ opaque "
          "| keyed ÷ plain | bilinear SSE2 ÷ AVX2 |")
    print("|---|---|---|---|---|---|")
    for arg, label in SCALE_CASES:
        def n(name):
            return f"BM_{name}/{arg}"
        print(f"| {label} | {ratio(m, n('PointScaleCopyRect32'), n('LibyuvARGBScale_None'))} "
              f"| {ratio(m, n('BilinearScaleCopyRect32'), n('LibyuvARGBScale_Bilinear'))} "
              f"| {ratio(m, n('BilinearScaleCopyRect32_RandomAlpha'), n('BilinearScaleCopyRect32'))} "
              f"| {ratio(m, n('BilinearKeyedScaleCopyRect32'), n('BilinearScaleCopyRect32'))} "
              f"| {ratio(m, n('BilinearScaleCopyRect32_SSE2'), n('BilinearScaleCopyRect32'))} |")


def warp(path, win32_path=None):
    m = medians(path)
    w = medians(win32_path) if win32_path else {}
    sizes = sorted({int(k.rsplit("/", 1)[1]) for k in m if k.startswith("BM_WarpNearest/")})
    head = "| Source width | nearest ÷ pixman | bilinear ÷ pixman | keyed ÷ plain bilinear | SSE2 ÷ AVX2 nearest / bilinear"
    print(head + (" | 32-bit DLL ÷ AVX2 nearest / bilinear | 32-bit DLL at SSE2 ÷ AVX2 nearest / bilinear |"
                  if w else " |"))
    print("|---|---|---|---|---|" + ("---|---|" if w else ""))
    for s in sizes:
        def n(name):
            return f"BM_{name}/{s}"
        row = (f"| {s} | {ratio(m, n('WarpNearest'), n('PixmanNearest'))} "
               f"| {ratio(m, n('WarpBilinear'), n('PixmanBilinear'))} "
               f"| {ratio(m, n('WarpBilinearKeyed'), n('WarpBilinear'))} "
               f"| {ratio(m, n('WarpNearestSSE2'), n('WarpNearest'))} / "
               f"{ratio(m, n('WarpBilinearSSE2'), n('WarpBilinear'))}")
        if w:
            def cross(ours, theirs):
                a, b = w.get(n(ours)), m.get(n(theirs))
                return f"{a / b:.2f}" if a and b else "–"
            row += f" | {cross('WarpNearest', 'WarpNearest')} / {cross('WarpBilinear', 'WarpBilinear')}"
            row += f" | {cross('WarpNearestSSE2', 'WarpNearest')} / {cross('WarpBilinearSSE2', 'WarpBilinear')}"
        print(row + " |")


def text(path):
    # Characters per second as a multiple of FreeType's bare rate: the inverse
    # ratio of the times for the same 1000 characters.
    m = medians(path)
    print("| Text image of 1000 characters | × FreeType's load-and-render rate |")
    print("|---|---|")
    for label, name in (("plain", "BM_CreateTextImage/shadow:0"), ("with shadow", "BM_CreateTextImage/shadow:1"),
                        ("mixed scripts", "BM_CreateTextImageMixedScripts/shadow:0")):
        print(f"| {label} | {ratio(m, 'BM_FreeTypeMonoGlyphs', name)} |")


def cross(path_a, path_b):
    # Each benchmark both runs have, as the first run's median over the second's.
    a, b = medians(path_a), medians(path_b)
    print("| Benchmark | ratio |")
    print("|---|---|")
    for name in a:
        if name in b and b[name] > 0 and not name.startswith("BM_Memcpy"):
            print(f"| {name} | {a[name] / b[name]:.2f} |")


def scale_win32(path_win32, path_linux):
    # The 32-bit DLL's scale rows under wine, at its best level and capped to
    # SSE2 (the rows named ..._SSE2), over the x86-64 run's best level.
    w, m = medians(path_win32), medians(path_linux)
    names = ("PointScaleCopyRect32", "BilinearScaleCopyRect32", "BilinearScaleCompositeRect32",
             "BilinearKeyedScaleCopyRect32", "BilinearScaleCopyRect32_RandomAlpha")
    print("| Scale | " + " | ".join(f"{n}: 32-bit DLL / its SSE2 ÷ AVX2" for n in names) + " |")
    print("|---|" + "---|" * len(names))
    for arg, label in SCALE_CASES:
        cells = []
        for name in names:
            base = m.get(f"BM_{name}/{arg}")
            best, sse2 = w.get(f"BM_{name}/{arg}"), w.get(f"BM_{name}_SSE2/{arg}")
            cells.append(" / ".join(f"{t / base:.2f}" if t and base else "–" for t in (best, sse2)))
        print(f"| {label} | " + " | ".join(cells) + " |")


BLEND_ROWS = [
    ("BlendImageRaw random", "blend, random alpha"),
    ("BlendImageRaw shapes", "blend, shapes"),
    ("BlendImageKeyedRaw random", "keyed, random alpha"),
    ("BlendImageKeyedRaw shapes", "keyed, shapes"),
    ("BlendImageMaskedRaw random", "masked, random alpha"),
    ("BlendImageMaskedRaw shapes", "masked, shapes"),
    ("CompositeOverRaw random/translucent", "over, random on translucent"),
]


HALVING_ROWS = [
    ("copy, opaque ÷ libyuv Bilinear", "HalvingCopy_Opaque", "LibyuvARGBScale_Bilinear"),
    ("copy, opaque ÷ libyuv Box", "HalvingCopy_Opaque", "LibyuvARGBScale_Box"),
    ("random alpha ÷ opaque", "HalvingCopy_RandomAlpha", "HalvingCopy_Opaque"),
    ("sprite ÷ opaque", "HalvingCopy_Sprite", "HalvingCopy_Opaque"),
    ("keyed ÷ plain", "HalvingKeyed_Opaque", "HalvingCopy_Opaque"),
    ("keyed random alpha ÷ plain random alpha", "HalvingKeyed_RandomAlpha", "HalvingCopy_RandomAlpha"),
    ("composite ÷ copy, opaque", "HalvingComposite_Opaque", "HalvingCopy_Opaque"),
    ("composite random alpha ÷ composite opaque", "HalvingComposite_RandomAlpha", "HalvingComposite_Opaque"),
    ("copy at SSE2 ÷ AVX2, opaque", "HalvingCopy_Opaque_SSE2", "HalvingCopy_Opaque"),
    ("copy at SSE2 ÷ AVX2, random alpha", "HalvingCopy_RandomAlpha_SSE2", "HalvingCopy_RandomAlpha"),
]


def halving(path):
    # halving_bench: the exact 2:1 shrink at its three source sizes (args 0-2).
    m = medians(path)
    print("| Exact 2:1 shrink of a source of | 256 × 256 | 1024 × 1024 | 3840 × 2160 |")
    print("|---|---|---|---|")
    for label, a, b in HALVING_ROWS:
        cells = [ratio(m, f"BM_{a}/{k}", f"BM_{b}/{k}") for k in range(3)]
        print(f"| {label} | " + " | ".join(cells) + " |")


def levels(path_sse2, path_avx2):
    # blend_bench capped to SSE2 over the same program at AVX2, per size.
    a, b = medians(path_sse2), medians(path_avx2)
    sizes = ("256x256", "1024x1024", "3840x2160")
    print("| SSE2 ÷ AVX2 | " + " | ".join(s.replace("x", " × ") for s in sizes) + " |")
    print("|---|---|---|---|")
    for key, label in BLEND_ROWS:
        cells = [ratio_of(a, b, f"{key}/{s}/real_time") for s in sizes]
        print(f"| {label} | " + " | ".join(cells) + " |")


def ratio_of(a, b, name):
    return f"{a[name] / b[name]:.2f}" if name in a and name in b and b[name] > 0 else "–"


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "levels":
        levels(sys.argv[2], sys.argv[3])
        sys.exit(0)
    if len(sys.argv) == 4 and sys.argv[1] == "scale-win32":
        scale_win32(sys.argv[2], sys.argv[3])
        sys.exit(0)
    if len(sys.argv) == 4 and sys.argv[1] == "cross":
        cross(sys.argv[2], sys.argv[3])
        sys.exit(0)
    if len(sys.argv) < 3 or sys.argv[1] not in ("scale", "halving", "warp", "text"):
        sys.exit(__doc__)
    if sys.argv[1] == "scale":
        scale(sys.argv[2])
    elif sys.argv[1] == "halving":
        halving(sys.argv[2])
    elif sys.argv[1] == "text":
        text(sys.argv[2])
    else:
        warp(sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else None)
