"""BMP and icon files end to end: the real program on the bmpsuite files and on
hostile files, in a temporary folder. The written pictures are checked with
Pillow against the suite's reference pictures, trimmed to their non-white
box."""

import os
import shutil
import stat
import struct
import unittest

from PIL import Image

from e2e_support import CORPUS, TempDirTestCase, bounding_box, crop, pixels, run

SUITE = os.path.join(CORPUS, "bmpsuite")
WHITE = (255, 255, 255)

# Good files whose reference picture has another name.
REFERENCES = {
    "pal1wb.bmp": "pal1.png", "pal4rle.bmp": "pal4.png", "pal8-0.bmp": "pal8.png",
    "pal8rle.bmp": "pal8.png", "pal8topdown.bmp": "pal8.png", "pal8os2.bmp": "pal8.png",
    "pal8v4.bmp": "pal8.png", "pal8v5.bmp": "pal8.png",
    "pal8nonsquare.bmp": "pal8nonsquare-e.png", "rgb16bfdef.bmp": "rgb16.png",
    "rgb16-565pal.bmp": "rgb16-565.png", "rgb24pal.bmp": "rgb24.png",
    "rgb32.bmp": "rgb24.png", "rgb32bf.bmp": "rgb24.png", "rgb32bfdef.bmp": "rgb24.png",
}


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def suite_files(folder):
    path = os.path.join(SUITE, folder)
    return sorted(f for f in os.listdir(path) if f.endswith(".bmp")) if os.path.isdir(path) else []


def trimmed_reference(name):
    """The reference picture's pixels inside its non-white box: (w, h, data)."""
    reference = REFERENCES.get(name, name[:-4] + ".png")
    with Image.open(os.path.join(SUITE, "html", reference)) as im:
        rgb = im.convert("RGB")
        width, height = rgb.size
        data = list(rgb.getdata())
    left, top, right, bottom = box = bounding_box(width, height, data)
    return right - left + 1, bottom - top + 1, crop(width, data, box)


def bmp_bytes(width, height, bits=24, pixel_bytes=b"", compression=0, palette=b"",
              colours_used=0, file_size=None, pixel_offset=None):
    """A BMP file with a 40-byte header, built by hand."""
    offset = 54 + len(palette) if pixel_offset is None else pixel_offset
    size = offset + len(pixel_bytes) if file_size is None else file_size
    header = b"BM" + struct.pack("<IHHI", size, 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression,
                       len(pixel_bytes), 2835, 2835, colours_used, 0)
    return header + info + palette + pixel_bytes


def ico_bytes(entries):
    """An icon file from (payload, stated offset or None, stated size or None)."""
    directory = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    body = b""
    for payload, stated_offset, stated_size in entries:
        directory += struct.pack("<BBBBHHII", 0, 0, 0, 0, 1, 24,
                                 len(payload) if stated_size is None else stated_size,
                                 offset if stated_offset is None else stated_offset)
        offset += len(payload)
        body += payload
    return directory + body


