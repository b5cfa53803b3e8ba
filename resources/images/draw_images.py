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


# The check-mark strips, bitmaps 3000 (3-D look, 5 x 5 cells) and 26567
# (classic look, 5 x 3 cells), are drawn in entries of the standard 16-colour
# table that start-up replaces by system colours: 0 the window text, 7 the
# shadow, 8 the face, 15 the highlight, 11 the window and 10 the window frame.
TEXT, SHADOW, FACE, HIGHLIGHT, WINDOW, FRAME = ((0, 0, 0, 255), (192, 192, 192, 255), (128, 128, 128, 255),
                                                 (255, 255, 255, 255), (255, 255, 0, 255), (0, 255, 0, 255))
CELL_WIDTH, CELL_HEIGHT, MARK = 14, 13, 13


def tick(x, y):
    """The check mark of a 13-pixel box: a short stroke down, a long one up."""
    for i, top in enumerate((5, 6, 7, 6, 5, 4, 3)):
        if x == 3 + i and top <= y <= top + 2:
            return True
    return False


def dot(x, y):
    return 4 <= x <= 7 and 4 <= y <= 7 and not ((x in (4, 7)) and (y in (4, 7)))


def three_d_box(checked, interior, mark):
    cell = [[FACE] * MARK for _ in range(MARK)]
    for y in range(MARK):
        for x in range(MARK):
            if x == 0 or y == 0:
                cell[y][x] = SHADOW if x < 12 and y < 12 else HIGHLIGHT
            elif x == 12 or y == 12:
                cell[y][x] = HIGHLIGHT
            elif x == 1 or y == 1:
                cell[y][x] = TEXT if x < 11 and y < 11 else FACE
            elif x == 11 or y == 11:
                cell[y][x] = FACE
            else:
                cell[y][x] = mark if checked and tick(x, y) else interior
    return cell


def three_d_radio(checked, interior, mark):
    cell = [[FACE] * MARK for _ in range(MARK)]
    for y in range(MARK):
        for x in range(MARK):
            d = ((x - 5.5) ** 2 + (y - 5.5) ** 2) ** 0.5
            upper = x + y < 11
            if 5.0 <= d < 6.2:
                cell[y][x] = SHADOW if upper else HIGHLIGHT
            elif 4.0 <= d < 5.0:
                cell[y][x] = TEXT if upper else FACE
            elif d < 4.0:
                cell[y][x] = mark if checked and dot(x - 1, y - 1) else interior
    return cell


def classic_box(checked, pressed, mark):
    cell = [[FACE] * MARK for _ in range(MARK)]
    for y in range(MARK):
        for x in range(MARK):
            edge = min(x, y, 12 - x, 12 - y)
            if edge == 0 or (pressed and edge == 1):
                cell[y][x] = FRAME
            else:
                cell[y][x] = mark if checked and tick(x, y) else WINDOW
    return cell


def classic_radio(checked, pressed, mark):
    cell = [[FACE] * MARK for _ in range(MARK)]
    for y in range(MARK):
        for x in range(MARK):
            d = ((x - 6) ** 2 + (y - 6) ** 2) ** 0.5
            if (5.0 if pressed else 5.5) <= d < 6.5:
                cell[y][x] = FRAME
            elif d < 6.5 and d < 5.5:
                cell[y][x] = mark if checked and d < 2.6 else WINDOW
    return cell


def check_strip(rows, cells):
    """rows x 5 cells; cells(row, column) gives a MARK x MARK cell or None."""
    strip = [[FACE] * (5 * CELL_WIDTH) for _ in range(rows * CELL_HEIGHT)]
    for row in range(rows):
        for column in range(5):
            cell = cells(row, column)
            if cell is None:
                continue
            for y in range(MARK):
                for x in range(MARK):
                    strip[row * CELL_HEIGHT + y][column * CELL_WIDTH + x] = cell[y][x]
    return strip


def three_d_cell(row, column):
    # Columns: unchecked, checked, pressed or dimmed, pressed checked, dimmed checked.
    kind = row % 3
    if kind == 2:
        return None
    checked = column in (1, 3, 4)
    interior = WINDOW if column in (0, 1) else FACE
    mark = SHADOW if column == 4 else TEXT
    return (three_d_box if kind == 0 else three_d_radio)(checked, interior, mark)


def classic_cell(row, column):
    # Columns: unchecked, checked, -, pressed, pressed checked.
    if row == 2 or column == 2:
        return None
    checked = column in (1, 4)
    pressed = column >= 3
    return (classic_box if row == 0 else classic_radio)(checked, pressed, TEXT)


def drop_arrow(number, width):
    """Icons 340 and 380: the arrow of a drop button, black on clear."""
    icon = canvas(32)
    for row in range(width // 2 + 1):
        for x in range(row, width - row):
            icon[4 + row][2 + x] = BLACK
    write_png(f"icon{number}.png", icon)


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
    write_png("checks3000.png", check_strip(5, three_d_cell))
    write_png("checks26567.png", check_strip(3, classic_cell))
    drop_arrow(340, 7)
    drop_arrow(380, 9)


if __name__ == "__main__":
    main()
