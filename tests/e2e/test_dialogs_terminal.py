"""Without a dialog the program stays honest in a terminal: no picture and no
way to ask for one is a usage error, and every message is a line on
standard error. Also the installed layout: the program, its dialog module,
the desktop entry that offers it for pictures with its icon, and the
copyright and changelog a Debian package carries."""

import configparser
import gzip
import os
import shutil
import stat
import subprocess
import tempfile
import unittest

from PIL import Image

from e2e_support import BIN, TempDirTestCase, run, save_rgb

BUILD = os.environ.get("WHITETRIM_BUILD", os.path.dirname(os.path.abspath(BIN)))
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
USAGE = b"usage: whitetrim PICTURE"


def unused_display():
    """A display number no X server listens on."""
    for number in range(90, 200):
        if not os.path.exists("/tmp/.X11-unix/X%d" % number) and \
                not os.path.exists("/tmp/.X%d-lock" % number):
            return ":%d" % number
    raise unittest.SkipTest("no unused display number")


class TerminalFallbackTest(TempDirTestCase):

    def test_no_picture_and_no_dialog_is_a_usage_error(self):
        # No display at all, and a display that cannot be opened.
        for env in ({}, {"DISPLAY": unused_display()}):
            with self.subTest(env=env):
                result = run([], cwd=self.dir, env=env)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertTrue(result.stderr.startswith(USAGE), result.stderr)
                self.assertEqual(result.stderr.count(b"\n"), 1, result.stderr)
                self.assertEqual(result.stdout, b"")
                self.assertEqual(self.listing(), [])

    def test_messages_are_lines_on_standard_error(self):
        save_rgb(self.path("blank.png"), 8, 8, [(255, 255, 255)] * 64, "PNG")
        for env in ({}, {"DISPLAY": unused_display()}):
            with self.subTest(env=env):
                result = run([self.path("blank.png")], cwd=self.dir, env=env)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertEqual(result.stderr, b"error: kidding?!? that's a blank picture!\n")
                result = run([self.path("missing.png")], cwd=self.dir, env=env)
                self.assertEqual(result.stderr, b"error: can't load image! (no such file)\n")
        self.assertEqual(self.listing(), ["blank.png"])

    def test_the_program_links_no_toolkit(self):
        linked = subprocess.run(["ldd", BIN], capture_output=True).stdout
        for library in (b"libgtk", b"libgdk", b"libglib", b"libX11"):
            self.assertNotIn(library, linked)


@unittest.skipUnless(os.path.exists(os.path.join(BUILD, "cmake_install.cmake")),
                     "needs the build folder")
class InstallTest(TempDirTestCase):

    def test_install_puts_program_module_and_desktop_entry_in_place(self):
        prefix = os.path.join(self.dir, "prefix with space")
        result = subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix],
                                capture_output=True)
        self.assertEqual(result.returncode, 0, result.stderr)

        program = os.path.join(prefix, "bin", "whitetrim")
        self.assertTrue(os.access(program, os.X_OK))
        modules = [os.path.join(root, name) for root, _, names in os.walk(prefix)
                   for name in names if name == "libwhitetrim-gtk.so"]
        if os.path.exists(os.path.join(os.path.dirname(BIN), "libwhitetrim-gtk.so")):
            self.assertEqual(len(modules), 1, modules)
            self.assertEqual(os.path.basename(os.path.dirname(modules[0])), "whitetrim")

        self.assertTrue(os.path.exists(os.path.join(prefix, "share", "man", "man1",
                                                    "whitetrim.1.gz")))
        doc = os.path.join(prefix, "share", "doc", "whitetrim")
        self.assertEqual(sorted(os.listdir(doc)), ["changelog.gz", "copyright"])
        with gzip.open(os.path.join(doc, "changelog.gz"), "rt") as f:
            self.assertRegex(f.readline(), r"^whitetrim \(\d+\.\d+\.\d+\) unstable; ")
        entry_path = os.path.join(prefix, "share", "applications", "whitetrim.desktop")
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(entry_path)
        desktop = entry["Desktop Entry"]
        self.assertEqual(desktop["Type"], "Application")
        self.assertEqual(desktop["Exec"], '"%s" %%F' % program)
        self.assertEqual(desktop["Terminal"], "false")
        mime_types = set(desktop["MimeType"].strip(";").split(";"))
        self.assertLessEqual({"image/bmp", "image/png", "image/jpeg"}, mime_types)
        # The icon it names, at each size in the hicolor theme.
        self.assertEqual(desktop["Icon"], "whitetrim")
        theme = os.path.join(prefix, "share", "icons", "hicolor")
        for size in (16, 32, 48, 256):
            with Image.open(os.path.join(theme, "%dx%d" % (size, size), "apps",
                                         "whitetrim.png")) as icon:
                self.assertEqual(icon.size, (size, size))
        self.assertTrue(os.path.exists(os.path.join(theme, "scalable", "apps", "whitetrim.svg")))
        if shutil.which("desktop-file-validate"):
            check = subprocess.run(["desktop-file-validate", entry_path], capture_output=True)
            self.assertEqual(check.returncode, 0, check.stdout + check.stderr)

        # The installed program runs from its new place.
        save_rgb(self.path("blank.png"), 8, 8, [(255, 255, 255)] * 64, "PNG")
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        result = subprocess.run([program, self.path("blank.png")], env=env, capture_output=True)
        self.assertEqual(result.returncode, 1, result.stderr)

    def test_the_desktop_entry_is_readable_by_all_whatever_the_templates_mode(self):
        script = os.path.join(SOURCE, "platform", "desktop", "configure_desktop_entry.cmake")
        for mode in [0o664, 0o600]:
            with self.subTest(mode=oct(mode)):
                template = self.path("whitetrim.desktop.in")
                shutil.copyfile(os.path.join(SOURCE, "platform", "desktop",
                                             "whitetrim.desktop.in"), template)
                os.chmod(template, mode)
                prefix = self.path("prefix-%o" % mode)
                result = subprocess.run(
                    ["cmake", "-DCMAKE_INSTALL_PREFIX=" + prefix, "-DWHITETRIM_BINDIR=bin",
                     "-DWHITETRIM_APPLICATIONS_DIR=share/applications",
                     "-DWHITETRIM_DESKTOP_TEMPLATE=" + template, "-P", script],
                    capture_output=True)
                self.assertEqual(result.returncode, 0, result.stderr)
                entry = os.path.join(prefix, "share", "applications", "whitetrim.desktop")
                self.assertEqual(stat.S_IMODE(os.stat(entry).st_mode), 0o644)


if __name__ == "__main__":
    unittest.main()
