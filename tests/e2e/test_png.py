"""PNG in and out: the real program on PngSuite and on damaged files, its
output compared with Pillow's reading of the input."""

import json
import os
import shutil
import struct
import subprocess
import unittest
import zlib

from PIL import Image

from e2e_support import CORPUS, TempDirTestCase, bounding_box, crop, pixels, run, save_rgb
from png_samples import read_png

SUITE = os.path.join(CORPUS, "pngsuite")
WHITE = (255, 255, 255)


def suite_files(corrupt):
    return sorted(name for name in os.listdir(SUITE)
                  if name.endswith(".png") and name.startswith("x") == corrupt)


def header(path):
    """Width, height, bit depth, colour type and interlace method of a PNG
    file, from its IHDR."""
    with open(path, "rb") as f:
        data = f.read(33)
    return struct.unpack(">IIBBxxB", data[16:29])


def trns(path):
    """The tRNS chunk's bytes, or None."""
    types, data = chunks(path)
    at = 8
    for kind in types:
        length = struct.unpack(">I", data[at:at + 4])[0]
        if kind == "tRNS":
            return data[at + 8:at + 8 + length]
        at += 12 + length
    return None


def expected_rgba(path):
    """The picture as whitetrim must see it, read by Pillow: 16-bit samples
    keep their high byte, grey goes to all three channels, palettes are
    looked up, tRNS gives alpha (a grey key matched at the file's own depth,
    which Pillow does not do below 8 bits), and a pixel of alpha 0 is
    0, 0, 0, 0 whatever it hid. (width, height, [(r, g, b, a)])."""
    width, height, depth, colour_type, _ = header(path)
    key = trns(path)
    with Image.open(path) as im:
        im.load()
        if colour_type == 0:
            top = (1 << depth) - 1
            grey_key = None if key is None else struct.unpack(">H", key[:2])[0]
            if depth == 16:
                # 16-bit grey comes as full 16-bit values.
                data = [((v >> 8),) * 3 + (0 if v == grey_key else 255,) for v in im.getdata()]
            else:
                shown_key = None if grey_key is None else (grey_key & top) * (255 // top)
                data = [(v, v, v, 0 if v == shown_key else 255) for v in im.getdata()]
        elif colour_type == 2 and key is not None:
            # Pillow keeps a 16-bit picture's high bytes only: the key is
            # compared there too.
            rgb_key = tuple(v >> 8 if depth == 16 else v for v in struct.unpack(">HHH", key[:6]))
            data = [p + (0 if p == rgb_key else 255,) for p in im.convert("RGB").getdata()]
        else:
            data = list(im.convert("RGBA").getdata())
    return width, height, [(0, 0, 0, 0) if p[3] == 0 else p for p in data]


def expected_rgb(path):
    """The colours of an opaque picture, as expected_rgba reads them."""
    width, height, data = expected_rgba(path)
    return width, height, [p[:3] for p in data]


def transparent(path):
    """True when the picture has an alpha channel or tRNS."""
    return header(path)[3] in (4, 6) or trns(path) is not None


def shown_over_white(data):
    """Each (r, g, b, a) as it shows over white, rounded as whitetrim's
    compositing rounds it."""
    return [tuple((c * p[3] + 255 * (255 - p[3]) + 127) // 255 for c in p[:3]) for p in data]


def find_crop(width, height, data, part_width, part_height, part):
    """Where part lies in the picture, as (left, top), or None."""
    for top in range(height - part_height + 1):
        for left in range(width - part_width + 1):
            if crop(width, data, (left, top, left + part_width - 1, top + part_height - 1)) == part:
                return left, top
    return None


def chunks(path):
    """The chunk types of a PNG file, in order."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, types = 8, []
    while at + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        types.append(kind.decode("ascii"))
        at += 12 + length
    return types, data


def png_bytes(width, height, rows, extra_idat_split=None):
    """A plain 8-bit RGB PNG of the rows (lists of (r, g, b)), made here."""
    raw = b"".join(b"\x00" + bytes(c for p in row for c in p) for row in rows)
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


class PngSuiteTest(TempDirTestCase):
    def test_every_opaque_file_is_trimmed_to_what_pillow_reads(self):
        for name in suite_files(corrupt=False):
            if transparent(os.path.join(SUITE, name)):
                continue
            with self.subTest(name):
                source = self.path(name)
                shutil.copyfile(os.path.join(SUITE, name), source)
                width, height, data = expected_rgb(source)
                box = bounding_box(width, height, data)
                result = run([source])
                output = self.path("~" + name)
                if box is None:
                    self.assert_failed(result, "kidding?!? that's a blank picture!")
                    self.assertFalse(os.path.exists(output))
                else:
                    self.assertEqual(result.returncode, 0, result.stderr)
                    got = expected_rgb(output)
                    self.assertEqual(got[:2], (box[2] - box[0] + 1, box[3] - box[1] + 1))
                    self.assertEqual(got[2], crop(width, data, box))
                os.remove(source)
                if os.path.exists(output):
                    os.remove(output)

    def test_transparent_files_are_trimmed_as_they_show_over_white(self):
        # Alpha 0 is margin whatever colour it hides; partly transparent
        # pixels count as they show over white.
        for name in suite_files(corrupt=False):
            if not transparent(os.path.join(SUITE, name)):
                continue
            with self.subTest(name):
                source = self.path(name)
                shutil.copyfile(os.path.join(SUITE, name), source)
                width, height, data = expected_rgba(source)
                box = bounding_box(width, height, shown_over_white(data))
                result = run([source])
                output = self.path("~" + name)
                if box is None:
                    self.assert_failed(result, "kidding?!? that's a blank picture!")
                else:
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(expected_rgba(output), (box[2] - box[0] + 1, box[3] - box[1] + 1,
                                                             crop(width, data, box)))
                for path in (source, output):
                    if os.path.exists(path):
                        os.remove(path)

    def test_every_colour_type_and_depth_is_kept_sample_for_sample(self):
        # Read by a reader of the test's own at the files' depths: the output
        # has the source's colour type and depth (16 bits included) and the
        # samples of the box, what alpha 0 hid zeroed; palette entries and
        # tRNS keys stay what they were.
        for name in suite_files(corrupt=False):
            with self.subTest(name):
                source = self.path(name)
                shutil.copyfile(os.path.join(SUITE, name), source)
                result = run(["--print=json", source])
                if b"blank picture" in result.stderr:
                    os.remove(source)
                    continue
                self.assertEqual(result.returncode, 0, result.stderr)
                box = json.loads(result.stdout)["box"]
                before, after = read_png(source), read_png(self.path("~" + name))
                self.assertEqual((after.depth, after.colour_type, after.interlace),
                                 (before.depth, before.colour_type, 0))
                self.assertEqual((after.width, after.height), (box["width"], box["height"]))
                if before.colour_type in (0, 2):
                    self.assertEqual(after.trns, before.trns)

                def shown(png, pixel):
                    alpha = png.alpha(pixel)
                    if png.colour_type == 3:
                        entry = png.palette[pixel[0]] if pixel[0] < len(png.palette) else (0, 0, 0)
                        return (0, 0, 0, 0) if alpha == 0 else entry + (alpha,)
                    return (0,) * len(pixel) if alpha == 0 else pixel

                for y in range(box["height"]):
                    row = before.rows[box["y"] + y][box["x"]:box["x"] + box["width"]]
                    self.assertEqual([shown(after, p) for p in after.rows[y]],
                                     [shown(before, p) for p in row], "row %d" % y)
                os.remove(source)
                os.remove(self.path("~" + name))

    def test_every_corrupt_file_cannot_be_loaded(self):
        for name in suite_files(corrupt=True):
            with self.subTest(name):
                source = self.path(name)
                shutil.copyfile(os.path.join(SUITE, name), source)
                self.assert_failed(run([source]), "can't load image!")
                self.assertEqual(self.listing(), [name])
                os.remove(source)


class PngFilesTest(TempDirTestCase):
    def picture(self):
        """A 60 x 40 picture: a white margin around a block of colours."""
        width, height = 60, 40
        rows = [[(x * 4, y * 6, (x * y) % 256) if 10 <= x < 50 and 5 <= y < 35 else WHITE
                 for x in range(width)] for y in range(height)]
        return width, height, rows

    def test_output_is_a_plain_rgb_png_of_the_trimmed_picture(self):
        width, height, rows = self.picture()
        source = self.path("scan.png")
        with open(source, "wb") as f:
            f.write(png_bytes(width, height, rows))
        old = self.path("~scan.png")
        with open(old, "wb") as f:
            f.write(b"an older result")
        result = run([source])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.listing(), ["scan.png", "~scan.png"])
        types, data = chunks(old)
        self.assertEqual(types[0], "IHDR")
        self.assertEqual(set(types[1:-1]), {"IDAT"})
        self.assertEqual(types[-1], "IEND")
        self.assertEqual(struct.unpack(">IIBBBBB", data[16:29]), (40, 30, 8, 2, 0, 0, 0))
        flat = [p for row in rows for p in row]
        self.assertEqual(pixels(old), (40, 30, crop(width, flat, (10, 5, 49, 34))))

    def test_a_large_output_passes_pngcheck_and_reads_back_the_same_everywhere(self):
        # Over 1 MiB of image data, so the zlib stream is compressed in
        # several chunks joined into one.
        width, height, box = 1500, 1100, (7, 3, 1490, 1096)
        im = Image.new("RGB", (width, height), WHITE)
        content = Image.merge("RGB", [Image.linear_gradient("L").resize((box[2] - box[0] + 1, box[3] - box[1] + 1)),
                                      Image.effect_noise((box[2] - box[0] + 1, box[3] - box[1] + 1), 40),
                                      Image.radial_gradient("L").resize((box[2] - box[0] + 1, box[3] - box[1] + 1))])
        im.paste(content, box[:2])
        source = self.path("large.png")
        im.save(source)
        result = run([source])
        self.assertEqual(result.returncode, 0, result.stderr)
        out = self.path("~large.png")
        self.assertIsNotNone(shutil.which("pngcheck"), "pngcheck is needed (scripts/install-deps.sh)")
        check = subprocess.run(["pngcheck", "-v", out], capture_output=True)
        self.assertEqual(check.returncode, 0, check.stdout)
        self.assertIn(b"No errors detected", check.stdout)
        with Image.open(out) as written:
            self.assertEqual(written.size, content.size)
            self.assertEqual(written.convert("RGB").tobytes(), content.tobytes())
        # libpng (our own decoder) reads the same pixels: the picture touches
        # its four edges, so trimming it again writes it unchanged.
        result = run([out])
        self.assertEqual(result.returncode, 0, result.stderr)
        with Image.open(self.path("~~large.png")) as again:
            self.assertEqual(again.convert("RGB").tobytes(), content.tobytes())

    def test_image_data_is_one_zlib_stream_of_the_unfiltered_rows_at_each_effort(self):
        # The stream is compressed in 1 MiB pieces joined into one, data under
        # 64 KiB also by zlib, noise by Huffman coding alone: each must
        # inflate, by Python's zlib, to exactly the filter byte 0 and the
        # samples of every row, ending where the image data ends.
        def noise(mode, size):
            return Image.effect_noise(size, 60).convert(mode)
        pictures = {
            "colour.png": Image.merge("RGB", [Image.linear_gradient("L").resize((900, 700)),
                                              noise("L", (900, 700)),
                                              Image.radial_gradient("L").resize((900, 700))]),
            "screenshot.png": Image.linear_gradient("L").resize((120, 50)).convert("RGB"),
            "noisy.png": noise("L", (1400, 1000)),
        }
        for name, im in pictures.items():
            framed = Image.new(im.mode, (im.width + 20, im.height + 20), 255 if im.mode == "L" else WHITE)
            framed.paste(im, (10, 10))
            framed.save(self.path(name))
            samples = len(im.mode)
            expected = b"".join(b"\0" + im.tobytes()[y * im.width * samples:(y + 1) * im.width * samples]
                                for y in range(im.height))
            sizes = {}
            for effort in ("normal", "max"):
                with self.subTest(picture=name, effort=effort):
                    result = run(["--effort=" + effort, name], cwd=self.dir)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    types, data = chunks(self.path("~" + name))
                    idat, at = b"", 8
                    for kind in types:
                        length = struct.unpack(">I", data[at:at + 4])[0]
                        if kind == "IDAT":
                            idat += data[at + 8:at + 8 + length]
                        at += 12 + length
                    stream = zlib.decompressobj()
                    self.assertEqual(stream.decompress(idat), expected)
                    self.assertTrue(stream.eof)
                    self.assertEqual(stream.unused_data, b"")
                    sizes[effort] = len(idat)
            self.assertLessEqual(sizes["max"], sizes["normal"], name)

    def test_damaged_image_data_cannot_be_loaded_and_nothing_is_written(self):
        width, height, rows = self.picture()
        good = png_bytes(width, height, rows)
        idat = good.index(b"IDAT") - 4
        length = struct.unpack(">I", good[idat:idat + 4])[0]
        data_start, crc_at = idat + 8, idat + 8 + length

        def with_fixed_crc(data):
            body = data[idat + 4:crc_at]
            return data[:crc_at] + struct.pack(">I", zlib.crc32(body)) + data[crc_at + 4:]

        bad_crc = bytearray(good)
        bad_crc[crc_at] ^= 0xFF
        bad_block = bytearray(good)
        bad_block[data_start + 2] ^= 0x06
        cases = {
            "cut in the image data": good[:data_start + length // 2],
            "bad IDAT CRC": bytes(bad_crc),
            "zlib error": with_fixed_crc(bytes(bad_block)),
        }
        for label, data in cases.items():
            with self.subTest(label):
                source = self.path("broken.png")
                with open(source, "wb") as f:
                    f.write(data)
                self.assert_failed(run([source]), "can't load image!")
                self.assertEqual(self.listing(), ["broken.png"])

    def test_a_png_named_jpg_is_read_by_its_content(self):
        width, height, rows = self.picture()
        source = self.path("x.jpg")
        with open(source, "wb") as f:
            f.write(png_bytes(width, height, rows))
        result = run([source])
        self.assertNotIn(b"can't load image!", result.stderr)
        if result.returncode != 0:
            # No JPEG encoder yet: only the load is checked.
            self.assert_failed(result, "can't save image!")
            return
        with Image.open(self.path("~x.jpg")) as im:
            self.assertEqual(im.format, "JPEG")
            self.assertEqual(im.size, (40, 30))


class TransparencyTest(TempDirTestCase):
    WIDTH, HEIGHT = 24, 18
    BOX = (4, 3, 18, 14)  # inclusive; its left and right edges are alpha 1 and 254

    def picture(self, hidden):
        """RGBA: a transparent margin hiding `hidden`; inside, colours, a
        hole of alpha 0 hiding red, and the box's left and right edges each
        one black pixel of alpha 1 and 254."""
        left, top, right, bottom = self.BOX
        data = []
        for y in range(self.HEIGHT):
            for x in range(self.WIDTH):
                if (x, y) == (left, 6):
                    data.append((0, 0, 0, 1))
                elif (x, y) == (right, 9):
                    data.append((0, 0, 0, 254))
                elif (x, y) == (10, 7):
                    data.append((255, 0, 0, 0))
                elif left < x < right and top <= y <= bottom:
                    data.append((x * 10, y * 13, 90, 255 if x % 3 else 128))
                else:
                    data.append(hidden + (0,))
        return data

    def check_trimmed(self, hidden):
        data = self.picture(hidden)
        source = self.path("logo.png")
        im = Image.new("RGBA", (self.WIDTH, self.HEIGHT))
        im.putdata(data)
        im.save(source)
        result = run([source])
        self.assertEqual(result.returncode, 0, result.stderr)
        output = self.path("~logo.png")
        self.assertEqual(header(output)[2:4], (8, 6))
        left, top, right, bottom = self.BOX
        expected = [(0, 0, 0, 0) if p[3] == 0 else p for p in crop(self.WIDTH, data, self.BOX)]
        with Image.open(output) as written:
            # Read as stored: a pixel of alpha 0 is 0, 0, 0, 0.
            self.assertEqual((written.size, list(written.getdata())),
                             ((right - left + 1, bottom - top + 1), expected))

    def test_alpha_1_and_254_at_the_edges_and_nothing_hidden_is_written(self):
        # A margin hiding white is margin by its colour too.
        self.check_trimmed(WHITE)

    def test_a_transparent_margin_is_margin_whatever_it_hides(self):
        self.check_trimmed((0, 0, 0))


if __name__ == "__main__":
    unittest.main()
