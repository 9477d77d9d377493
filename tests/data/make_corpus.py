#!/usr/bin/env python3
"""Makes the files in corpus/ with independent tools: Pillow (Debian's
python3-pil), ImageMagick (/usr/bin/convert, by absolute path) and libtiff's
tiffcp and tiffset. Each file F that must load also gets F.rgba, an
independent decoder's pixels as 8-bit RGBA rows, top row first: Pillow's for
the TIFF files (it takes the high byte of 16-bit samples and makes associated
alpha straight by truncating division, where ImageMagick 6 rounds colour and
alpha of 16-bit samples apart), ImageMagick's for the rest. Where both tools
read a file, the script checks that they agree (TIFF: 8-bit files only).
Files named bad-* are damaged and must fail. The files are committed; run
this again only to change them."""
import os
import struct
import subprocess
import tempfile

from PIL import Image

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
os.makedirs(here, exist_ok=True)
CONVERT = "/usr/bin/convert"


def path(name):
    return os.path.join(here, name)


def run(*args):
    subprocess.run(list(args), check=True)


def im_rgba(name):
    """ImageMagick's decoding of the first image of `name`."""
    return subprocess.run([CONVERT, path(name) + "[0]", "-depth", "8", "RGBA:-"], check=True,
                          capture_output=True).stdout


def pil_rgba(name):
    with Image.open(path(name)) as im:
        im.seek(0)
        return im.convert("RGBA").tobytes()


def reference(name, tiff=False, check=True):
    ours = pil_rgba(name) if tiff else im_rgba(name)
    if check:
        other = im_rgba(name) if tiff else pil_rgba(name)
        if other != ours:
            raise SystemExit(f"{name}: Pillow and ImageMagick disagree")
    with open(path(name) + ".rgba", "wb") as f:
        f.write(ours)


# A 37 x 21 picture (odd sizes: partial tiles and strips, padded 24-bit rows)
# whose alpha runs through every value, low ones included, under varied colour.
W, H = 37, 21


def picture():
    im = Image.new("RGBA", (W, H))
    for y in range(H):
        for x in range(W):
            i = y * W + x
            im.putpixel((x, y), ((x * 7 + y * 11) % 256, (255 - x * 5) % 256, (y * 12 + x) % 256, (i * 53) % 256))
    return im


# --- palette, grey and RGB PNGs with transparency (Pillow) ---------------

