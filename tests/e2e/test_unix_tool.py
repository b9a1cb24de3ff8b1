"""whitetrim as a Unix tool: which files are pictures, the permissions of
what it writes, and what is left when a write fails or the run is stopped."""

import os
import re
import resource
import signal
import socket
import stat
import subprocess
import time
import unittest

from PIL import Image

from e2e_support import BIN, TempDirTestCase, pixels, run, save_rgb, white_with_mark, writers_in

W, H = 20, 14
BOX = (3, 2, 12, 9)
TRIMMED = (BOX[2] - BOX[0] + 1, BOX[3] - BOX[1] + 1)
JPEG_BOX = (8, 8, 23, 15)
JPEG_TRIMMED = (16, 8)
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")

LOAD = b"can't load image!"
BLANK = b"kidding?!? that's a blank picture!"
SAVE = b"can't save image!"
# The causes that follow a message in parentheses.
MISSING = b" (no such file)"
NOT_A_PICTURE = b" (not a BMP, ICO, PNG or JPEG file)"

# Command lines against a folder holding good.bmp, good.png, good.jpg,
# blank.png, garbage.png (not a picture), the pictures "--help" and "-h.bmp",
# the pictures 'x y" z.png', 'a "b" c.png', '"lead.png', 'back\slash.png',
# 'qu"ote.png' and 'x|y/pic.png', and decoy pictures named 'x y', 'a ',
# 'b', 'c.png' and 'lead.png', which no command line names.
# Each: arguments, exit status, the lines on standard error (None: not
# checked), and the outputs it must write; no other file may appear.
COMMAND_LINES = [
    (["good.bmp", "good.png", "good.jpg"], 0, [], ["~good.bmp", "~good.png", "~good.jpg"]),
    (["good.png", "missing.png", "blank.png", "good.bmp", "garbage.png"], 1,
     [b"error: missing.png: " + LOAD + MISSING, b"error: blank.png: " + BLANK,
      b"error: garbage.png: " + LOAD + NOT_A_PICTURE], ["~good.png", "~good.bmp"]),
    (["good.png", "good.png", "./good.png"], 0,
     [b"note: good.png: skipped, it is named before",
      b"note: ./good.png: skipped, it is the same file as good.png"], ["~good.png"]),
    (["good.png", ""], 1, [b"error: : " + LOAD + MISSING], ["~good.png"]),
    (["missing.png"], 1, [b"error: " + LOAD + MISSING], []),
    (["--help", "good.png"], 0, [], []),
    (["-h"], 0, [], []),
    (["--version"], 0, [], []),
    (["--", "--help"], 1, [b"error: " + SAVE + b" (no extension to name an output format)"], []),
    (["--", "-h.bmp", "--", "good.png"], 1, [b"error: --: " + LOAD + MISSING],
     ["~-h.bmp", "~good.png"]),
    # Options bundle: -h and an unknown -. (a dash-leading picture goes after
    # "--" or as ./-h.bmp).
    (["-h.bmp"], 2, [b"whitetrim: unknown option '-.' (in '-h.bmp')", b"Try 'whitetrim --help'."],
     []),
    (["./-h.bmp"], 0, [], ["~-h.bmp"]),
    (["x y\" z.png"], 0, [], ['~x y" z.png']),
    (['a "b" c.png', '"lead.png'], 0, [], ['~a "b" c.png', '~"lead.png']),
    (["back\\slash.png", 'qu"ote.png', "x|y/pic.png"], 0, [],
     ["~back\\slash.png", '~qu"ote.png', "x|y/~pic.png"]),
    ([], 2, [b"usage: whitetrim PICTURE...  (whitetrim --help tells more)"], []),
    (["--"], 2, None, []),
]


def no_display():
    return {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}


