"""Icon files end to end: read through their mask or alpha, trimmed like any
picture, written as a one-image icon holding a PNG, which Pillow reads back."""

import io
import os
import struct
import unittest

from PIL import Image

from e2e_support import TempDirTestCase, crop, run

WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
WIDTH, HEIGHT = 20, 16
# The inclusive box of what shows; its left and right edges are single
# pixels of alpha 1 and 254.
BOX = (3, 2, 15, 12)


def picture(hidden):
    """RGBA pixels: a transparent margin hiding `hidden`, and inside the box
    colours, a transparent hole hiding red, and edges of alpha 1 (left) and
    254 (right) black pixels."""
    left, top, right, bottom = BOX
    data = []
    for y in range(HEIGHT):
        for x in range(WIDTH):
            if (x, y) == (left, 5):
                data.append(BLACK + (1,))
            elif (x, y) == (right, 7):
                data.append(BLACK + (254,))
            elif (x, y) == (8, 6):
                data.append((255, 0, 0, 0))
            elif left < x < right and top <= y <= bottom:
                data.append((x * 12, y * 15, 100, 255))
            else:
                data.append(hidden + (0,))
    return data


def bitmap_icon(data, bits, alpha_in_pixels, with_mask=True):
    """An icon with one bitmap entry of the pixels: bottom-up colour rows at
    24 or 32 bits (the alpha in the fourth byte, or 0 there), and the AND
    mask set where alpha is 0, or no mask at all: the entry's stated height
    still twice the picture's, its data ending after the colour rows, as
    Pillow (10.1 on, bitmap_format="bmp") and other tools write 32 bits."""
    colour_stride = (WIDTH * bits // 8 + 3) & ~3
    mask_stride = ((WIDTH + 31) // 32) * 4
    colour, mask = b"", b""
    for y in reversed(range(HEIGHT)):
        row = data[y * WIDTH:(y + 1) * WIDTH]
        colour += b"".join(bytes([b, g, r] + ([a if alpha_in_pixels else 0] if bits == 32 else []))
                           for r, g, b, a in row).ljust(colour_stride, b"\0")
        bits_row = 0
        for x, p in enumerate(row):
            if p[3] == 0:
                bits_row |= 1 << (mask_stride * 8 - 1 - x)
        mask += bits_row.to_bytes(mask_stride, "big")
    if not with_mask:
        mask = b""
    dib = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT * 2, 1, bits, 0, len(colour) + len(mask), 0, 0, 0, 0)
    payload = dib + colour + mask
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", WIDTH, HEIGHT, 0, 0, 1, bits,
                                                      len(payload), 22) + payload


def png_icon(data, size=(WIDTH, HEIGHT)):
    """An icon with one PNG entry of the pixels."""
    image = Image.new("RGBA", size)
    image.putdata(data)
    png = io.BytesIO()
    image.save(png, "PNG")
    payload = png.getvalue()
    side = [0 if s >= 256 else s for s in size]
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", side[0], side[1], 0, 0, 1, 32,
                                                      len(payload), 22) + payload


def kinds(hidden):
    """(name, icon bytes, the pixels as the icon holds them)."""
    data = picture(hidden)
    # A mask has no partial transparency: what is not masked is opaque.
    masked = [p[:3] + (255,) if p[3] else p for p in data]
    return [
        ("AND mask only", bitmap_icon(masked, 24, False), masked),
        ("32-bit alpha", bitmap_icon(data, 32, True), data),
        ("32-bit alpha, no mask", bitmap_icon(data, 32, True, with_mask=False), data),
        ("32-bit, every fourth byte 0: the mask", bitmap_icon(masked, 32, False), masked),
        ("PNG", png_icon(data), data),
    ]


def shown(data):
    """Pixels as an output holds them: alpha 0 hides nothing."""
    return [(0, 0, 0, 0) if p[3] == 0 else p for p in data]


class IcoTest(TempDirTestCase):
    def check_trimmed(self, hidden):
        for name, icon, data in kinds(hidden):
            with self.subTest(name):
                source = self.path("icon.ico")
                with open(source, "wb") as f:
                    f.write(icon)
                result = run([source])
                self.assertEqual(result.returncode, 0, result.stderr)
                output = self.path("~icon.ico")
                with open(output, "rb") as f:
                    written = f.read()
                # One image, held as a PNG.
                self.assertEqual(written[:6], b"\0\0\1\0\1\0")
                self.assertEqual(written[22:30], b"\x89PNG\r\n\x1a\n")
                width, height = BOX[2] - BOX[0] + 1, BOX[3] - BOX[1] + 1
                self.assertEqual(written[6:8], bytes([width, height]))
                with Image.open(output) as im:
                    self.assertEqual(im.format, "ICO")
                    self.assertEqual(im.info["sizes"], {(width, height)})
                    self.assertEqual(im.size, (width, height))
                    self.assertEqual(shown(list(im.convert("RGBA").getdata())),
                                     shown(crop(WIDTH, data, BOX)))
                os.remove(output)

    def test_each_kind_is_trimmed_to_what_it_shows(self):
        # A margin hiding white is margin by its colour too.
        self.check_trimmed(WHITE)

    def test_a_transparent_margin_is_margin_whatever_it_hides(self):
        self.check_trimmed(BLACK)

    def test_an_icon_over_256_pixels_is_not_written(self):
        size = (300, 260)
        data = [(x % 256, y % 256, 7, 255) for y in range(size[1]) for x in range(size[0])]
        source = self.path("big.ico")
        with open(source, "wb") as f:
            f.write(png_icon(data, size))
        result = run([source])
        self.assert_failed(result, "can't save image!")
        self.assertIn("300 × 260 is larger than an icon's 256 × 256".encode(), result.stderr)
        self.assertEqual(self.listing(), ["big.ico"])


if __name__ == "__main__":
    unittest.main()
