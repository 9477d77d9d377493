#!/usr/bin/env python3
"""Makes the metadata, orientation and frame files in files/ and the blocks
they embed in metadata/.

Pictures come from ImageMagick (Debian's /usr/bin/convert, by absolute path);
the EXIF body and the ICC profile are written here byte by byte, so the test
knows every byte it expects back. The files are committed; run this again
only to change them.
"""
import os
import struct
import subprocess
import zlib

C = "/usr/bin/convert"
os.chdir(os.path.join(os.path.dirname(os.path.abspath(__file__)), "files"))


def icc_profile():
    """A small well-formed display profile: header and two tags, 'desc' and a
    'cprt' text long and varied enough that its zlib stream passes libpng's
    shortest-chunk check."""
    desc = b"desc" + b"\0" * 4 + struct.pack(">I", 5) + b"Test\0" + b"\0" * 12 + b"\0" * 67
    words = " ".join(f"{(i * 2654435761) % 99991:05d}" for i in range(40)).encode()
    cprt = b"text" + b"\0" * 4 + words + b"\0"
    cprt += b"\0" * (-len(cprt) % 4)
    table_size = 4 + 12 * 2
    first = 128 + table_size
    tags = struct.pack(">I", 2) + b"desc" + struct.pack(">II", first, len(desc))
    tags += b"cprt" + struct.pack(">II", first + len(desc), len(cprt))
    body = tags + desc + cprt
    size = 128 + len(body)
    header = struct.pack(">I", size) + b"none" + bytes([2, 0x10, 0, 0]) + b"mntrRGB XYZ "
    header += struct.pack(">6H", 2026, 12, 25, 0, 0, 0) + b"acsp" + b"\0" * 4 + struct.pack(">I", 0)
    header += b"\0" * 8 + b"\0" * 8 + struct.pack(">I", 0)
    header += struct.pack(">3i", 0xF6D6, 0x10000, 0xD32D) + b"\0" * 4
    header += b"\0" * (128 - len(header))
    return header + body


def exif_body(orientation):
    """Little-endian TIFF structure: IFD0 with Orientation and Make ("Tst")."""
    entries = [(0x010F, 2, 4, b"Tst\0"), (0x0112, 3, 1, struct.pack("<HH", orientation, 0))]
    ifd = struct.pack("<H", len(entries))
    for tag, kind, count, value in entries:
        ifd += struct.pack("<HHI", tag, kind, count) + value
    return b"II*\0" + struct.pack("<I", 8) + ifd + struct.pack("<I", 0)


def jpeg_with(path, exif, icc):
    data = open(path, "rb").read()
    assert data[:2] == b"\xff\xd8"
    at = 2
    if data[2:4] == b"\xff\xe0":
        at = 4 + struct.unpack(">H", data[4:6])[0]
    app1 = b"Exif\0\0" + exif
    app2 = b"ICC_PROFILE\0" + bytes([1, 1]) + icc
    segs = b"\xff\xe1" + struct.pack(">H", len(app1) + 2) + app1
    segs += b"\xff\xe2" + struct.pack(">H", len(app2) + 2) + app2
    open(path, "wb").write(data[:at] + segs + data[at:])


def png_chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def png_with(path, exif, icc):
    data = open(path, "rb").read()
    at = 8 + 25  # signature, IHDR
    chunks = png_chunk(b"iCCP", b"test\0\0" + zlib.compress(icc)) + png_chunk(b"eXIf", exif)
    open(path, "wb").write(data[:at] + chunks + data[at:])


# The blocks themselves, for the test to compare with (beside files/, whose
# every file is a picture: an EXIF body is a TIFF structure).
open("../metadata/profile.icc", "wb").write(icc_profile())
open("../metadata/exif6.bin", "wb").write(exif_body(6))

# Four flat quadrants, 16 x 8: red, green above blue, white.
quads = ["-size", "16x8", "xc:red", "-fill", "lime", "-draw", "rectangle 8,0 15,3", "-fill", "blue",
         "-draw", "rectangle 0,4 7,7", "-fill", "white", "-draw", "rectangle 8,4 15,7"]
subprocess.run([C] + quads + ["-quality", "95", "-sampling-factor", "1x1", "-strip", "quadrants6.jpg"], check=True)
jpeg_with("quadrants6.jpg", exif_body(6), icc_profile())
subprocess.run([C] + quads + ["-strip", "PNG24:quadrants6.png"], check=True)
png_with("quadrants6.png", exif_body(6), icc_profile())

# Three frames on an 8 x 6 screen: red (kept), a lime 4 x 3 at (2, 1)
# (cleared after showing), a blue 2 x 2 at (0, 0). The .rgba is
# ImageMagick's own composition of frame 2.
subprocess.run([C, "-dispose", "none", "-size", "8x6", "xc:red", "-dispose", "background", "(", "-size", "4x3",
                "xc:lime", "-repage", "8x6+2+1", ")", "-dispose", "none", "(", "-size", "2x2", "xc:blue", "-repage",
                "8x6+0+0", ")", "frames.gif"], check=True)
subprocess.run([C, "frames.gif", "-coalesce", "-delete", "0,1", "-depth", "8", "RGBA:frames.gif.2.rgba"], check=True)

# Two pages of different sizes.
subprocess.run([C, "-size", "7x5", "xc:red", "-size", "3x4", "xc:blue", "-compress", "none", "pages.tif"], check=True)
