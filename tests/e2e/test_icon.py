"""The program's icon as kept in data/icons: each PNG is the drawing
(whitetrim.svg) rendered at its size, and the Windows icon file holds
exactly those PNGs. scripts/render-icon.sh makes them; this catches a
drawing changed without them."""

import os
import shutil
import subprocess
import tempfile
import unittest

from PIL import Image

ICONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "icons")
SIZES = (16, 32, 48, 256)


def rgba(image):
    return list(image.convert("RGBA").getdata())


class IconTest(unittest.TestCase):

    @unittest.skipUnless(shutil.which("rsvg-convert"), "needs rsvg-convert (librsvg2-bin)")
    def test_each_png_is_the_drawing_at_its_size(self):
        with tempfile.TemporaryDirectory() as scratch:
            for size in SIZES:
                with self.subTest(size=size):
                    rendered = os.path.join(scratch, "%d.png" % size)
                    subprocess.run(["rsvg-convert", "--width", str(size), "--height", str(size),
                                    os.path.join(ICONS, "whitetrim.svg"), "-o", rendered],
                                   check=True, timeout=60)
                    with Image.open(rendered) as fresh, \
                            Image.open(os.path.join(ICONS, "whitetrim-%d.png" % size)) as kept:
                        self.assertEqual(kept.size, (size, size))
                        # Another librsvg may smooth edges a little differently.
                        worst = max(abs(a - b) for p, q in zip(rgba(fresh), rgba(kept))
                                    for a, b in zip(p, q))
                        self.assertLessEqual(worst, 48)

    def test_the_windows_icon_holds_every_png(self):
        with Image.open(os.path.join(ICONS, "whitetrim.ico")) as icon:
            self.assertEqual(sorted(icon.info["sizes"]), [(s, s) for s in SIZES])
            for size in SIZES:
                with self.subTest(size=size):
                    icon.size = (size, size)
                    with Image.open(os.path.join(ICONS, "whitetrim-%d.png" % size)) as png:
                        self.assertEqual(rgba(icon), rgba(png))


if __name__ == "__main__":
    unittest.main()