def hostile_files():
    """Name and bytes of files every loader must refuse."""
    rgb24 = read_bytes(os.path.join(SUITE, "g", "rgb24.bmp"))
    two_colours = b"\0\0\0\0\xff\xff\xff\0"
    icon_payload = struct.pack("<IiiHHIIiiII", 40, 2, 4, 1, 24, 0, 0, 0, 0, 0, 0) + b"\0" * 24
    return [
        ("huge.bmp", bmp_bytes(100000, 100000).ljust(100, b"\0")),
        ("cut.bmp", rgb24[: len(rgb24) // 2]),
        ("cut_but_size_fixed.bmp",
         rgb24[:2] + struct.pack("<I", len(rgb24) // 2) + rgb24[6: len(rgb24) // 2]),
        ("offset_past_end.bmp", bmp_bytes(2, 2, pixel_bytes=b"\0" * 16, pixel_offset=1 << 30)),
        ("negative_width.bmp", bmp_bytes(-2, 2, pixel_bytes=b"\0" * 16)),
        ("height_int32_min.bmp", bmp_bytes(2, -(1 << 31), pixel_bytes=b"\0" * 16)),
        ("palette_overflow.bmp", bmp_bytes(4, 1, bits=8, pixel_bytes=b"\0" * 4,
                                          palette=two_colours, colours_used=0xFFFFFFFF)),
        ("rle_run_past_row.bmp", bmp_bytes(4, 2, bits=8, compression=1, palette=two_colours,
                                           colours_used=2, pixel_bytes=bytes([200, 1, 0, 1]))),
        ("rle_delta_past_top.bmp", bmp_bytes(4, 2, bits=8, compression=1, palette=two_colours,
                                             colours_used=2, pixel_bytes=bytes([0, 2, 0, 9, 0, 1]))),
        # 400 megapixels from two bytes of run-length data.
        ("rle_bomb.bmp", bmp_bytes(20000, 20000, bits=8, compression=1, palette=two_colours,
                                   colours_used=2, pixel_bytes=bytes([0, 1]))),
        ("embedded_png.bmp", bmp_bytes(2, 2, bits=0, compression=5, pixel_bytes=b"\x89PNG")),
        ("entry_past_end.ico", ico_bytes([(icon_payload, 1 << 30, None)])),
        ("entry_inside_directory.ico", ico_bytes([(icon_payload, 6, None)])),
        ("entry_too_long.ico", ico_bytes([(icon_payload, None, 1 << 20)])),
        ("cursor.ico", b"\0\0\2\0" + ico_bytes([(icon_payload, None, None)])[4:]),
    ]


def alpha_bmp(width, height, pixels_bgra):
    """A 32-bit BMP with an alpha mask (BI_ALPHABITFIELDS), bottom-up, from
    rows of (blue, green, red, alpha) pixels, top row first."""
    data = b"".join(bytes(c for p in row for c in p) for row in reversed(pixels_bgra))
    masks = struct.pack("<4I", 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 32, 6, len(data), 2835, 2835, 0, 0)
    offset = 14 + len(info) + len(masks)
    return struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset) + info + masks + data


def rgba_pixels(path):
    """The mode Pillow reads a picture in and its RGBA pixels: (mode, w, h, list)."""
    with Image.open(path) as im:
        rgba = im.convert("RGBA")
        return im.mode, rgba.size[0], rgba.size[1], list(rgba.getdata())


def bmp_bits(data):
    """Bits a pixel that a BMP file's header states."""
    header_size = struct.unpack_from("<I", data, 14)[0]
    return struct.unpack_from("<H", data, 24 if header_size == 12 else 28)[0]


class BmpAlphaTest(TempDirTestCase):

    def test_alpha_is_kept_as_bmp_and_flattened_over_white_as_jpeg(self):
        # Black under alpha 0 everywhere but an opaque red square and a blue
        # pixel at alpha 128 (over white: 127, 127, 255).
        rows = [[(0, 0, 0, 0)] * 8 for _ in range(6)]
        for y in (2, 3):
            for x in (3, 4):
                rows[y][x] = (0, 0, 255, 255)
        rows[3][4] = (0, 0, 254, 255)
        rows[2][5] = (255, 0, 0, 128)
        # Read by content: a BMP named .jpg is written as a JPEG.
        for name in ("alpha.bmp", "alpha.jpg"):
            with self.subTest(name=name):
                with open(self.path(name), "wb") as f:
                    f.write(alpha_bmp(8, 6, rows))
                result = run([name], cwd=self.dir)
                self.assertEqual(result.returncode, 0, result.stderr)
                if name.endswith(".bmp"):
                    # 32 bits with an alpha mask that Pillow reads; what alpha
                    # 0 hid is written as 0, 0, 0, 0.
                    self.assertEqual(bmp_bits(read_bytes(self.path("~" + name))), 32)
                    red, clear = (255, 0, 0, 255), (0, 0, 0, 0)
                    self.assertEqual(rgba_pixels(self.path("~" + name)),
                                     ("RGBA", 3, 2, [red, red, (0, 0, 255, 128),
                                                     red, (254, 0, 0, 255), clear]))
                else:
                    _, _, got = pixels(self.path("~" + name))
                    self.assertGreater(min(sum(p) for p in got), 150)


class BmpSuiteTest(TempDirTestCase):

    def trim(self, folder, name):
        shutil.copy(os.path.join(SUITE, folder, name), self.path(name))
        return run([self.path(name)])

    def test_every_good_file_is_trimmed_to_its_reference(self):
        names = suite_files("g")
        self.assertGreaterEqual(len(names), 20, SUITE)
        for name in names:
            with self.subTest(name=name):
                result = self.trim("g", name)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(pixels(self.path("~" + name)), trimmed_reference(name))
                # Palette pictures keep their depth; the rest are opaque RGB.
                bits = bmp_bits(read_bytes(os.path.join(SUITE, "g", name)))
                self.assertEqual(bmp_bits(read_bytes(self.path("~" + name))),
                                 bits if bits <= 8 else 24)

    def test_questionable_files_are_trimmed_or_refused(self):
        for name in suite_files("q"):
            with self.subTest(name=name):
                result = self.trim("q", name)
                if result.returncode == 0:
                    width, height, _ = pixels(self.path("~" + name))
                    self.assertGreater(width * height, 0)
                else:
                    self.assert_failed(result, "can't load image!")
                    self.assertFalse(os.path.exists(self.path("~" + name)))

    def test_bad_files_are_refused_and_leave_nothing(self):
        names = suite_files("b")
        self.assertGreaterEqual(len(names), 10)
        for name in names:
            with self.subTest(name=name):
                self.assert_failed(self.trim("b", name), "can't load image!")
                self.assertFalse(os.path.exists(self.path("~" + name)))


def palette_bmp(bits, dark):
    """An 8 x 4 BMP of `bits` a pixel with a palette of two colours, `dark`
    and white: white but for a dark 3 x 2 block at (2, 1)."""
    rows = b""
    for y in reversed(range(4)):
        indices = [0 if 2 <= x <= 4 and 1 <= y <= 2 else 1 for x in range(8)]
        packed = 0
        for index in indices:
            packed = (packed << bits) | index
        row = packed.to_bytes(8 * bits // 8, "big")
        rows += row.ljust((len(row) + 3) & ~3, b"\0")
    palette = bytes(dark[::-1]) + b"\0" + b"\xff\xff\xff\0"
    return bmp_bytes(8, 4, bits, rows, palette=palette, colours_used=2)


class BmpToPngColourModelTest(TempDirTestCase):
    """A palette BMP written as PNG: a palette PNG at the BMP's depth, with
    the same colours."""

    SAID = "The pixels are written as they were stored, when the format can hold them."

    def test_a_palette_stays_a_palette_at_its_depth(self):
        cases = [(1, (0, 0, 0)), (4, (0, 0, 0)), (8, (90, 90, 90)), (4, (200, 0, 0)),
                 (8, (200, 0, 0))]
        for bits, dark in cases:
            with self.subTest(bits=bits, dark=dark):
                # A BMP named .png is written as PNG.
                with open(self.path("p.png"), "wb") as f:
                    f.write(palette_bmp(bits, dark))
                result = run([self.path("p.png")])
                self.assertEqual(result.returncode, 0, result.stderr)
                with open(self.path("~p.png"), "rb") as f:
                    head = f.read(26)
                self.assertEqual((head[24], head[25]), (bits, 3))  # depth, palette
                with Image.open(self.path("~p.png")) as written:
                    self.assertEqual(written.size, (3, 2))
                    self.assertEqual(set(written.convert("RGB").getdata()), {dark})
                os.remove(self.path("~p.png"))

    def test_help_manual_and_readme_say_the_same(self):
        source = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
        texts = {"--help": run(["--help"]).stdout.decode()}
        with open(os.path.join(source, "README.md"), encoding="utf-8") as f:
            texts["README"] = f.read()
        with open(os.path.join(source, "docs", "whitetrim.1.in"), encoding="utf-8") as f:
            texts["manual"] = f.read().replace("\\-", "-")
        for name, text in texts.items():
            with self.subTest(name):
                self.assertIn(self.SAID, " ".join(text.split()))


class HandMadeFileTest(TempDirTestCase):

    def test_hostile_files_are_refused_at_once_and_leave_nothing(self):
        for name, data in hostile_files():
            with self.subTest(name=name):
                with open(self.path(name), "wb") as f:
                    f.write(data)
                before = self.listing()
                self.assert_failed(run([self.path(name)], timeout=10), "can't load image!")
                self.assertEqual(self.listing(), before)

    def test_an_icon_is_read_through_its_mask_and_written_with_its_alpha(self):
        # Not a "BM" file, so the icon reader takes it; the name asks for BMP
        # output. A set mask bit is a transparent pixel, written 0, 0, 0, 0
        # whatever it hid: the masked top-left (white) and bottom-right
        # (blue).
        width, height = 3, 2
        colour_rows = bytes([0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0,          # bottom
                             255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0])  # top
        mask_rows = bytes([0b00100000, 0, 0, 0, 0b10000000, 0, 0, 0])
        payload = struct.pack("<IiiHHIIiiII", 40, width, 2 * height, 1, 24, 0, 0, 0, 0, 0, 0)
        with open(self.path("icon.bmp"), "wb") as f:
            f.write(ico_bytes([(payload + colour_rows + mask_rows, None, None)]))
        result = run([self.path("icon.bmp")])
        self.assertEqual(result.returncode, 0, result.stderr)
        clear = (0, 0, 0, 0)
        self.assertEqual(rgba_pixels(self.path("~icon.bmp")),
                         ("RGBA", 3, 2, [clear, WHITE + (255,), (0, 0, 255, 255),
                                         (255, 0, 0, 255), (0, 255, 0, 255), clear]))

    def test_a_read_only_input_is_read_and_left_as_it_was(self):
        name = "rgb24.bmp"
        shutil.copy(os.path.join(SUITE, "g", name), self.path(name))
        before = read_bytes(self.path(name))
        os.chmod(self.path(name), stat.S_IRUSR)
        result = run([self.path(name)])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(read_bytes(self.path(name)), before)
        self.assertEqual(pixels(self.path("~" + name)), trimmed_reference(name))


if __name__ == "__main__":
    unittest.main()
