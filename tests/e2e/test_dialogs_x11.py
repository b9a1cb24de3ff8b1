"""The dialogs on a real X server: the program started without a picture
asks for one in the open-file dialog, a failure shows the "error" box, and a
cancelled dialog ends the run quietly.

Each test class starts its own Xvfb on a display number the server picks
itself, and drives the dialogs with xdotool. There is no window manager:
windows are focused with `windowfocus --sync`, never activated. Every wait
is on a window or on the process, never on a fixed sleep alone. A screenshot
of each dialog goes to the output folder for a person to look at."""

import os
import shutil
import subprocess
import tempfile
import time
import unittest

from PIL import Image

from e2e_support import BIN, TempDirTestCase, crop, pixels, save_rgb, white_with_mark

HERE = os.path.dirname(os.path.abspath(__file__))
MODULE = os.path.join(os.path.dirname(os.path.abspath(BIN)), "libwhitetrim-gtk.so")
BUILD = os.environ.get("WHITETRIM_BUILD", os.path.dirname(os.path.abspath(BIN)))
SHOTS = os.path.join(BUILD, "e2e-output", "dialogs_x11")
TOOLS = ("Xvfb", "xdotool", "import")
WINDOW_TIMEOUT = 60   # seconds to wait for a dialog to be mapped
EXIT_TIMEOUT = 60     # seconds to wait for the program to end


def missing_tools():
    return [t for t in TOOLS if shutil.which(t) is None]


