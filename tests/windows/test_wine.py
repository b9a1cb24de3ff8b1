"""The Windows build under Wine: the cross-built whitetrim.exe trims BMP,
PNG and JPEG pictures to the same pixels as the Linux build, keeps their
resolution, takes any file name, shows its "error" box and its "choooose"
dialog as real windows, and leaves an existing output alone when it fails.

Wine runs in the build folder's own prefix (WINEPREFIX), quietly, and every
call has a time limit; the windows are found with xdotool by their names on
an Xvfb of the test's own. Run by scripts/test-windows.sh."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

from e2e_support import bounding_box, crop, pixels, save_rgb, white_with_mark  # noqa: E402
from test_dialogs_x11 import XServer  # noqa: E402

EXE = os.environ.get("WHITETRIM_EXE", os.path.join(ROOT, "build-windows", "whitetrim.exe"))
LINUX_BIN = os.environ.get("WHITETRIM_BIN", os.path.join(ROOT, "build", "whitetrim"))
WINE_RUN = os.path.join(ROOT, "scripts", "wine-run.sh")
WINE_TIMEOUT = 60     # seconds for one run of the program (wine-run.sh kills it then)
WINDOW_TIMEOUT = 60   # seconds to wait for a dialog to be mapped


def windows_path(path):
    """The path as Wine's Windows programs see it: the Unix root is drive Z."""
    return "Z:" + path.replace("/", "\\")


def resolution(path):
    """The picture's resolution in dots per inch, rounded, or None."""
    with Image.open(path) as im:
        dpi = im.info.get("dpi")
    return None if dpi is None else tuple(round(float(d)) for d in dpi)


