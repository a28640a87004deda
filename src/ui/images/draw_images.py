#!/usr/bin/env python3
"""Draws the settings window's pictures as PNG files in this folder.

online.png   17 x 17  green dot   (the bot is online; a click connects)
offline.png  17 x 17  grey-red dot (the bot is offline; a click connects)
kestrava.png 32 x 32  window icon: a white down arrow on a blue disc

Standard library only; each pixel is the average of 8 x 8 samples, so the
edges are smooth. Run it again after changing a colour and commit the PNGs.
"""
import math
import os
import struct
import zlib

SAMPLES = 8


def png(path, width, height, pixels):
    """pixels: rows of (r, g, b, a) tuples."""
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def render(width, height, shade):
    """shade(x, y) -> (r, g, b, a) in 0..1 floats or None for transparent."""
    rows = []
    for py in range(height):
        row = []
        for px in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = shade(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES)
                    if c is None:
                        continue
                    r, g, b, a = c
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = SAMPLES * SAMPLES
            alpha = acc[3] / n
            if alpha <= 0:
                row.append((0, 0, 0, 0))
                continue
            row.append(tuple(round(255 * min(1.0, v / acc[3])) for v in acc[:3]) +
                       (round(255 * alpha),))
        rows.append(row)
    return rows


def mix(c1, c2, t):
    return tuple(a + (b - a) * t for a, b in zip(c1, c2))


def dot(centre, edge, rim):
    """A disc lit from the upper left, with a darker rim."""
    cx = cy = 8.5
    radius = 7.6

    def shade(x, y):
        d = math.hypot(x - cx, y - cy)
        if d > radius:
            return None
        if d > radius - 1.1:
            return rim + (1.0,)
        light = math.hypot(x - (cx - 2.2), y - (cy - 2.4)) / (radius * 1.35)
        return mix(centre, edge, min(1.0, light)) + (1.0,)

    return render(17, 17, shade)


def inside(poly, x, y):
    hit = False
    j = len(poly) - 1
    for i in range(len(poly)):
        xi, yi = poly[i]
        xj, yj = poly[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            hit = not hit
        j = i
    return hit


def icon():
    arrow = [(13, 6), (19, 6), (19, 15), (24, 15), (16, 24), (8, 15), (13, 15)]

    def shade(x, y):
        d = math.hypot(x - 16, y - 16)
        if d > 15.5:
            return None
        if inside(arrow, x, y):
            return (1.0, 1.0, 1.0, 1.0)
        if d > 14.3:
            return (0.08, 0.22, 0.45, 1.0)
        return mix((0.30, 0.58, 0.92), (0.12, 0.33, 0.66), min(1.0, d / 15)) + (1.0,)

    return render(32, 32, shade)


here = os.path.dirname(os.path.abspath(__file__))
png(os.path.join(here, "online.png"), 17, 17,
    dot((0.55, 0.95, 0.45), (0.08, 0.62, 0.12), (0.03, 0.36, 0.06)))
png(os.path.join(here, "offline.png"), 17, 17,
    dot((0.85, 0.62, 0.62), (0.62, 0.30, 0.30), (0.38, 0.30, 0.30)))
png(os.path.join(here, "kestrava.png"), 32, 32, icon())
