"""What a run must never lose or confuse: in place only a picture that keeps
everything it showed is replaced, a write that fails is a failure, and
pictures are told apart as files, not as spelt."""

import hashlib
import os
import random
import resource
import shutil
import subprocess
import unittest

from PIL import Image

from e2e_support import BIN, TempDirTestCase, pixels, run, save_rgb, white_with_mark

SAVE = b"can't save image!"


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def noisy_photo(path, width=640, height=480, margin=40, seed=1, **kw):
    """A JPEG of noise inside a white margin: big for its size, as photos are."""
    rng = random.Random(seed)
    im = Image.new("RGB", (width, height), (255, 255, 255))
    inner = Image.frombytes("RGB", (width - 2 * margin - 3, height - 2 * margin - 5),
                            bytes(rng.randrange(256) for _ in range(
                                (width - 2 * margin - 3) * (height - 2 * margin - 5) * 3)))
    im.paste(inner, (margin + 3, margin + 5))
    im.save(path, "JPEG", quality=95, **kw)


class InPlaceKeepsEverythingTest(TempDirTestCase):
    """Each picture below shows more than its trimmed form can hold: in place
    it is refused and kept; beside it, ~NAME says what was left out."""

    def pictures(self):
        def animation(path):
            frames = [Image.new("RGB", (16, 12), "white") for _ in range(3)]
            for i, frame in enumerate(frames):
                frame.paste((200, 30, 30), (4 + i, 3, 9, 8))
            frames[0].save(path, save_all=True, append_images=frames[1:], duration=100)

        def icon(path):
            im = Image.new("RGBA", (48, 48), (255, 255, 255, 255))
            im.paste((0, 0, 200, 255), (10, 10, 30, 30))
            im.save(path, "ICO", sizes=[(16, 16), (32, 32), (48, 48)])

        def alpha_named_jpg(path):
            im = Image.new("RGBA", (16, 12), (255, 255, 255, 255))
            im.paste((200, 30, 30, 128), (4, 3, 10, 9))
            im.save(path, "PNG")

        def deep(path):
            im = Image.new("I;16", (16, 12), 65535)
            im.paste(4660, (4, 3, 10, 9))
            im.save(path, "PNG")

        def cut_short(path):
            noisy_photo(path, 320, 240)
            with open(path, "rb") as f:
                data = f.read()
            with open(path, "wb") as f:
                f.write(data[:len(data) * 2 // 3])

        return [
            ("anim.png", animation, b"the animation's other 2 frames"),
            ("icon.ico", icon, b"the icon's other 2 images"),
            ("alpha.jpg", alpha_named_jpg, b"its transparency (JPEG output has none)"),
            ("deep.jpg", deep, b"the low 8 bits of its 16-bit samples"),
            ("short.jpg", cut_short, b"its missing part was filled in"),
        ]

    def test_refused_in_place_and_noted_beside(self):
        for name, make, said in self.pictures():
            with self.subTest(name):
                path = self.path(name)
                make(path)
                before = digest(path)
                r = run(["--in-place", path])
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertIn(SAVE, r.stderr)
                self.assertIn(said, r.stderr)
                self.assertEqual(digest(path), before)
                r = run([path])
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertTrue(os.path.exists(self.path("~" + name)))
                if name != "short.jpg":
                    self.assertIn(b"note: " + path.encode() + b": left out: " + said, r.stderr)
                self.assertEqual(sorted(os.listdir(self.dir)), sorted([name, "~" + name]))
                os.remove(self.path("~" + name))
                os.remove(path)

    def test_what_the_output_holds_whole_is_replaced(self):
        # An opaque RGBA picture named .jpg, an icon of one image: nothing is
        # left out, so in place they are trimmed.
        im = Image.new("RGBA", (16, 12), (255, 255, 255, 255))
        im.paste((200, 30, 30, 255), (4, 3, 10, 9))
        im.save(self.path("opaque.jpg"), "PNG")
        im.save(self.path("one.ico"), "ICO", sizes=[(16, 12)])
        r = run(["--in-place", self.path("opaque.jpg"), self.path("one.ico")])
        self.assertEqual(r.returncode, 0, r.stderr)
        for name in ("opaque.jpg", "one.ico"):
            with Image.open(self.path(name)) as im:
                self.assertEqual(im.size, (6, 6))
        self.assertNotIn(b"left out", r.stderr)


class LosslessTest(TempDirTestCase):
    def test_a_write_that_fails_is_a_failure_not_a_re_encode(self):
        # The cut keeps the source's Huffman tables, the re-encode makes its
        # own and is smaller: a file-size limit between the two lets only the
        # re-encode through. In place, that would replace the picture lossily.
        src = self.path("photo.jpg")
        noisy_photo(src)
        cut = self.path("cut.jpg")
        shutil.copy(src, cut)
        self.assertEqual(run(["--lossless", cut]).returncode, 0)
        self.assertEqual(run([src]).returncode, 0)
        cut_size = os.path.getsize(self.path("~cut.jpg"))
        encoded_size = os.path.getsize(self.path("~photo.jpg"))
        if encoded_size >= cut_size:
            self.skipTest("the re-encode is no smaller than the cut here")
        limit = (cut_size + encoded_size) // 2
        before = digest(src)

        def limited():
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        r = subprocess.run([BIN, "--in-place", "--lossless", src], capture_output=True,
                           preexec_fn=limited, timeout=60)
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertIn(SAVE, r.stderr)
        self.assertNotIn(b"re-encoded", r.stderr)
        self.assertEqual(digest(src), before)
        self.assertFalse([n for n in os.listdir(self.dir) if n.startswith(".")])

    def test_a_cut_picture_has_nothing_more_to_cut(self):
        src = self.path("photo.jpg")
        noisy_photo(src, 320, 240, margin=20)
        r = run(["--in-place", "--lossless", src])
        self.assertEqual(r.returncode, 0, r.stderr)
        cut = os.stat(src)
        # What is left of the margin lies inside the first block row and
        # column: nothing to trim, nothing rewritten.
        r = run(["--in-place", "--lossless", "--print=json", src])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(b'"outcome": "not written"', r.stdout)
        self.assertIn(b'"changed": false', r.stdout)
        self.assertEqual(os.stat(src).st_ino, cut.st_ino)
        self.assertEqual(os.stat(src).st_mtime_ns, cut.st_mtime_ns)
        self.assertEqual(run(["--check", "--lossless", src]).returncode, 0)
        # Without --lossless the margin left is a margin.
        self.assertEqual(run(["--check", src]).returncode, 1)

    def test_the_kept_margin_is_named_as_the_picture_shows(self):
        # Content from stored (21, 13): a 4:2:0 cut keeps 13 rows above and 5
        # columns left of it in storage, which show elsewhere when turned.
        cases = [(1, b"13 more rows at the top, 5 more columns at the left"),
                 (3, b"13 more rows at the bottom, 5 more columns at the right"),
                 (6, b"13 more columns at the right, 5 more rows at the top"),
                 (8, b"13 more columns at the left, 5 more rows at the bottom")]
        for orientation, said in cases:
            with self.subTest(orientation=orientation):
                path = self.path("o%d.jpg" % orientation)
                im = Image.new("RGB", (64, 48), "white")
                im.paste((0, 0, 0), (21, 13, 50, 40))
                exif = Image.Exif()
                exif[0x0112] = orientation
                im.save(path, "JPEG", quality=90, subsampling=2, exif=exif.tobytes())
                # A tolerance past the ringing around the mark: the box is
                # the mark's.
                r = run(["--lossless", "-t", "80", path])
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertIn(b"lossless: kept " + said, r.stderr)


class PicturesAreToldApartTest(TempDirTestCase):
    def mark(self, name, colour, box=(3, 2, 7, 6)):
        save_rgb(self.path(name), 12, 10, white_with_mark(12, 10, box, colour), "PNG")

    def test_two_pictures_into_one_output_refuse_the_later(self):
        os.makedirs(self.path("a"))
        os.makedirs(self.path("b"))
        os.makedirs(self.path("out"))
        self.mark("a/x.png", (200, 0, 0))
        self.mark("b/x.png", (0, 0, 200))
        r = run(["-o", "out", "a/x.png", "b/x.png"], cwd=self.dir)
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertEqual(r.stderr.splitlines(), [
            b"error: b/x.png: can't save image! (out/~x.png is the output of a/x.png already)"])
        self.assertEqual(pixels(self.path("out/~x.png"))[2][0], (200, 0, 0))

    def test_a_picture_and_its_own_output_however_spelt(self):
        here = os.path.realpath(self.dir)
        for args, output_folder in [(["-o", ".", "a.png", "~a.png"], "."),
                                    (["-o", here, "a.png", "~a.png"], "."),
                                    (["a.png", "./~a.png"], "."),
                                    (["./a.png", "~a.png"], ".")]:
            with self.subTest(args=args):
                self.mark("a.png", (200, 0, 0))
                self.mark("~a.png", (0, 200, 0), box=(1, 1, 10, 8))
                r = run(args, cwd=self.dir)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertIn(b": skipped, it is the output of ", r.stderr)
                self.assertEqual(pixels(self.path(os.path.join(output_folder, "~a.png"))),
                                 (5, 5, [(200, 0, 0)] * 25))
                self.assertEqual(self.listing(), ["a.png", "~a.png"])

    def test_the_same_picture_named_twice_is_trimmed_once(self):
        src = self.path("x.jpg")
        noisy_photo(src, 200, 160, margin=10)
        once = self.path("once.jpg")
        shutil.copy(src, once)
        self.assertEqual(run(["--in-place", "-t", "30", "-m", "3", once]).returncode, 0)
        r = run(["--in-place", "-t", "30", "-m", "3", src, src], cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(b"skipped, it is named before", r.stderr)
        self.assertEqual(digest(src), digest(once))

    def test_check_looks_at_what_would_be_an_output(self):
        # --check writes nothing: ~a.png is a picture like any other.
        self.mark("a.png", (200, 0, 0))
        self.mark("~a.png", (0, 200, 0))
        r = run(["--check", "a.png", "~a.png"], cwd=self.dir)
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertEqual(r.stdout.splitlines(), [b"a.png", b"~a.png"])
        self.assertEqual(r.stderr, b"")


class NamesInMessagesTest(TempDirTestCase):
    def test_an_extension_reaches_the_terminal_quoted(self):
        for name, said in [("a.\x1b[31m", b"no output format for $'.\\033[31m'"),
                           ("b.x\nnote: forged", b"no output format for $'.x\\nnote: forged'"),
                           ("c.\xff", None), ("d.gif", b'no output format for ".gif"')]:
            with self.subTest(name=name):
                raw = name.encode("utf-8", "surrogateescape") if "\xff" not in name \
                    else b"c.\xff"
                path = os.path.join(self.dir.encode(), raw)
                save_rgb(path.decode("utf-8", "surrogateescape"), 12, 10,
                         white_with_mark(12, 10, (3, 2, 7, 6)), "PNG")
                r = run([path])
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertNotIn(b"\x1b", r.stderr)
                self.assertNotIn(b"\xff", r.stderr)
                self.assertNotIn(b"\nnote: forged", r.stderr)
                if said:
                    self.assertIn(said, r.stderr)


class LosslessOneStartTest(TempDirTestCase):
    """--lossless on a large JPEG is cut in the process that was started:
    the loader hands control to a program once."""

    def test_a_large_cut_starts_no_second_program(self):
        src = self.path("big.jpg")
        noisy_photo(src, 900, 700, margin=30)
        self.assertGreaterEqual(os.path.getsize(src), 512 * 1024)
        env = {"LD_DEBUG": "files"}
        r = run(["--lossless", src], cwd=self.dir, env=env)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr.count(b"transferring control:"), 1, r.stderr[-2000:])
        self.assertNotIn(b"re-encoded", r.stderr)
        self.assertIn(b"lossless: kept", r.stderr)
        with Image.open(self.path("~big.jpg")) as written:
            self.assertEqual(written.format, "JPEG")


if __name__ == "__main__":
    unittest.main()
