#!/usr/bin/env python3
"""Draws the example skin's images (deterministic; run from any folder):

  background.png  64 x 64 tile: dark slate with a faint grain and a fine diagonal weave
  lines.png       16 x 16 group-box frame: a rounded light outline, transparent elsewhere
  knob_med.png    64 frames of 48 x 48 stacked vertically: a knob whose pointer turns from
                  -135 to +135 degrees, with a lit arc up to the pointer
"""
import math
import os
import struct
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "default")


def write_png(path, width, height, rows, alpha):
    """rows: list of rows of (r, g, b[, a]) tuples."""
    raw = bytearray()
    for row in rows:
        raw.append(0)  # no filter
        for px in row:
            raw.extend(px[:4] if alpha else px[:3])
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    colour_type = 6 if alpha else 2
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def background():
    seed = 12345
    rows = []
    for y in range(64):
        row = []
        for x in range(64):
            seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
            grain = (seed >> 16) % 7 - 3
            weave = 4 if (x + y) % 8 == 0 or (x - y) % 8 == 0 else 0
            shade = 46 + grain + weave
            row.append((shade, shade + 4, shade + 12))
        rows.append(row)
    write_png(os.path.join(HERE, "background.png"), 64, 64, rows, False)


def lines():
    size, radius, centre = 16, 6.0, 7.5
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            # Distance to a rounded square outline inset by one pixel.
            dx = max(abs(x - centre) - (centre - 1 - radius), 0.0)
            dy = max(abs(y - centre) - (centre - 1 - radius), 0.0)
            d = abs(math.hypot(dx, dy) - radius)
            coverage = max(0.0, min(1.0, 1.25 - d))
            row.append((190, 200, 215, int(round(coverage * 255))))
        rows.append(row)
    write_png(os.path.join(HERE, "lines.png"), size, size, rows, True)


def knob():
    size, frames, sub = 48, 64, 3
    centre = (size - 1) / 2.0
    rows = []
    for f in range(frames):
        turn = math.radians(-135.0 + 270.0 * f / (frames - 1))
        for y in range(size):
            row = []
            for x in range(size):
                acc = [0.0, 0.0, 0.0, 0.0]
                for sy in range(sub):
                    for sx in range(sub):
                        px = x + (sx + 0.5) / sub - 0.5 - centre
                        py = y + (sy + 0.5) / sub - 0.5 - centre
                        r = math.hypot(px, py)
                        a = math.atan2(px, -py)  # 0 at the top, clockwise positive
                        colour = None
                        if 19.0 <= r <= 22.5 and -math.radians(135) <= a <= math.radians(135):
                            colour = (230, 150, 60) if a <= turn else (70, 76, 90)
                        elif r <= 16.0:
                            shade = 120 - int(40 * (py + px) / 32.0)
                            colour = (shade - 20, shade - 14, shade)
                            # The pointer: a bar from the middle towards the rim.
                            along = px * math.sin(turn) - py * math.cos(turn)
                            across = px * math.cos(turn) + py * math.sin(turn)
                            if 4.0 <= along <= 14.5 and abs(across) <= 1.6:
                                colour = (245, 240, 230)
                        if colour is not None:
                            acc[0] += colour[0]; acc[1] += colour[1]; acc[2] += colour[2]; acc[3] += 1
                n = acc[3]
                if n == 0:
                    row.append((0, 0, 0, 0))
                else:
                    row.append((int(acc[0] / n), int(acc[1] / n), int(acc[2] / n),
                                int(round(255 * n / (sub * sub)))))
            rows.append(row)
    write_png(os.path.join(HERE, "knob_med.png"), size, size * frames, rows, True)


if __name__ == "__main__":
    os.makedirs(HERE, exist_ok=True)
    background()
    lines()
    knob()
