"""whitetrim as a Unix tool: which files are pictures, the permissions of
what it writes, and what is left when a write fails or the run is stopped."""

import os
import resource
import signal
import socket
import stat
import subprocess
import time
import unittest

from PIL import Image

from e2e_support import BIN, TempDirTestCase, pixels, run, save_rgb, white_with_mark

W, H = 20, 14
BOX = (3, 2, 12, 9)


def no_display():
    return {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}


class UnixToolTest(TempDirTestCase):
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

        for name, fmt in [("noise.bmp", "BMP"), ("noise.png", "PNG")]:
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
                while not any(n.startswith(".~big.png.") for n in os.listdir(self.dir)):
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
