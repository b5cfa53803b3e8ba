#!/usr/bin/env python3
"""Draws the cursors, pattern bitmaps, bitmaps and icons of the resource
library as PNG files in this folder. The PNGs are the sources the resource
compiler reads; run this again after changing a drawing here."""
import struct
import zlib
from pathlib import Path

HERE = Path(__file__).resolve().parent
BLACK, WHITE, CLEAR = (0, 0, 0, 255), (255, 255, 255, 255), (0, 0, 0, 0)


def write_png(name, pixels):
    height, width = len(pixels), len(pixels[0])
    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in pixels)
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    (HERE / name).write_bytes(png)


def canvas(size, fill=CLEAR):
    return [[fill] * size for _ in range(size)]


def outline(pixels, inside):
    """Black pixels where inside(x, y) holds, a white edge around them."""
    size = len(pixels)
    for y in range(size):
        for x in range(size):
            if inside(x, y):
                pixels[y][x] = BLACK
            elif any(inside(x + dx, y + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1)):
                pixels[y][x] = WHITE
    return pixels


def arrow(x, y):
    return 0 <= y < 16 and 0 <= x <= y // 1.6


# Cursors: (number, hot spot, shape).
CURSORS = {
    3: ((8, 8), lambda x, y: (x - 8) ** 2 + (y - 8) ** 2 <= 49 and not (5 < x < 11 and 5 < y < 11 and x != 8 and y != 8)),
    4: ((0, 0), lambda x, y: arrow(x, y) or (12 <= x <= 22 and 18 <= y <= 26)),
    7: ((0, 0), lambda x, y: arrow(x, y) or ((x - 18) ** 2 + (y - 10) ** 2 <= 16 and y < 12) or (17 <= x <= 19 and 14 <= y <= 18) or (17 <= x <= 19 and 21 <= y <= 23)),
    8: ((8, 8), lambda x, y: 7 <= x <= 9 or 7 <= y <= 9 if 0 <= x < 17 and 0 <= y < 17 else False),
    9: ((8, 0), lambda x, y: 7 <= x <= 9 and 0 <= y <= 16 or (abs(x - 8) <= y <= 4)),
    10: ((8, 16), lambda x, y: 7 <= x <= 9 and 0 <= y <= 16 or (abs(x - 8) <= 16 - y <= 4)),
    11: ((0, 8), lambda x, y: 7 <= y <= 9 and 0 <= x <= 16 or (abs(y - 8) <= x <= 4)),
    12: ((16, 8), lambda x, y: 7 <= y <= 9 and 0 <= x <= 16 or (abs(y - 8) <= 16 - x <= 4)),
    13: ((0, 0), lambda x, y: arrow(x, y) or (14 <= x <= 24 and 18 <= y <= 26 and (x in (14, 24) or y in (18, 26)))),
    14: ((0, 0), lambda x, y: arrow(x, y) or (18 <= x <= 20 and 16 <= y <= 26) or (14 <= x <= 24 and 20 <= y <= 22)),
    15: ((8, 8), lambda x, y: abs(x - 8) + abs(y - 8) <= 8 and not abs(x - 8) + abs(y - 8) <= 5),
}

# Pattern bitmaps: 8 x 8, black on white; each a rule over (x, y).
PATTERNS = {
    31: lambda x, y: x % 4 == 0 and y % 4 == 0,
    32: lambda x, y: (x + y) % 4 == 0,
    33: lambda x, y: not (x % 2 == 0 and y % 2 == 0),
    34: lambda x, y: (x + y) % 2 == 0,
    35: lambda x, y: y % 4 == 0,
    36: lambda x, y: x % 4 == 0,
    37: lambda x, y: (x - y) % 8 == 0,
    38: lambda x, y: x % 8 == 0 or y % 8 == 0,
    39: lambda x, y: (x + 2 * y) % 8 == 0,
}


def main():
    for number, ((hx, hy), shape) in CURSORS.items():
        write_png(f"cursor{number}.png", outline(canvas(32), lambda x, y: 0 <= x < 32 and 0 <= y < 32 and shape(x, y)))
        print(f"cursor {number} images/cursor{number}.png {hx} {hy}")
    for number, rule in PATTERNS.items():
        write_png(f"pattern{number}.png", [[BLACK if rule(x, y) else WHITE for x in range(8)] for y in range(8)])
    # Bitmap 21: the product mark of the About window, a white Z on blue.
    blue = (32, 64, 160, 255)
    mark = [[blue] * 64 for _ in range(64)]
    for y in range(12, 52):
        for x in range(12, 52):
            if y < 18 or y >= 46 or abs((x - 12) - (51 - y)) <= 3:
                mark[y][x] = WHITE
    write_png("about21.png", mark)
    # Icons 2000 to 2016 and 3000 to 3016: a page with a coloured band, one
    # colour for each number, the 3000s with a folded corner.
    for base in (2000, 3000):
        for k in range(17):
            colour = ((k * 67) % 200 + 40, (k * 131) % 200 + 40, (k * 29) % 200 + 40, 255)
            icon = canvas(32)
            for y in range(2, 30):
                for x in range(5, 27):
                    edge = x in (5, 26) or y in (2, 29)
                    icon[y][x] = BLACK if edge else (colour if 8 <= y <= 13 else WHITE)
            if base == 3000:
                for y in range(2, 9):
                    for x in range(27 - (9 - y), 27):
                        icon[y][x] = CLEAR
            write_png(f"icon{base + k}.png", icon)


if __name__ == "__main__":
    main()
