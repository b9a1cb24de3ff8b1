"""The trim flow end to end on BMP pictures the tests make: names, output
place, replacement of an earlier output, refusals and exit statuses."""

import os
import struct
import unittest

from e2e_support import (TempDirTestCase, crop, pixels, run, save_rgb,
                         white_with_mark)

W, H = 23, 17
BOX = (4, 3, 15, 11)


def picture():
    data = white_with_mark(W, H, BOX, (30, 60, 90))
    data[BOX[1] * W + BOX[0]] = (255, 254, 255)  # near-white counts as content
    return data


class TrimFlowTest(TempDirTestCase):
    def make(self, name, data=None, w=W, h=H):
        path = self.path(name)
        save_rgb(path, w, h, data if data is not None else picture(), "BMP")
        return path

    def assert_trimmed(self, output, data=None, w=W, box=BOX):
        ow, oh, got = pixels(output)
        self.assertEqual((ow, oh), (box[2] - box[0] + 1, box[3] - box[1] + 1))
        self.assertEqual(got, crop(w, data if data is not None else picture(), box))

    def test_trims_to_the_box_of_every_non_white_pixel(self):
        for name in ["plain.bmp", "with space.bmp", "UPPER.BMP", "-dash.bmp",
                     "~tilde.bmp", "ünï cødé.bmp", "mixed.BmP"]:
            with self.subTest(name=name):
                src = self.make(name)
                r = run([src])
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stderr, b"")
                self.assert_trimmed(self.path("~" + name))

    def test_relative_path_writes_in_the_current_folder(self):
        self.make("rel.bmp")
        r = run(["rel.bmp"], cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assert_trimmed(self.path("~rel.bmp"))
        os.mkdir(self.path("sub"))
        self.make(os.path.join("sub", "in.bmp"))
        r = run(["sub/in.bmp"], cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assert_trimmed(self.path("sub/~in.bmp"))

    def test_running_on_its_own_output_adds_a_second_tilde(self):
        src = self.make("again.bmp")
        self.assertEqual(run([src]).returncode, 0)
        r = run([self.path("~again.bmp")])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assert_trimmed(self.path("~~again.bmp"), crop(W, picture(), BOX),
                            w=BOX[2] - BOX[0] + 1,
                            box=(0, 0, BOX[2] - BOX[0], BOX[3] - BOX[1]))

    def test_an_existing_output_is_replaced_on_success_and_kept_on_failure(self):
        src = self.make("keep.bmp")
        out = self.path("~keep.bmp")
        with open(out, "wb") as f:
            f.write(b"earlier")
        self.assertEqual(run([src]).returncode, 0)
        self.assert_trimmed(out)
        before = open(out, "rb").read()
        # Now the input is blank: refused, the earlier output stays as it was.
        self.make("keep.bmp", [(255, 255, 255)] * (W * H))
        r = run([src])
        self.assert_failed(r, "kidding?!? that's a blank picture!")
        self.assertEqual(open(out, "rb").read(), before)

    def test_a_link_planted_at_the_output_is_replaced_not_followed(self):
        src = self.make("link.bmp")
        victim = self.path("victim.txt")
        with open(victim, "wb") as f:
            f.write(b"precious")
        os.symlink(victim, self.path("~link.bmp"))
        self.assertEqual(run([src]).returncode, 0)
        self.assertEqual(open(victim, "rb").read(), b"precious")
        self.assertFalse(os.path.islink(self.path("~link.bmp")))
        self.assert_trimmed(self.path("~link.bmp"))

    def test_refusals_say_why_and_write_nothing(self):
        blank = self.make("blank.bmp", [(255, 255, 255)] * (W * H))
        empty = self.path("empty.bmp")
        open(empty, "wb").close()
        garbage = self.path("garbage.png")
        with open(garbage, "wb") as f:
            f.write(b"this is not a picture" * 10)
        cases = [
            ([self.path("missing.bmp")], "can't load image!"),
            ([empty], "can't load image!"),
            ([garbage], "can't load image!"),
            ([self.dir], "can't load image!"),
            ([blank], "kidding?!? that's a blank picture!"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                before = self.listing()
                self.assert_failed(run(args), message)
                self.assertEqual(self.listing(), before)

    def test_unknown_extensions_are_not_saved(self):
        for name in ["pic.gif", "pic", "pic.bmp.txt"]:
            with self.subTest(name=name):
                src = self.make(name)
                before = self.listing()
                self.assert_failed(run([src]), "can't save image!")
                self.assertEqual(self.listing(), before)

    def test_an_unwritable_folder_fails_the_save(self):
        if os.geteuid() == 0:
            self.skipTest("root writes into any folder")
        src = self.make("ro.bmp")
        os.chmod(self.dir, 0o500)
        try:
            self.assert_failed(run([src]), "can't save image!")
        finally:
            os.chmod(self.dir, 0o700)
        self.assertEqual(self.listing(), ["ro.bmp"])

    def test_thin_pictures_are_trimmed_and_only_no_argument_asks_for_a_dialog(self):
        src = self.make("column.bmp", [(0, 0, 0)] * 5, w=1, h=5)
        self.assertEqual(run([src]).returncode, 0)
        self.assertEqual(pixels(self.path("~column.bmp"))[:2], (1, 5))
        src = self.make("row.bmp", [(255, 255, 255), (9, 9, 9), (255, 255, 255)], w=3, h=1)
        self.assertEqual(run([src]).returncode, 0)
        self.assertEqual(pixels(self.path("~row.bmp")), (1, 1, [(9, 9, 9)]))
        r = run([])
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertIn(b"usage", r.stderr)
        # An empty name is a picture that cannot be loaded, alone, twice or
        # in place: never a reason to ask for one.
        for args in ([""], ["", ""], ["--in-place", ""]):
            r = run(args, timeout=10)
            self.assertEqual(r.returncode, 1, (args, r.stderr))
            self.assertIn(b"can't load image! (no such file)", r.stderr)
            self.assertNotIn(b"usage", r.stderr)

    def test_a_huge_claim_is_refused_at_once(self):
        # A 100-byte BMP claiming 100000 × 100000 pixels of 24 bits.
        header = b"BM" + struct.pack("<IHHI", 100, 0, 0, 54)
        info = struct.pack("<IiiHHIIiiII", 40, 100000, 100000, 1, 24, 0, 0, 0, 0, 0, 0)
        path = self.path("huge.bmp")
        with open(path, "wb") as f:
            f.write((header + info).ljust(100, b"\0"))
        r = run([path], timeout=10)
        self.assert_failed(r, "can't load image!")
        self.assertEqual(self.listing(), ["huge.bmp"])


if __name__ == "__main__":
    unittest.main()