class WineTestCase(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        for needed in (EXE, LINUX_BIN):
            if not os.path.exists(needed):
                raise AssertionError("not built: " + needed)
        cls.x = XServer()
        cls.env = dict(os.environ, DISPLAY=cls.x.display, LC_ALL="C.UTF-8",
                       WHITETRIM_WINE_TIMEOUT=str(WINE_TIMEOUT))

    @classmethod
    def tearDownClass(cls):
        cls.x.stop()

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="whitetrim-wine-")
        self.program = None

    def tearDown(self):
        if self.program is not None and self.program.poll() is None:
            self.program.kill()
            self.program.wait()
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def listing(self):
        return sorted(os.listdir(self.dir))

    # -- running the programs ---------------------------------------------

    def run_exe(self, *args, cwd=None):
        """Runs whitetrim.exe to its end; returns its exit status."""
        result = subprocess.run([WINE_RUN, EXE] + list(args), cwd=cwd or self.dir,
                                env=self.env, capture_output=True, timeout=WINE_TIMEOUT + 15)
        return result.returncode

    def start_exe(self, *args):
        self.program = subprocess.Popen([WINE_RUN, EXE] + list(args), cwd=self.dir,
                                        env=self.env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def wait_for_exit(self):
        try:
            return self.program.wait(timeout=WINE_TIMEOUT + 15)
        except subprocess.TimeoutExpired:
            self.fail("whitetrim.exe did not end")

    def xdotool(self, *args):
        result = subprocess.run(["xdotool"] + list(args), env=self.env, capture_output=True,
                                timeout=30)
        self.assertEqual(result.returncode, 0, (args, result.stderr))
        return result.stdout.decode().strip()

    def wait_for_window(self, title):
        """The id of the visible window of exactly that title, once mapped."""
        try:
            found = subprocess.run(
                ["xdotool", "search", "--sync", "--onlyvisible", "--name", "^%s$" % title],
                env=self.env, capture_output=True, timeout=WINDOW_TIMEOUT)
        except subprocess.TimeoutExpired:
            self.fail("no %r window; whitetrim.exe %s" % (
                title, "ended" if self.program.poll() is not None else "running"))
        windows = found.stdout.decode().split()
        self.assertGreaterEqual(len(windows), 1, title)
        return windows[0]

    def press(self, window, *keys):
        self.xdotool("windowfocus", "--sync", window, "key", "--delay", "50", *keys)

    def dismiss_error_box(self):
        self.press(self.wait_for_window("error"), "Return")


class TrimUnderWineTest(WineTestCase):

    def test_bmp_png_and_jpeg_give_the_linux_builds_pixels(self):
        width, height, box = 53, 41, (6, 9, 30, 33)
        data = white_with_mark(width, height, box, (200, 40, 90))
        data[box[1] * width + box[0]] = (254, 255, 255)  # near white is content
        data[(box[1] + 2) * width + box[0] + 3] = (10, 250, 10)
        for extension, fmt, options in (("bmp", "BMP", {"dpi": (300, 300)}),
                                        ("png", "PNG", {"dpi": (300, 300)}),
                                        ("jpg", "JPEG", {"quality": 92, "dpi": (300, 300)})):
            with self.subTest(extension):
                name = "scan." + extension
                for build in ("linux", "windows"):
                    os.mkdir(self.path(build + extension))
                    save_rgb(os.path.join(self.path(build + extension), name),
                             width, height, data, fmt, **options)
                linux_dir = self.path("linux" + extension)
                windows_dir = self.path("windows" + extension)
                linux = subprocess.run([LINUX_BIN, name], cwd=linux_dir, capture_output=True,
                                       timeout=60, env={"PATH": os.environ.get("PATH", "")})
                self.assertEqual(linux.returncode, 0, linux.stderr)
                self.assertEqual(self.run_exe(name, cwd=windows_dir), 0)
                self.assertEqual(sorted(os.listdir(windows_dir)), [name, "~" + name])
                expected = pixels(os.path.join(linux_dir, "~" + name))
                got = pixels(os.path.join(windows_dir, "~" + name))
                self.assertEqual(got, expected)
                # The picture's resolution is kept, as on Linux.
                self.assertEqual(resolution(os.path.join(windows_dir, "~" + name)),
                                 resolution(os.path.join(linux_dir, "~" + name)))
                self.assertEqual(resolution(os.path.join(windows_dir, "~" + name)), (300, 300))
                if extension != "jpg":  # JPEG's ringing widens the box
                    self.assertEqual(got, (box[2] - box[0] + 1, box[3] - box[1] + 1,
                                           crop(width, data, box)))

    def test_any_file_name_and_either_separator(self):
        width, height, box = 20, 16, (3, 4, 12, 9)
        data = white_with_mark(width, height, box, (0, 0, 255))
        name = "\u00fc \u00f1 \u65e5\u672c.png"
        os.mkdir(self.path("sub dir"))
        save_rgb(os.path.join(self.path("sub dir"), name), width, height, data, "PNG")
        # The folder with a backslash, from the folder above.
        self.assertEqual(self.run_exe("sub dir\\" + name), 0)
        out = os.path.join(self.path("sub dir"), "~" + name)
        self.assertTrue(os.path.exists(out), os.listdir(self.path("sub dir")))
        self.assertEqual(pixels(out), (10, 6, crop(width, data, box)))
        # A full Windows path with forward slashes.
        os.remove(out)
        self.assertEqual(
            self.run_exe(windows_path(os.path.join(self.path("sub dir"), name)).replace("\\", "/")),
            0)
        self.assertTrue(os.path.exists(out))

    def test_every_argument_is_a_picture(self):
        width, height, box = 16, 12, (2, 2, 9, 7)
        data = white_with_mark(width, height, box, (90, 10, 10))
        for name in ("one.bmp", "two words.png"):
            save_rgb(self.path(name), width, height, data, name[-3:].upper())
        self.assertEqual(self.run_exe("one.bmp", "two words.png"), 0)
        self.assertEqual(self.listing(),
                         ["one.bmp", "two words.png", "~one.bmp", "~two words.png"])
        for name in ("~one.bmp", "~two words.png"):
            self.assertEqual(pixels(self.path(name)), (8, 6, crop(width, data, box)))


    def test_pictures_are_told_apart_as_files_regardless_of_case(self):
        width, height, box = 16, 12, (2, 2, 9, 7)
        data = white_with_mark(width, height, box, (90, 10, 10))
        save_rgb(self.path("A.png"), width, height, data, "PNG")
        save_rgb(self.path("~a.png"), width, height, white_with_mark(width, height, (1, 1, 3, 3)),
                 "PNG")
        # ~a.png is A.png's output here: skipped, then replaced by it.
        self.assertEqual(self.run_exe("A.png", "~a.png"), 0)
        self.assertEqual([name.lower() for name in self.listing()], ["a.png", "~a.png"])
        output = [name for name in self.listing() if name.startswith("~")][0]
        self.assertEqual(pixels(self.path(output)), (8, 6, crop(width, data, box)))
        # One picture named twice in place is trimmed once, not by two
        # threads at once.
        save_rgb(self.path("x.png"), width, height, data, "PNG")
        for _ in range(3):
            save_rgb(self.path("x.png"), width, height, data, "PNG")
            self.assertEqual(self.run_exe("--in-place", "x.png", "X.PNG"), 0)
            self.assertEqual(pixels(self.path("x.png")), (8, 6, crop(width, data, box)))


class BoxesUnderWineTest(WineTestCase):

    def test_blank_picture_shows_the_error_box_and_keeps_the_old_output(self):
        save_rgb(self.path("blank.png"), 30, 20, [(255, 255, 255)] * 600, "PNG")
        with open(self.path("~blank.png"), "wb") as old:
            old.write(b"an earlier output")
        self.start_exe("blank.png")
        self.dismiss_error_box()
        self.assertEqual(self.wait_for_exit(), 1)
        self.assertEqual(self.listing(), ["blank.png", "~blank.png"])
        with open(self.path("~blank.png"), "rb") as old:
            self.assertEqual(old.read(), b"an earlier output")

    def test_failed_save_leaves_nothing_behind(self):
        # A folder in the output's place cannot be replaced by a file: the
        # save fails after the whole picture went into the temporary.
        width, height, box = 24, 18, (2, 3, 20, 15)
        save_rgb(self.path("scan.png"), width, height,
                 white_with_mark(width, height, box, (9, 99, 199)), "PNG")
        os.mkdir(self.path("~scan.png"))
        with open(os.path.join(self.path("~scan.png"), "kept"), "wb") as kept:
            kept.write(b"kept")
        self.start_exe("scan.png")
        self.dismiss_error_box()
        self.assertEqual(self.wait_for_exit(), 1)
        self.assertEqual(self.listing(), ["scan.png", "~scan.png"])
        self.assertEqual(os.listdir(self.path("~scan.png")), ["kept"])

    def test_unreadable_picture_writes_nothing(self):
        with open(self.path("broken.jpg"), "wb") as broken:
            broken.write(b"\xff\xd8\xff\xe0 not a picture")
        self.start_exe("broken.jpg")
        self.dismiss_error_box()
        self.assertEqual(self.wait_for_exit(), 1)
        self.assertEqual(self.listing(), ["broken.jpg"])

    def test_picture_chosen_in_the_dialog_is_trimmed(self):
        width, height, box = 40, 30, (7, 5, 20, 17)
        data = white_with_mark(width, height, box, (200, 30, 60))
        save_rgb(self.path("scan.bmp"), width, height, data, "BMP")
        self.start_exe()
        dialog = self.wait_for_window("choooose")
        # The file name field has the focus when the dialog opens.
        self.xdotool("windowfocus", "--sync", dialog, "type", "--delay", "10",
                     windows_path(self.path("scan.bmp")))
        self.press(dialog, "Return")
        self.assertEqual(self.wait_for_exit(), 0)
        self.assertEqual(self.listing(), ["scan.bmp", "~scan.bmp"])
        self.assertEqual(pixels(self.path("~scan.bmp")),
                         (14, 13, crop(width, data, box)))

    def test_cancelled_dialog_ends_quietly(self):
        self.start_exe()
        self.press(self.wait_for_window("choooose"), "Escape")
        self.assertEqual(self.wait_for_exit(), 0)
        self.assertEqual(self.listing(), [])


if __name__ == "__main__":
    unittest.main()