def palette_png(bits, full):
    colours = 1 << bits
    im = Image.new("P", (W, H))
    im.putpalette(sum(([(i * 97) % 256, (i * 31 + 40) % 256, (255 - i * 13) % 256] for i in range(colours)), []))
    im.putdata([(x + y * 3) % colours for y in range(H) for x in range(W)])
    # Partial: only the first entries have alpha (the rest are opaque); full: every entry.
    alphas = [(i * 67 + 5) % 256 for i in range(colours)]
    alphas[0] = 0
    if not full:
        alphas = alphas[:max(1, colours // 2)]
    name = f"palette{bits}_{'full' if full else 'partial'}_trns.png"
    im.save(path(name), bits=bits, transparency=bytes(alphas))
    reference(name)


for bits in (1, 2, 4, 8):
    for full in (False, True):
        palette_png(bits, full)

grey = picture().convert("LA")
grey.save(path("grey_alpha8.png"))
reference("grey_alpha8.png")

rgb = picture().convert("RGB")
rgb.putpixel((0, 0), (10, 20, 30))
rgb.putpixel((5, 3), (10, 20, 30))
rgb.save(path("rgb_trns.png"), transparency=(10, 20, 30))
reference("rgb_trns.png")

lum = picture().convert("L")
lum.save(path("grey_trns.png"), transparency=lum.getpixel((2, 2)))
reference("grey_trns.png")

# --- GIF: a transparent index, and two frames (the first one loads) -----

gif = picture().convert("RGB").quantize(16)
gif.putpixel((0, 0), 15)
gif.putpixel((3, 2), 15)
gif.save(path("transparent.gif"), transparency=15)
reference("transparent.gif")
second = Image.new("P", (W, H), 3)
second.putpalette(gif.getpalette())
gif.save(path("animated.gif"), save_all=True, append_images=[second], transparency=15, duration=100, loop=0,
         disposal=2)
reference("animated.gif")

# --- 16-bit BMPs with and without an alpha mask (ImageMagick) -----------

picture().save(path("source.png"))
for subtype in ("ARGB1555", "ARGB4444", "RGB565"):
    name = subtype.lower() + ".bmp"
    opaque = ["-alpha", "off"] if subtype == "RGB565" else []
    run(CONVERT, path("source.png"), *opaque, "-define", f"bmp:subtype={subtype}", path(name))
    # ImageMagick gives an n-bit channel x as x << (8 - n); the reference
    # widens x to x * 255 / (2^n - 1), rounded, as the component does (and
    # Pillow reads no 16-bit alpha masks).
    widths = {"ARGB1555": (5, 5, 5, 1), "ARGB4444": (4, 4, 4, 4), "RGB565": (5, 6, 5, 8)}[subtype]
    pixels = bytearray(im_rgba(name))
    for i, v in enumerate(pixels):
        n = widths[i % 4]
        x = v >> (8 - n)
        pixels[i] = (x * 255 + ((1 << n) - 1) // 2) // ((1 << n) - 1)
    with open(path(name) + ".rgba", "wb") as f:
        f.write(pixels)
os.remove(path("source.png"))

# --- TIFF layouts: strips / planes / tiles x 8 / 16 bits x alpha kind ---

with tempfile.TemporaryDirectory() as tmp:
    source = os.path.join(tmp, "source.png")
    picture().save(source)
    for depth in (8, 16):
        for kind in ("unassociated", "associated"):
            plain = os.path.join(tmp, "plain.tif")
            run(CONVERT, source, "-depth", str(depth), "-define", f"tiff:alpha={kind}", "-compress", "none", plain)
            tag = f"{depth}_{kind[:5]}"
            # tiffcp splits planes of 8-bit samples only; ImageMagick writes them.
            run(CONVERT, source, "-depth", str(depth), "-define", f"tiff:alpha={kind}", "-interlace", "Plane",
                "-define", "tiff:rows-per-strip=4", "-compress", "lzw", path(f"rgba{tag}_planar.tif"))
            for layout, options in (("strips", ["-r", "4"]), ("tiled", ["-t", "-w", "16", "-l", "16"])):
                run("tiffcp", "-c", "lzw", *options, plain, path(f"rgba{tag}_{layout}.tif"))
            for layout in ("strips", "planar", "tiled"):
                reference(f"rgba{tag}_{layout}.tif", tiff=True, check=depth == 8)
    run(CONVERT, source, "-colorspace", "Gray", "-depth", "8", "-define", "tiff:alpha=unassociated", "-compress",
        "lzw", path("grey_alpha8.tif"))
    reference("grey_alpha8.tif", tiff=True)

    # Orientation tags 1 to 8 on a 7 x 5 RGB file and on a palette file:
    # every one loads as the stored grid.
    small = os.path.join(tmp, "small.tif")
    palette = os.path.join(tmp, "palette.tif")
    run(CONVERT, "-size", "7x5", "gradient:#ff8000-#0040c0", "-depth", "8", "-compress", "none", small)
    run(CONVERT, "-size", "7x5", "gradient:#ff8000-#0040c0", "-colors", "8", "-type", "Palette", "-compress", "none",
        palette)
    # Both tools apply some of the tags, so the reference is their decoding
    # of the same file without the tag: the stored grid.
    for prefix, stored in (("orientation", small), ("palette_orientation", palette)):
        with Image.open(stored) as im:
            grid = im.convert("RGBA").tobytes()
        for orientation in range(1, 9) if prefix == "orientation" else (6, 8):
            name = f"{prefix}{orientation}.tif"
            run("tiffcp", stored, path(name))
            run("tiffset", "-s", "274", str(orientation), path(name))
            with open(path(name) + ".rgba", "wb") as f:
                f.write(grid)

# --- damaged JPEGs: the scan data stops early, then an EOI marker -------


def scan_cut(data):
    """The JPEG `data` with the entropy-coded data of its first scan cut in
    half, followed by an EOI marker."""
    sos = data.index(b"\xff\xda")
    start = sos + 2 + struct.unpack(">H", data[sos + 2:sos + 4])[0]
    end = data.index(b"\xff\xd9", start)
    return data[:start + (end - start) // 2] + b"\xff\xd9"


with tempfile.TemporaryDirectory() as tmp:
    for name, options in (("bad-cut-scan-with-eoi.jpg", []),
                          ("bad-cut-scan-with-eoi-progressive.jpg", ["-interlace", "JPEG"])):
        whole = os.path.join(tmp, "whole.jpg")
        run(CONVERT, "-size", "64x64", "plasma:", "-seed", "3", *options, "-quality", "90", whole)
        with open(whole, "rb") as f:
            data = f.read()
        with open(path(name), "wb") as f:
            f.write(scan_cut(data))
    # A small baseline file whose frame header claims 23000 x 23000 pixels.
    whole = os.path.join(tmp, "whole.jpg")
    run(CONVERT, "-size", "64x64", "plasma:", "-seed", "3", "-quality", "90", whole)
    with open(whole, "rb") as f:
        data = bytearray(f.read())
    sof = data.index(b"\xff\xc0")
    data[sof + 5:sof + 9] = struct.pack(">HH", 23000, 23000)
    with open(path("bad-claims-23000-squared.jpg"), "wb") as f:
        f.write(data)
