"""JPEG in and out: trimmed JPEG pictures are written as JPEG files, read
back here with Pillow (its own libjpeg decode) as the independent check."""

import os
import resource
import shutil
import signal
import subprocess
import unittest

from PIL import Image

from e2e_support import (BIN, CORPUS, TempDirTestCase, bounding_box, crop, pixels, run, save_rgb,
                         white_with_mark)

WIDTH, HEIGHT = 64, 48
MARK = (10, 8, 41, 29)  # left, top, right, bottom, on 8-pixel block edges


class JpegTrimTest(TempDirTestCase):

    def make_jpeg(self, name, mode="RGB", **kw):
        """A white picture with a dark red mark, as a JPEG written by Pillow;
        returns the pixels Pillow decodes from it."""
        path = self.path(name)
        image = Image.new("RGB", (WIDTH, HEIGHT))
        image.putdata(white_with_mark(WIDTH, HEIGHT, MARK, (150, 20, 30)))
        image.convert(mode).save(path, "JPEG", quality=100, subsampling=0, **kw)
        return pixels(path)

    def assert_trimmed_jpeg(self, output, source):
        """`output` is a JPEG holding the non-white box of `source`."""
        width, height, data = source
        left, top, right, bottom = bounding_box(width, height, data)
        with Image.open(output) as written:
            self.assertEqual(written.format, "JPEG")
            self.assertEqual(written.size, (right - left + 1, bottom - top + 1))
            got = list(written.convert("RGB").getdata())
        want = crop(width, data, (left, top, right, bottom))
        worst = max(abs(a - b) for g, w in zip(got, want) for a, b in zip(g, w))
        # Re-encoded at quality 100 with chroma halved both ways: colour
        # bleeds a little across the mark's edge, nowhere else.
        self.assertLessEqual(worst, 64)
        mean = sum(abs(a - b) for g, w in zip(got, want) for a, b in zip(g, w)) / (3 * len(want))
        self.assertLess(mean, 3)

    def test_jpg_and_jpeg_names_are_written_as_jpeg(self):
        for name in ("x.jpg", "y.jpeg", "Z.JPG"):
            with self.subTest(name=name):
                source = self.make_jpeg(name)
                result = run([name], cwd=self.dir)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assert_trimmed_jpeg(self.path("~" + name), source)

    def test_greyscale_progressive_and_cmyk_inputs(self):
        cases = [("grey.jpg", "L", {}), ("progressive.jpg", "RGB", {"progressive": True}),
                 ("cmyk.jpg", "CMYK", {})]
        for name, mode, options in cases:
            with self.subTest(name=name):
                source = self.make_jpeg(name, mode, **options)
                result = run([name], cwd=self.dir)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assert_trimmed_jpeg(self.path("~" + name), source)

    def test_a_jpeg_is_written_with_its_own_tables_and_sampling(self):
        # Grain in a white frame, so the trim has a margin to take.
        inner = Image.merge("RGB", [Image.effect_noise((80, 64), s) for s in (30, 50, 70)])
        picture = Image.new("RGB", (WIDTH + 40, HEIGHT + 40), "white")
        picture.paste(inner, (17, 13))
        cases = [("q85-420.jpg", "RGB", {"quality": 85, "subsampling": 2}),
                 ("q85-422.jpg", "RGB", {"quality": 85, "subsampling": 1}),
                 ("q60-444.jpg", "RGB", {"quality": 60, "subsampling": 0}),
                 ("grey.jpg", "L", {"quality": 85})]
        for name, mode, options in cases:
            with self.subTest(name=name):
                picture.convert(mode).save(self.path(name), "JPEG", **options)
                result = run([name], cwd=self.dir)
                self.assertEqual(result.returncode, 0, result.stderr)
                with Image.open(self.path(name)) as source, \
                        Image.open(self.path("~" + name)) as written:
                    # Trimmed (ringing around the grain keeps a few pixels).
                    self.assertLess(written.size[0] * written.size[1], 96 * 80)
                    self.assertEqual(written.mode, source.mode)  # grey stays grey
                    self.assertEqual(written.quantization, source.quantization)
                    # Each component's sampling factors and table, in order.
                    self.assertEqual([c[1:] for c in written.layer],
                                     [c[1:] for c in source.layer])

    @unittest.skipIf(shutil.which("cjpeg") is None, "cjpeg (libjpeg-turbo-progs) is missing")
    def test_an_rgb_jpeg_stays_rgb_with_its_own_tables_and_sampling(self):
        # R, G and B coded as they are (an Adobe marker, transform 0), at a
        # quality and sampling of their own; a coloured block, so that
        # samples taken for the wrong colour space would show.
        block = Image.merge("RGB", [Image.effect_noise((80, 64), 8).point(lambda v: v + d)
                                    for d in (72, -88, -38)])
        picture = Image.new("RGB", (WIDTH + 40, HEIGHT + 40), "white")
        picture.paste(block, (17, 13))
        picture.save(self.path("source.ppm"))
        with open(self.path("rgb.jpg"), "wb") as f:
            subprocess.run(["cjpeg", "-rgb", "-quality", "70", "-sample", "2x1,1x1,1x1",
                            self.path("source.ppm")], stdout=f, check=True)
        result = run(["rgb.jpg"], cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        with Image.open(self.path("rgb.jpg")) as source, \
                Image.open(self.path("~rgb.jpg")) as written:
            self.assertEqual(source.info.get("adobe_transform"), 0)
            self.assertEqual(written.info.get("adobe_transform"), 0)
            self.assertNotIn("jfif", written.info)
            self.assertEqual(written.mode, "RGB")
            self.assertEqual(written.quantization, source.quantization)
            self.assertEqual(written.layer, source.layer)  # ids, sampling, tables
            self.assertLess(written.size[0] * written.size[1], 96 * 80)
            middle = written.getpixel((written.size[0] // 2, written.size[1] // 2))
            for got, meant in zip(middle, (200, 40, 90)):
                self.assertLess(abs(got - meant), 30, middle)

    def test_png_named_jpg_is_read_by_content(self):
        data = white_with_mark(WIDTH, HEIGHT, MARK, (0, 90, 200))
        save_rgb(self.path("real.png"), WIDTH, HEIGHT, data, "PNG")
        if run(["real.png"], cwd=self.dir).returncode != 0:
            self.skipTest("PNG loading is not built yet")
        save_rgb(self.path("x.jpg"), WIDTH, HEIGHT, data, "PNG")
        result = run(["x.jpg"], cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_trimmed_jpeg(self.path("~x.jpg"), (WIDTH, HEIGHT, data))

    def test_twelve_bit_jpeg_cannot_be_loaded(self):
        with open(os.path.join(CORPUS, "jpeg", "monkey12.jpg"), "rb") as f:
            original = f.read()
        with open(self.path("monkey12.jpg"), "wb") as f:
            f.write(original)
        result = run(["monkey12.jpg"], cwd=self.dir)
        self.assert_failed(result, "can't load image!")
        self.assertEqual(self.listing(), ["monkey12.jpg"])

    def test_write_error_gives_the_save_message_with_the_library_text_and_no_partial_file(self):
        # Noise compresses badly: far more than the 8 KiB the output may have.
        noise = Image.effect_noise((400, 300), 80).convert("RGB")
        noise.save(self.path("noise.jpg"), "JPEG", quality=95)
        with open(self.path("~noise.jpg"), "wb") as f:
            f.write(b"old")

        def small_files():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (8192, 8192))

        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        result = subprocess.run([BIN, "noise.jpg"], cwd=self.dir, capture_output=True,
                                timeout=60, env=env, preexec_fn=small_files)
        self.assertEqual(result.returncode, 1, result.stderr)
        # The library's text is the cause; nothing else is written.
        self.assertEqual(result.stderr, b"error: can't save image! "
                                        b"(JPEG: Output file write error --- out of disk space?)\n")
        self.assertEqual(self.listing(), ["noise.jpg", "~noise.jpg"])
        with open(self.path("~noise.jpg"), "rb") as f:
            self.assertEqual(f.read(), b"old")


if __name__ == "__main__":
    unittest.main()
