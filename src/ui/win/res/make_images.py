#!/usr/bin/env python3
"""Makes the Win32 windows' pictures from the Qt windows' PNG files.

  ../../images/online.png   -> online.bmp    17 x 17, 32-bit with alpha
  ../../images/offline.png  -> offline.bmp   17 x 17, 32-bit with alpha
  ../../images/kestrava.png -> kestrava.ico  32 x 32 and 16 x 16, 32-bit

The BMPs keep the PNGs' alpha in their fourth byte; the windows blend them
onto the dialog colour when they load them. Standard library only. Run it
again after draw_images.py has changed a picture, and commit the results.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
IMAGES = os.path.join(HERE, "..", "..", "images")


def read_png(path):
    """Returns (width, height, rows of (r, g, b, a)) of an 8-bit RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(path + ": not a PNG file")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour != 6 or interlace != 0:
        raise ValueError(path + ": only 8-bit RGBA, not interlaced")
    raw = zlib.decompress(idat)
    stride = width * 4
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = prev[i]
            c = prev[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 0xFF
        rows.append([tuple(line[x * 4:x * 4 + 4]) for x in range(width)])
        prev = line
    return width, height, rows


def dib(width, height, rows, mask=False):
    """A BITMAPINFOHEADER and its bottom-up 32-bit BGRA pixels (and, for an
    icon, the 1-bit AND mask, with the header's height doubled)."""
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    extra = b""
    if mask:
        row_bytes = ((width + 31) // 32) * 4
        for row in reversed(rows):
            bits = bytearray(row_bytes)
            for x, (_, _, _, a) in enumerate(row):
                if a == 0:
                    bits[x // 8] |= 0x80 >> (x % 8)
            extra += bytes(bits)
    header = struct.pack("<IiiHHIIiiII", 40, width, height * (2 if mask else 1), 1, 32, 0,
                         len(pixels) + len(extra), 2835, 2835, 0, 0)
    return header + pixels + extra


def write_bmp(path, width, height, rows):
    body = dib(width, height, rows)
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", 14 + len(body), 0, 0, 14 + 40) + body)


def halve(rows):
    """Each 2 x 2 block averaged, colours weighted by their alpha."""
    out = []
    for y in range(0, len(rows), 2):
        line = []
        for x in range(0, len(rows[0]), 2):
            block = [rows[y][x], rows[y][x + 1], rows[y + 1][x], rows[y + 1][x + 1]]
            alpha = sum(p[3] for p in block)
            if alpha == 0:
                line.append((0, 0, 0, 0))
                continue
            line.append(tuple((sum(p[i] * p[3] for p in block) + alpha // 2) // alpha for i in range(3))
                        + ((alpha + 2) // 4,))
        out.append(line)
    return out


def write_ico(path, images):
    entries, bodies = b"", b""
    offset = 6 + 16 * len(images)
    for width, height, rows in images:
        body = dib(width, height, rows, mask=True)
        entries += struct.pack("<BBBBHHII", width, height, 0, 0, 1, 32, len(body), offset)
        bodies += body
        offset += len(body)
    with open(path, "wb") as f:
        f.write(struct.pack("<HHH", 0, 1, len(images)) + entries + bodies)


def main():
    for name in ("online", "offline"):
        write_bmp(os.path.join(HERE, name + ".bmp"), *read_png(os.path.join(IMAGES, name + ".png")))
    w, h, rows = read_png(os.path.join(IMAGES, "kestrava.png"))
    write_ico(os.path.join(HERE, "kestrava.ico"), [(w, h, rows), (w // 2, h // 2, halve(rows))])


if __name__ == "__main__":
    main()
