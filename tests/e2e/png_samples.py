"""A small PNG reader of its own, independent of libpng and Pillow: the
samples exactly as stored, at the file's depth (16-bit included, which
Pillow reduces to 8 bits for colour), with the palette and tRNS.

   read_png(path) -> Png
"""
import struct
import zlib

CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
# Adam7: (first column, first row, column step, row step) of each pass.
PASSES = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
          (0, 1, 1, 2)]


class Png:
    def __init__(self, width, height, depth, colour_type, interlace, palette, trns, rows):
        self.width, self.height, self.depth = width, height, depth
        self.colour_type, self.interlace = colour_type, interlace
        self.palette = palette  # [(r, g, b)] or None
        self.trns = trns        # the tRNS chunk's bytes, or None
        self.rows = rows        # rows of pixels, each a tuple of its samples

    @property
    def channels(self):
        return CHANNELS[self.colour_type]

    def alpha(self, pixel):
        """The pixel's alpha at the file's depth."""
        top = (1 << self.depth) - 1
        if self.colour_type in (4, 6):
            return pixel[-1]
        if self.colour_type == 3:
            if self.trns is not None and pixel[0] < len(self.trns):
                return self.trns[pixel[0]]
            return 255
        if self.trns is not None:
            key = struct.unpack(">%dH" % self.channels, self.trns[:2 * self.channels])
            if tuple(pixel) == key:
                return 0
        return top


def _unfilter(data, rows, row_bytes, pixel_bytes):
    out, prior, at = [], bytearray(row_bytes), 0
    for _ in range(rows):
        kind, line = data[at], bytearray(data[at + 1:at + 1 + row_bytes])
        at += 1 + row_bytes
        for i in range(row_bytes):
            a = line[i - pixel_bytes] if i >= pixel_bytes else 0
            b = prior[i]
            c = prior[i - pixel_bytes] if i >= pixel_bytes else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
            elif kind != 0:
                raise ValueError("filter type %d" % kind)
        out.append(bytes(line))
        prior = line
    return out, at


def _samples(line, count, depth):
    if depth == 16:
        return list(struct.unpack(">%dH" % count, line[:2 * count]))
    if depth == 8:
        return list(line[:count])
    per = 8 // depth
    mask = (1 << depth) - 1
    return [(line[i // per] >> (8 - depth * (i % per + 1))) & mask for i in range(count)]


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    at, idat, palette, trns = 8, b"", None, None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"tRNS":
            trns = body
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    raw = zlib.decompress(idat)
    channels = CHANNELS[colour_type]
    bits = channels * depth
    pixel_bytes = max(1, bits // 8)
    rows = [[None] * width for _ in range(height)]
    passes = PASSES if interlace else [(0, 0, 1, 1)]
    at = 0
    for x0, y0, dx, dy in passes:
        columns = (width - x0 + dx - 1) // dx if width > x0 else 0
        lines = (height - y0 + dy - 1) // dy if height > y0 else 0
        if columns == 0 or lines == 0:
            continue
        decoded, used = _unfilter(raw[at:], lines, (columns * bits + 7) // 8, pixel_bytes)
        at += used
        for j, line in enumerate(decoded):
            samples = _samples(line, columns * channels, depth)
            for i in range(columns):
                rows[y0 + j * dy][x0 + i * dx] = tuple(samples[i * channels:(i + 1) * channels])
    return Png(width, height, depth, colour_type, interlace, palette, trns, rows)