class XServer:
    """An Xvfb of our own; -displayfd lets it pick a free display number and
    tell it once it accepts connections."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as reader:
            number = reader.readline().strip()
        if not number:
            self.process.kill()
            self.process.wait()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def sanitizer_options():
    """Under the sanitizer build: GTK and the libraries under it keep memory
    for the whole process that LeakSanitizer would report at exit. Those
    allocations are suppressed by where they come from (lsan_gtk.supp), which
    needs full stacks; leaks of our own code are still reported."""
    asan = os.environ.get("ASAN_OPTIONS", "")
    lsan = os.environ.get("LSAN_OPTIONS", "")
    full_stacks = "fast_unwind_on_malloc=0:malloc_context_size=100"
    suppressions = "suppressions=%s:print_suppressions=0" % os.path.join(HERE, "lsan_gtk.supp")
    return {"ASAN_OPTIONS": (asan + ":" if asan else "") + full_stacks,
            "LSAN_OPTIONS": (lsan + ":" if lsan else "") + suppressions}


@unittest.skipIf(missing_tools(), "needs %s (scripts/install-deps.sh)" % ", ".join(TOOLS))
class DialogsOnX11Test(TempDirTestCase):

    @classmethod
    def setUpClass(cls):
        if not os.path.exists(MODULE):
            message = "the dialog module was not built: " + MODULE
            if os.environ.get("CI"):
                raise AssertionError(message)
            raise unittest.SkipTest(message)
        os.makedirs(SHOTS, exist_ok=True)
        cls.x = XServer()

    @classmethod
    def tearDownClass(cls):
        cls.x.stop()

    def setUp(self):
        super().setUp()
        # A private home and session: GTK keeps its recent files there, and
        # with no session bus it must not look for one.
        self.home = tempfile.mkdtemp(prefix="whitetrim-home-")
        runtime = os.path.join(self.home, "runtime")
        os.mkdir(runtime, 0o700)
        self.env = {k: v for k, v in os.environ.items()
                    if not k.startswith(("XDG_", "GTK_", "WAYLAND_", "DBUS_"))}
        self.env.update({
            "DISPLAY": self.x.display,
            "HOME": self.home,
            "XDG_RUNTIME_DIR": runtime,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "GSETTINGS_BACKEND": "memory",
            "NO_AT_BRIDGE": "1",
        })
        self.env.update(sanitizer_options())
        self.stderr_file = open(os.path.join(self.home, "stderr.txt"), "w+b")
        self.program = None

    def tearDown(self):
        if self.program is not None and self.program.poll() is None:
            self.program.kill()
            self.program.wait()
        self.stderr_file.close()
        shutil.rmtree(self.home, ignore_errors=True)
        super().tearDown()

    # -- driving the program and its windows --------------------------------

    def start(self, *args):
        self.program = subprocess.Popen([BIN] + list(args), cwd=self.dir, env=self.env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=self.stderr_file)

    def stderr(self):
        self.stderr_file.seek(0)
        return self.stderr_file.read()

    def xdotool(self, *args, timeout=30):
        result = subprocess.run(["xdotool"] + list(args), env=self.env, capture_output=True,
                                timeout=timeout)
        self.assertEqual(result.returncode, 0, (args, result.stderr))
        return result.stdout.decode().strip()

    def wait_for_window(self, title):
        """The id of the program's visible window of that exact title, once
        it is mapped (one connection that waits for it)."""
        try:
            found = subprocess.run(
                ["xdotool", "search", "--sync", "--onlyvisible", "--name", "^%s$" % title],
                env=self.env, capture_output=True, timeout=WINDOW_TIMEOUT)
        except subprocess.TimeoutExpired:
            self.fail("no %r window; program %s; stderr: %r"
                      % (title, "ended" if self.program.poll() is not None else "running",
                         self.stderr()))
        windows = found.stdout.decode().split()
        self.assertEqual(len(windows), 1, (title, windows))
        self.assertEqual(self.xdotool("getwindowname", windows[0]), title)
        return windows[0]

    def wait_for_exit(self):
        try:
            return self.program.wait(timeout=EXIT_TIMEOUT)
        except subprocess.TimeoutExpired:
            self.fail("the program did not end; stderr: %r" % self.stderr())

    def screenshot(self, window, name):
        """Saves the screen once the dialog shows more than one colour
        (drawn), trying for a few seconds; a screenshot never fails a test."""
        path = os.path.join(SHOTS, name)
        geometry = self.xdotool("getwindowgeometry", "--shell", window)
        box = dict(line.split("=") for line in geometry.splitlines())
        x, y, w, h = (int(box[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
        deadline = time.monotonic() + 5
        while True:
            subprocess.run(["import", "-display", self.x.display, "-window", "root", path],
                           env=self.env, capture_output=True, timeout=30)
            try:
                with Image.open(path) as shot:
                    colours = shot.crop((x, y, x + w, y + h)).getcolors(maxcolors=4)
                if colours is None or len(colours) > 1 or time.monotonic() > deadline:
                    return
            except OSError:
                if time.monotonic() > deadline:
                    return
            time.sleep(0.2)

    # -- the tests --------------------------------------------------------

    def test_picture_chosen_in_the_dialog_is_trimmed(self):
        width, height, box = 40, 30, (7, 5, 20, 17)
        data = white_with_mark(width, height, box, (200, 30, 60))
        picture = self.path("scan.bmp")
        save_rgb(picture, width, height, data, "BMP")

        self.start()
        dialog = self.wait_for_window("choooose")
        # ctrl+L opens the location entry; everything after "type" in a
        # chain is text, so Return goes in its own call.
        self.xdotool("windowfocus", "--sync", dialog, "key", "--delay", "50", "ctrl+l",
                     "type", "--delay", "10", picture)
        self.screenshot(dialog, "open_file_dialog.png")
        self.xdotool("key", "Return")

        self.assertEqual(self.wait_for_exit(), 0, self.stderr())
        self.assertEqual(self.listing(), ["scan.bmp", "~scan.bmp"])
        w, h, out = pixels(self.path("~scan.bmp"))
        self.assertEqual((w, h), (box[2] - box[0] + 1, box[3] - box[1] + 1))
        self.assertEqual(out, crop(width, data, box))

    def test_blank_picture_shows_the_error_box(self):
        save_rgb(self.path("blank.png"), 16, 12, [(255, 255, 255)] * (16 * 12), "PNG")

        self.start(self.path("blank.png"))
        box = self.wait_for_window("error")
        self.screenshot(box, "error_box.png")
        # The box shows the text its line on standard error carries, which
        # is written before the box appears.
        self.assertIn(b"error: kidding?!? that's a blank picture!\n", self.stderr())
        self.assertIsNone(self.program.poll())  # modal: waits for OK
        self.xdotool("windowfocus", "--sync", box, "key", "Return")

        self.assertEqual(self.wait_for_exit(), 1, self.stderr())
        self.assertEqual(self.listing(), ["blank.png"])

    def test_several_failures_share_one_box_at_the_end(self):
        save_rgb(self.path("blank.png"), 16, 12, [(255, 255, 255)] * (16 * 12), "PNG")
        save_rgb(self.path("good.png"), 16, 12, white_with_mark(16, 12, (2, 2, 5, 5)), "PNG")

        # With two cores or more these run at once, each in a process of its
        # own; the lines and the box are those of one after the other.
        self.start(self.path("blank.png"), self.path("missing.png"), self.path("good.png"))
        box = self.wait_for_window("error")
        self.screenshot(box, "summary_box.png")
        # Every picture has been handled, and each failure said on its line,
        # before the one box appears.
        self.assertEqual(self.stderr().splitlines(), [
            b"error: %s: kidding?!? that's a blank picture!" % self.path("blank.png").encode(),
            b"error: %s: can't load image! (no such file)" % self.path("missing.png").encode()])
        self.assertEqual(self.listing(), ["blank.png", "good.png", "~good.png"])
        self.assertIsNone(self.program.poll())
        self.xdotool("windowfocus", "--sync", box, "key", "Return")

        # One OK ends the run: no second box waits.
        self.assertEqual(self.wait_for_exit(), 1, self.stderr())

    def test_cancelled_dialog_ends_quietly(self):
        save_rgb(self.path("kept.png"), 4, 4, white_with_mark(4, 4, (1, 1, 2, 2)), "PNG")

        self.start()
        dialog = self.wait_for_window("choooose")
        self.screenshot(dialog, "open_file_dialog_cancelled.png")
        self.xdotool("windowfocus", "--sync", dialog, "key", "Escape")

        self.assertEqual(self.wait_for_exit(), 0, self.stderr())
        self.assertEqual(self.listing(), ["kept.png"])
        self.assertNotIn(b"error", self.stderr())

    def test_typed_name_of_a_missing_file_is_returned(self):
        # The dialog hands back a name typed for a file that does not exist
        # in a folder that does; loading it then fails.
        self.start()
        dialog = self.wait_for_window("choooose")
        self.xdotool("windowfocus", "--sync", dialog, "key", "--delay", "50", "ctrl+l",
                     "type", "--delay", "10", self.path("absent.png"))
        self.xdotool("key", "Return")
        box = self.wait_for_window("error")
        self.assertIn(b"error: can't load image! (no such file)\n", self.stderr())
        self.xdotool("windowfocus", "--sync", box, "key", "Return")
        self.assertEqual(self.wait_for_exit(), 1, self.stderr())
        self.assertEqual(self.listing(), [])

    def test_module_is_found_only_beside_the_program(self):
        # A copy of the program elsewhere, with the module neither beside it
        # nor in its installed folder, cannot show a dialog; a module in the
        # working directory is not taken.
        elsewhere = os.path.join(self.home, "bin")
        os.mkdir(elsewhere)
        program = os.path.join(elsewhere, "whitetrim")
        shutil.copy2(BIN, program)
        shutil.copy2(MODULE, self.path("libwhitetrim-gtk.so"))
        result = subprocess.run([program], cwd=self.dir, env=self.env, capture_output=True,
                                timeout=EXIT_TIMEOUT)
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertTrue(result.stderr.startswith(b"usage: whitetrim"), result.stderr)

    @unittest.skipUnless(os.path.exists(os.path.join(BUILD, "cmake_install.cmake")),
                         "needs the build folder")
    def test_installed_program_finds_its_module(self):
        prefix = os.path.join(self.home, "prefix")
        installed = subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix],
                                   capture_output=True)
        self.assertEqual(installed.returncode, 0, installed.stderr)
        self.program = subprocess.Popen([os.path.join(prefix, "bin", "whitetrim")], cwd=self.dir,
                                        env=self.env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=self.stderr_file)
        dialog = self.wait_for_window("choooose")
        self.xdotool("windowfocus", "--sync", dialog, "key", "Escape")
        self.assertEqual(self.wait_for_exit(), 0, self.stderr())


if __name__ == "__main__":
    unittest.main()
