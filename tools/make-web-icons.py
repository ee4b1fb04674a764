#!/usr/bin/env python3
"""Draws the web console's icons (PNG, GIF, ICO) into a folder:
make-web-icons.py <folder>. The files are committed; run it again after a change."""
import math
import struct
import sys
import zlib


def canvas(size):
    return [[(0, 0, 0, 0) for _ in range(size)] for _ in range(size)]


def blend(img, x, y, color, alpha):
    if not (0 <= x < len(img) and 0 <= y < len(img)) or alpha <= 0:
        return
    r, g, b, a = img[y][x]
    na = alpha + a * (1 - alpha) / 255 * 255 / 255
    src = (color[0], color[1], color[2])
    t = alpha
    img[y][x] = (int(src[0] * t + r * (1 - t)), int(src[1] * t + g * (1 - t)), int(src[2] * t + b * (1 - t)),
                 min(255, int(255 * t + a * (1 - t))))


def disc(img, cx, cy, radius, color):
    n = len(img)
    for y in range(n):
        for x in range(n):
            d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
            blend(img, x, y, color, max(0.0, min(1.0, radius - d + 0.5)))


def rect(img, x0, y0, x1, y1, color):
    for y in range(int(y0), int(math.ceil(y1))):
        for x in range(int(x0), int(math.ceil(x1))):
            blend(img, x, y, color, 1.0)


def line(img, x0, y0, x1, y1, width, color):
    n = len(img)
    for y in range(n):
        for x in range(n):
            px, py = x + 0.5, y + 0.5
            dx, dy = x1 - x0, y1 - y0
            t = max(0, min(1, ((px - x0) * dx + (py - y0) * dy) / (dx * dx + dy * dy)))
            d = math.hypot(px - (x0 + t * dx), py - (y0 + t * dy))
            blend(img, x, y, color, max(0.0, min(1.0, width / 2 - d + 0.5)))


def triangle(img, color):
    n = len(img)
    for y in range(n):
        for x in range(n):
            px, py = x + 0.5, y + 0.5
            half = (py - 1) * 0.55
            inside = 1 <= py <= n - 1 and abs(px - n / 2) <= half
            if inside:
                blend(img, x, y, color, 1.0)


def png(img):
    n = len(img)
    raw = b"".join(b"\0" + bytes(c for px in row for c in px) for row in img)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", n, n, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def gif(frames, size, palette, delay):
    """frames: lists of palette indexes (index 0 transparent); 8-bit codes, a clear code before each pixel run."""
    out = bytearray(b"GIF89a" + struct.pack("<HHBBB", size, size, 0xF7, 0, 0))
    pal = palette + [(0, 0, 0)] * (256 - len(palette))
    out += bytes(c for p in pal for c in p)
    out += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
    for pixels in frames:
        out += b"\x21\xF9\x04\x09" + struct.pack("<H", delay) + b"\x00\x00"
        out += b"\x2C" + struct.pack("<HHHHB", 0, 0, size, size, 0) + b"\x08"
        # LZW with 9-bit codes, a clear code every 254 literals so the code size never grows.
        codes = []
        for i, p in enumerate(pixels):
            if i % 254 == 0:
                codes.append(256)
            codes.append(p)
        codes.append(257)
        bits, nbits, data = 0, 0, bytearray()
        for c in codes:
            bits |= c << nbits
            nbits += 9
            while nbits >= 8:
                data.append(bits & 0xFF)
                bits >>= 8
                nbits -= 8
        if nbits:
            data.append(bits & 0xFF)
        for i in range(0, len(data), 255):
            block = data[i:i + 255]
            out += bytes([len(block)]) + block
        out += b"\x00"
    out += b"\x3B"
    return bytes(out)


def spinner(size, dots, radius, dot):
    palette = [(255, 255, 255)] + [(int(40 + 180 * (1 - k / 7)), int(110 + 110 * (1 - k / 7)), 200) for k in range(8)]
    frames = []
    for f in range(8):
        img = [[0] * size for _ in range(size)]
        for k in range(dots):
            ang = 2 * math.pi * k / dots - math.pi / 2
            cx = size / 2 + radius * math.cos(ang)
            cy = size / 2 + radius * math.sin(ang)
            shade = (f - k) % dots
            idx = 1 + min(7, shade)
            for y in range(size):
                for x in range(size):
                    if math.hypot(x + 0.5 - cx, y + 0.5 - cy) <= dot:
                        img[y][x] = idx
        frames.append([p for row in img for p in row])
    return gif(frames, size, palette, 10)


def main(folder):
    white = (255, 255, 255)
    icons = {}
    img = canvas(16); disc(img, 8, 8, 7, (150, 160, 170)); disc(img, 8, 8, 3, white); icons["idle_16px.png"] = img
    img = canvas(16); disc(img, 8, 8, 7, (46, 160, 67)); line(img, 4.5, 8.5, 7, 11, 2, white); line(img, 7, 11, 11.5, 5, 2, white)
    icons["ready_16px.png"] = img
    img = canvas(16); disc(img, 8, 8, 7, (207, 34, 46)); line(img, 5, 5, 11, 11, 2, white); line(img, 11, 5, 5, 11, 2, white)
    icons["error_16px.png"] = img
    img = canvas(16); triangle(img, (219, 151, 0)); rect(img, 7, 5, 9, 10, white); rect(img, 7, 11.5, 9, 13.5, white)
    icons["warning_16px.png"] = img
    img = canvas(16); rect(img, 2, 2, 14, 14, (60, 110, 180)); rect(img, 4, 2, 12, 7, white); rect(img, 5, 9, 11, 14, (220, 228, 240))
    icons["save_16px.png"] = img
    img = canvas(16); disc(img, 8, 8, 7, (60, 110, 180)); rect(img, 7, 7, 9, 12, white); rect(img, 7, 4, 9, 6, white)
    icons["details_16px.png"] = img
    img = canvas(16); rect(img, 4, 5, 12, 14, (120, 120, 130)); rect(img, 3, 3, 13, 4.5, (120, 120, 130)); rect(img, 6.5, 2, 9.5, 3, (120, 120, 130))
    for x in (6, 8, 10): rect(img, x - 0.5, 7, x + 0.5, 12.5, white)
    icons["delete_16px.png"] = img
    img = canvas(48); disc(img, 24, 24, 22, (46, 160, 67)); line(img, 13, 25, 21, 33, 5, white); line(img, 21, 33, 35, 16, 5, white)
    icons["job_completed.png"] = img
    img = canvas(32); disc(img, 16, 16, 15, (40, 90, 160)); line(img, 16, 16, 16, 7, 3, white); line(img, 16, 16, 23, 19, 3, white)
    icons["favicon.png"] = img
    for name, img in icons.items():
        data = png(img)
        if name == "favicon.png":
            ico = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 32, 32, 0, 0, 1, 32, len(data), 22) + data
            open(f"{folder}/favicon.ico", "wb").write(ico)
            continue
        open(f"{folder}/{name}", "wb").write(data)
    open(f"{folder}/task_active.gif", "wb").write(spinner(16, 8, 5.2, 1.6))
    open(f"{folder}/job_active.gif", "wb").write(spinner(48, 8, 16, 4.2))


if __name__ == "__main__":
    main(sys.argv[1])