class UnixToolTest(TempDirTestCase):
    def make_command_line_folder(self, folder):
        os.makedirs(os.path.join(folder, "x|y"))
        data = white_with_mark(W, H, BOX, (200, 10, 10))
        for name, fmt in [("good.bmp", "BMP"), ("good.png", "PNG"), ("--help", "BMP"),
                          ("-h.bmp", "BMP"), ('x y" z.png', "PNG"), ('a "b" c.png', "PNG"),
                          ('"lead.png', "PNG"), ("back\\slash.png", "PNG"),
                          ('qu"ote.png', "PNG"), ("x|y/pic.png", "PNG"),
                          ("x y", "PNG"), ("a ", "PNG"), ("b", "PNG"), ("c.png", "PNG"),
                          ("lead.png", "PNG")]:
            save_rgb(os.path.join(folder, name), W, H, data, fmt)
        # Its mark on whole 8 × 8 blocks, so that the margin decodes pure white.
        save_rgb(os.path.join(folder, "good.jpg"), 32, 24, white_with_mark(32, 24, JPEG_BOX),
                 "JPEG", quality=100, subsampling=0)
        save_rgb(os.path.join(folder, "blank.png"), W, H, [(255, 255, 255)] * (W * H), "PNG")
        with open(os.path.join(folder, "garbage.png"), "wb") as f:
            f.write(b"not a picture" * 20)

    def test_command_lines(self):
        for number, (args, status, errors, outputs) in enumerate(COMMAND_LINES):
            with self.subTest(args=args):
                folder = self.path("case%d" % number)
                self.make_command_line_folder(folder)
                before = set(os.listdir(folder)) | set("x|y/" + n for n in os.listdir(
                    os.path.join(folder, "x|y")))
                r = run(args, cwd=folder)
                self.assertEqual(r.returncode, status, r.stderr)
                if errors is not None:
                    self.assertEqual(r.stderr.splitlines(), errors)
                after = set(os.listdir(folder)) | set("x|y/" + n for n in os.listdir(
                    os.path.join(folder, "x|y")))
                self.assertEqual(after - before, set(outputs))
                for output in outputs:
                    size = JPEG_TRIMMED if output.endswith(".jpg") else TRIMMED
                    self.assertEqual(pixels(os.path.join(folder, output))[:2], size, output)

    def test_help_and_version_go_to_standard_output(self):
        with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
            version = re.search(r"project\(whitetrim VERSION ([0-9.]+)", f.read()).group(1)
        r = run(["--version"])
        self.assertEqual((r.returncode, r.stdout, r.stderr),
                         (0, ("whitetrim %s\n" % version).encode(), b""))
        r = run(["--help"])
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        for needed in [b"usage: whitetrim", b"~NAME", b".bmp", b".png", b".jpg", b"--version",
                       b"Exit status", b"dialog"]:
            self.assertIn(needed, r.stdout)

    def make(self, name, fmt="BMP"):
        path = self.path(name)
        save_rgb(path, W, H, white_with_mark(W, H, BOX, (200, 10, 10)), fmt)
        return path

    def mode(self, name):
        return stat.S_IMODE(os.stat(self.path(name)).st_mode)

    def test_only_regular_files_are_pictures(self):
        os.mkfifo(self.path("fifo.png"))
        server = socket.socket(socket.AF_UNIX)
        server.bind(self.path("socket.png"))
        os.mkdir(self.path("folder.png"))
        os.symlink("/dev/null", self.path("device.png"))
        try:
            for name in ["fifo.png", "socket.png", "folder.png", "device.png"]:
                with self.subTest(name=name):
                    before = self.listing()
                    # A FIFO without a writer would block a plain open for ever.
                    self.assert_failed(run([self.path(name)], timeout=10), "can't load image!")
                    self.assertEqual(self.listing(), before)
        finally:
            server.close()

    def test_output_permissions_follow_the_picture(self):
        def umask_022():
            os.umask(0o022)

        cases = [  # picture bits, bits of an existing ~NAME, bits expected
            (0o600, None, 0o600),
            (0o644, None, 0o644),
            (0o666, None, 0o644),
            (0o644, 0o640, 0o640),
            (0o600, 0o644, 0o600),
        ]
        for source, existing, expected in cases:
            with self.subTest(source=oct(source), existing=existing and oct(existing)):
                src = self.make("private.png", "PNG")
                os.chmod(src, source)
                out = self.path("~private.png")
                if os.path.exists(out):
                    os.remove(out)
                if existing is not None:
                    open(out, "wb").close()
                    os.chmod(out, existing)
                r = subprocess.run([BIN, src], capture_output=True, timeout=60, env=no_display(),
                                   preexec_fn=umask_022)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(self.mode("~private.png"), expected)

    def test_a_write_past_the_file_size_limit_fails_and_keeps_the_old_output(self):
        # Noise compresses badly: far more than the 4 KiB a file may have.
        noise = Image.frombytes("RGB", (120, 90), os.urandom(120 * 90 * 3))

        def small_files():
            resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))

        for name, fmt in [("noise.bmp", "BMP"), ("noise.png", "PNG"), ("noise.jpg", "JPEG")]:
            with self.subTest(name=name):
                noise.save(self.path(name), fmt)
                with open(self.path("~" + name), "wb") as f:
                    f.write(b"old")
                before = self.listing()
                r = subprocess.run([BIN, name], cwd=self.dir, capture_output=True, timeout=60,
                                   env=no_display(), preexec_fn=small_files)
                # Not killed by SIGXFSZ: the failure is reported.
                self.assert_failed(r, "can't save image!")
                self.assertEqual(self.listing(), before)
                with open(self.path("~" + name), "rb") as f:
                    self.assertEqual(f.read(), b"old")

    def test_a_cut_jpeg_is_trimmed_with_a_warning(self):
        whole = self.path("whole.jpg")
        Image.frombytes("RGB", (64, 64), os.urandom(64 * 64 * 3)).save(whole, "JPEG")
        with open(whole, "rb") as f:
            data = f.read()
        with open(self.path("cut.jpg"), "wb") as f:
            f.write(data[:len(data) * 2 // 3])
        for args, errors in [
                (["cut.jpg"], [b"warning: cut.jpg: damaged JPEG data; the missing part is filled"]),
                (["whole.jpg", "cut.jpg", "missing.jpg"],
                 [b"warning: cut.jpg: damaged JPEG data; the missing part is filled",
                  b"error: missing.jpg: can't load image! (no such file)"])]:
            with self.subTest(args=args):
                r = run(args, cwd=self.dir)
                self.assertEqual(r.returncode, 0 if len(args) == 1 else 1, r.stderr)
                self.assertEqual(r.stderr.splitlines(), errors)
                with Image.open(self.path("~cut.jpg")) as written:
                    self.assertEqual(written.format, "JPEG")

    def test_a_signal_during_a_long_encode_leaves_nothing(self):
        # A big noisy picture takes a while to compress; it is stored as BMP
        # (read by content) so that loading it is quick.
        side = 2400
        Image.frombytes("RGB", (side, side), os.urandom(side * side * 3)).save(
            self.path("big.png"), "BMP")
        with open(self.path("~big.png"), "wb") as f:
            f.write(b"old")
        before = self.listing()
        for sig in [signal.SIGINT, signal.SIGTERM, signal.SIGHUP]:
            with self.subTest(signal=sig.name):
                process = subprocess.Popen([BIN, "big.png"], cwd=self.dir, env=no_display(),
                                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                deadline = time.monotonic() + 60
                while not writers_in(self.dir, [process.pid]):
                    self.assertIsNone(process.poll(), "ended before it began writing")
                    self.assertLess(time.monotonic(), deadline)
                    time.sleep(0.005)
                process.send_signal(sig)
                process.communicate(timeout=60)
                self.assertEqual(process.returncode, -sig)
                self.assertEqual(self.listing(), before)
                with open(self.path("~big.png"), "rb") as f:
                    self.assertEqual(f.read(), b"old")


if __name__ == "__main__":
    unittest.main()
