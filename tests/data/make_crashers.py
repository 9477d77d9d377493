#!/usr/bin/env python3
"""Makes the hand-made must-fail files in crashers/: each is a small valid
file (made with ImageMagick's /usr/bin/convert) or a few hand-written bytes,
patched to claim an impossible size, cut short or given bad offsets. The
component must refuse every one of them. Files that the fuzz targets find are
added to the same folder under their own names."""
import os
import struct
import subprocess
import tempfile
import zlib

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "crashers")
os.makedirs(here, exist_ok=True)


def write(name, data):
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)


def convert(*args, out):
    """The bytes ImageMagick writes for `args`, to a file named `out`
    (its extension, or a FORMAT: prefix, picks the format)."""
    with tempfile.TemporaryDirectory() as d:
        prefix, _, name = out.rpartition(":")
        path = os.path.join(d, name)
        subprocess.run(["/usr/bin/convert", *args, (prefix + ":" if prefix else "") + path], check=True)
        with open(path, "rb") as f:
            return f.read()


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def png(width, height, depth=8, colour=6, rows=b"\0"):
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


# PNG: sizes beyond the limit, a row wider than libpng's buffers may be, cut
# image data, a damaged header checksum.
write("png-huge-dimensions.png", png(100000, 100000))
write("png-wide-16-bit-row.png", png(300000000, 1, 16, 6))
good = png(64, 64, 8, 2, b"".join(b"\0" + bytes(range(192)) for _ in range(64)))
write("png-cut-in-image-data.png", good[: len(good) - 40])
bad_crc = bytearray(good)
bad_crc[29] ^= 0xFF
write("png-bad-header-checksum.png", bytes(bad_crc))

# JPEG: frame sizes beyond the limit (patched into the SOF0 marker), scan cut short.
jpeg = convert("-size", "16x16", "gradient:red-blue", "-quality", "90", out="a.jpg")
sof = jpeg.index(b"\xff\xc0")
for name, (w, h) in {"jpeg-huge-dimensions.jpg": (65000, 65000), "jpeg-too-many-pixels.jpg": (30000, 30000)}.items():
    patched = bytearray(jpeg)
    patched[sof + 5 : sof + 9] = struct.pack(">HH", h, w)
    write(name, bytes(patched))
sos = jpeg.index(b"\xff\xda")
write("jpeg-cut-in-scan.jpg", jpeg[: sos + 20])

# GIF: a 65535 x 65535 image on a 10 x 10 screen; a file with no image at all.
screen = b"GIF89a" + struct.pack("<HHBBB", 10, 10, 0x80, 0, 0) + b"\0\0\0\xff\xff\xff"
image = b"," + struct.pack("<HHHHB", 0, 0, 65535, 65535, 0) + b"\x02\x02\x44\x01\x00"
write("gif-huge-image.gif", screen + image + b";")
write("gif-no-image.gif", screen + b";")

# TIFF: one strip that claims 70000 x 70000 pixels; a strip offset beyond the file.
def tiff(width, height, offset, count):
    entries = [(256, 4, 1, width), (257, 4, 1, height), (258, 3, 1, 8), (259, 3, 1, 1), (262, 3, 1, 1),
               (273, 4, 1, offset), (277, 3, 1, 1), (278, 4, 1, height), (279, 4, 1, count)]
    ifd = struct.pack("<H", len(entries)) + b"".join(struct.pack("<HHII", *e) for e in entries) + b"\0\0\0\0"
    return b"II*\0" + struct.pack("<I", 8) + ifd + b"\x80" * 16

write("tiff-huge-dimensions.tif", tiff(70000, 70000, 8 + 2 + 9 * 12 + 4, 16))
write("tiff-strip-beyond-file.tif", tiff(4, 4, 0x7FFFFF00, 16))

# WebP: cut inside the bitstream.
webp = convert("-size", "32x32", "gradient:red-blue", "-quality", "80", out="a.webp")
write("webp-cut-in-bitstream.webp", webp[: len(webp) // 2])

# BMP: pixel data cut short; RLE literal running past the data.
bmp = convert("-size", "9x9", "gradient:red-blue", out="BMP3:a.bmp")
write("bmp-cut-pixels.bmp", bmp[: len(bmp) - 30])
rle = bytearray(struct.pack("<2sIHHI", b"BM", 0, 0, 0, 14 + 40 + 8))
rle += struct.pack("<IiiHHIIiiII", 40, 4, 4, 1, 8, 1, 0, 0, 0, 2, 0) + b"\0\0\0\0\xff\xff\xff\0" + b"\0\xfe\1\1"
write("bmp-rle-literal-past-end.bmp", bytes(rle))

# Nothing at all, and something that is no image.
write("empty.bin", b"")
write("text.txt", b"not an image\n")
