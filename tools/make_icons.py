#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Draws the demo's two icons and writes them as Windows .ico files.

app.ico    - the window icon: one 32 x 32 image in 256 colours.
hicolor/   - the same artwork as the program's icon in the desktop's icon theme: PNG at
             16, 22, 24, 32, 48, 64, 128 and 256 px.
sample.ico - the sample custom picture: 48, 32 and 16 px, each in 16 colours,
             256 colours and 32-bit colour with alpha (nine images).

Standard library only. Run from anywhere; writes into app/icons/.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "app", "icons")
APP_ID = "com.quorvel.PopupDemo"
THEME_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)

SUPERSAMPLE = 4
# From this size up an icon's edges span pixels enough that 2 x 2 samples smooth them as well,
# for a quarter of the work.
LARGE = 128


def lerp(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def rounded_rect(x, y, x0, y0, x1, y1, r):
    if not (x0 <= x <= x1 and y0 <= y <= y1):
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def inside_polygon(x, y, pts):
    inside = False
    j = len(pts) - 1
    for i in range(len(pts)):
        xi, yi = pts[i]
        xj, yj = pts[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def app_shade(u, v):
    """The window icon: a desktop window with a popup note rising in its corner."""
    # shadowed window body
    if rounded_rect(u, v, 0.06, 0.10, 0.86, 0.84, 0.06):
        if v < 0.26:
            return lerp((40, 90, 190), (20, 50, 130), (v - 0.10) / 0.16) + (255,)
        return (235, 240, 248, 255)
    # popup note, on top of the window's corner
    return None


def app_top(u, v):
    if rounded_rect(u, v, 0.44, 0.50, 0.96, 0.92, 0.05):
        if v < 0.60:
            return (200, 120, 10, 255)
        if 0.66 < v < 0.70 and 0.50 < u < 0.88 or 0.76 < v < 0.80 and 0.50 < u < 0.78:
            return (120, 80, 20, 255)
        return lerp((255, 230, 120), (250, 200, 60), (v - 0.6) / 0.32) + (255,)
    return None


def sample_shade(u, v):
    """The sample picture: a five-pointed star on a round teal badge."""
    d = math.hypot(u - 0.5, v - 0.5)
    pts = []
    for k in range(10):
        a = -math.pi / 2 + k * math.pi / 5
        r = 0.34 if k % 2 == 0 else 0.15
        pts.append((0.5 + r * math.cos(a), 0.52 + r * math.sin(a)))
    if inside_polygon(u, v, pts):
        return lerp((255, 236, 110), (245, 170, 20), v) + (255,)
    if d <= 0.47:
        rim = d > 0.42
        base = lerp((40, 190, 180), (10, 110, 120), v)
        return (lerp(base, (0, 70, 80), 0.6) if rim else base) + (255,)
    return None


def render(size, *layers):
    """RGBA rows, top row first, antialiased by supersampling."""
    rows = []
    n = SUPERSAMPLE if size < LARGE else 2
    for y in range(size):
        row = []
        for x in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(n):
                for sx in range(n):
                    u = (x + (sx + 0.5) / n) / size
                    v = (y + (sy + 0.5) / n) / size
                    colour = None
                    for layer in layers:
                        c = layer(u, v)
                        if c is not None:
                            colour = c
                    if colour:
                        acc[0] += colour[0] * colour[3]
                        acc[1] += colour[1] * colour[3]
                        acc[2] += colour[2] * colour[3]
                        acc[3] += colour[3]
            a = acc[3] / (n * n)
            if acc[3]:
                row.append((round(acc[0] / acc[3]), round(acc[1] / acc[3]),
                            round(acc[2] / acc[3]), round(a)))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


VGA16 = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
         (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
         (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]


def palette256():
    levels = [0, 51, 102, 153, 204, 255]
    pal = [(r, g, b) for r in levels for g in levels for b in levels]  # 216
    pal += [(round(i * 255 / 39),) * 3 for i in range(40)]  # 40 greys
    return pal


def nearest(pal, c):
    return min(range(len(pal)),
               key=lambda i: (pal[i][0] - c[0]) ** 2 + (pal[i][1] - c[1]) ** 2 + (pal[i][2] - c[2]) ** 2)


def row_bytes(bits, width):
    return ((bits * width + 31) // 32) * 4


def dib(rows, bits):
    """A BITMAPINFOHEADER image as stored in an .ico: XOR bitmap then AND mask, bottom-up."""
    size = len(rows)
    pal = VGA16 if bits == 4 else palette256() if bits == 8 else []
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0, 0, 0, 0,
                         len(pal), 0)
    body = b"".join(struct.pack("BBBB", b, g, r, 0) for (r, g, b) in pal)
    cache = {}
    for row in reversed(rows):
        line = bytearray()
        if bits == 32:
            for (r, g, b, a) in row:
                line += struct.pack("BBBB", b, g, r, a)
        else:
            idx = []
            for (r, g, b, a) in row:
                key = (r, g, b)
                if key not in cache:
                    cache[key] = nearest(pal, key)
                idx.append(cache[key] if a >= 128 else 0)
            if bits == 8:
                line += bytes(idx)
            else:
                for i in range(0, len(idx), 2):
                    hi = idx[i]
                    lo = idx[i + 1] if i + 1 < len(idx) else 0
                    line.append((hi << 4) | lo)
        line += b"\0" * (row_bytes(bits, size) - len(line))
        body += bytes(line)
    for row in reversed(rows):
        bitsrow = 0
        line = bytearray(row_bytes(1, size))
        for x, (_, _, _, a) in enumerate(row):
            if a < 128:
                line[x // 8] |= 0x80 >> (x % 8)
        body += bytes(line)
        del bitsrow
    return header + body, len(pal)


def write_ico(path, images):
    """images: list of (rows, bits)."""
    entries = []
    blobs = []
    offset = 6 + 16 * len(images)
    for rows, bits in images:
        blob, colours = dib(rows, bits)
        size = len(rows)
        entries.append(struct.pack("<BBBBHHII", size % 256, size % 256,
                                   colours if colours < 256 else 0, 0, 1, bits, len(blob), offset))
        blobs.append(blob)
        offset += len(blob)
    with open(path, "wb") as f:
        f.write(struct.pack("<HHH", 0, 1, len(images)))
        f.write(b"".join(entries))
        f.write(b"".join(blobs))


def write_png(path, rows):
    """rows: RGBA rows, top row first; 8-bit RGBA, no filtering."""
    size = len(rows)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    raw = b"".join(b"\0" + bytes(v for pixel in row for v in pixel) for row in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def main():
    os.makedirs(OUT, exist_ok=True)
    write_ico(os.path.join(OUT, "app.ico"), [(render(32, app_shade, app_top), 8)])
    for size in THEME_SIZES:
        folder = os.path.join(OUT, "hicolor", "%dx%d" % (size, size), "apps")
        os.makedirs(folder, exist_ok=True)
        write_png(os.path.join(folder, APP_ID + ".png"), render(size, app_shade, app_top))
    sample = []
    for size in (48, 32, 16):
        rows = render(size, sample_shade)
        for bits in (4, 8, 32):
            sample.append((rows, bits))
    write_ico(os.path.join(OUT, "sample.ico"), sample)


if __name__ == "__main__":
    main()
