"""The Windows installer under Wine, for all users and for one user: run
silently (/S), it puts the program with its README and licence in place,
makes a Start-menu and a "Send to" entry and the "Open with" keys for
pictures; the program runs through the registered "Open with" command on a
picture in a folder whose name has a space, and through "Send to" on two
pictures at once; the uninstaller then leaves no file and no registry key
behind, not even an empty one.

Wine runs in the build folder's own prefix (WINEPREFIX), without a display;
after each step its server is waited for, which also writes the registry
files read here. Run by scripts/test-windows.sh once cpack made the
installer (WHITETRIM_INSTALLER)."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

from e2e_support import crop, pixels, save_rgb, white_with_mark  # noqa: E402
from wine_registry import keys_of, mentions, read_hive  # noqa: E402

BUILD = os.path.join(ROOT, "build-windows")
PREFIX = os.environ.get("WINEPREFIX", os.path.join(BUILD, "wine"))
WINE_RUN = os.path.join(ROOT, "scripts", "wine-run.sh")
TIMEOUT = 120  # seconds for one installer, uninstaller or program run
PICTURE_TYPES = {".bmp", ".png", ".jpg", ".jpeg", ".ico"}
INSTALLED_FILES = {"whitetrim.exe", "README.txt", "LICENSE.txt", "Uninstall.exe"}
APPLICATION_KEY = "Software\\Classes\\Applications\\whitetrim.exe"
UNINSTALL_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\whitetrim"


def project_version():
    with open(os.path.join(BUILD, "CMakeCache.txt")) as cache:
        for line in cache:
            if line.startswith("CMAKE_PROJECT_VERSION:"):
                return line.strip().split("=", 1)[1]
    raise AssertionError("no project version in " + BUILD)


def windows_path(path):
    """The path as Wine's Windows programs see it: the Unix root is drive Z."""
    return "Z:" + path.replace("/", "\\")


def unix_path(path):
    """The file in the prefix behind a C: path."""
    assert path[:3].upper() == "C:\\", path
    return os.path.join(PREFIX, "drive_c", *path[3:].split("\\"))


def split_command_line(line):
    """The arguments of a command line, split as Windows programs split
    theirs: blanks separate, double quotes group, backslashes escape only a
    quote that follows them."""
    args, i = [], 0
    while True:
        while i < len(line) and line[i] in " \t":
            i += 1
        if i == len(line):
            return args
        arg, quoted = [], False
        while i < len(line) and (quoted or line[i] not in " \t"):
            if line[i] == "\\":
                slashes = len(line[i:]) - len(line[i:].lstrip("\\"))
                i += slashes
                if i < len(line) and line[i] == '"':
                    arg.append("\\" * (slashes // 2) + ('"' if slashes % 2 else ""))
                    i += slashes % 2
                else:
                    arg.append("\\" * slashes)
            elif line[i] == '"':
                quoted = not quoted
                i += 1
            else:
                arg.append(line[i])
                i += 1
        args.append("".join(arg))


class Mode:
    """Where one kind of installation puts things."""

    def __init__(self, switch, hive, folder, start_menu):
        self.switch, self.hive, self.folder, self.start_menu = switch, hive, folder, start_menu


class InstallerTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.installer = os.environ.get("WHITETRIM_INSTALLER") or \
            os.path.join(BUILD, "whitetrim-%s-win64.exe" % project_version())
        if not os.path.exists(cls.installer):
            raise AssertionError("no installer: run cpack -G NSIS in " + BUILD)
        cls.env = dict(os.environ, WINEPREFIX=PREFIX, LC_ALL="C.UTF-8",
                       WHITETRIM_WINE_TIMEOUT=str(TIMEOUT))
        cls.env.pop("DISPLAY", None)
        users = [name for name in os.listdir(os.path.join(PREFIX, "drive_c", "users"))
                 if name != "Public"]
        assert len(users) == 1, users
        profile = "C:\\users\\" + users[0]
        cls.send_to = profile + "\\AppData\\Roaming\\Microsoft\\Windows\\SendTo\\whitetrim.lnk"
        cls.modes = {
            "all users": Mode("/AllUsers", "system.reg", "C:\\Program Files\\whitetrim",
                              "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"),
            "this user": Mode("/CurrentUser", "user.reg",
                              profile + "\\AppData\\Local\\Programs\\whitetrim",
                              profile + "\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"),
        }

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="whitetrim-installer-")
        self.mode = None

    def tearDown(self):
        # A failed test still uninstalls, so that the next starts clean.
        if self.mode is not None:
            uninstaller = unix_path(self.mode.folder + "\\Uninstall.exe")
            if os.path.exists(uninstaller):
                self.wine(self.mode.folder + "\\Uninstall.exe", self.mode.switch, "/S")
        shutil.rmtree(self.dir, ignore_errors=True)

    def wine(self, *args, settle=True):
        """Runs a Windows program; the program's exit status. To settle is
        to wait for every process of the prefix and for Wine's server to end,
        which writes the registry files: an uninstaller goes on in a copy of
        itself, and a shortcut's program is not waited for by the shell."""
        result = subprocess.run([WINE_RUN] + list(args), env=self.env, capture_output=True,
                                timeout=TIMEOUT + 15)
        if settle:
            subprocess.run(["wineserver", "-w"], env=self.env, timeout=TIMEOUT)
        return result.returncode

    def hives(self):
        return {name: read_hive(os.path.join(PREFIX, name)) for name in ("system.reg", "user.reg")}

    def test_install_for_all_users(self):
        self.round_trip("all users", "/S")

    def test_install_for_this_user(self):
        self.round_trip("this user", "/S", "/CurrentUser")

    def round_trip(self, mode_name, *switches):
        mode = self.modes[mode_name]
        # What earlier runs in the prefix wrote reaches the files first.
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=TIMEOUT)
        before = self.hives()
        self.assertFalse(os.path.exists(unix_path(mode.folder)), "installed already")
        self.mode = mode
        self.assertEqual(self.wine(self.installer, *switches), 0)

        command = self.check_installation(mode, self.hives())
        self.check_open_with(command)
        self.check_send_to()

        quiet = self.hives()[mode.hive][UNINSTALL_KEY]["QuietUninstallString"]
        self.assertEqual(self.wine(*split_command_line(quiet)), 0)
        self.check_nothing_left(mode, before, self.hives())

    def check_installation(self, mode, hives):
        """The files, shortcuts and keys; the registered "Open with" command."""
        folder = unix_path(mode.folder)
        self.assertEqual(set(os.listdir(folder)), INSTALLED_FILES)
        for installed, source in (("README.txt", "README.md"), ("LICENSE.txt", "LICENSE")):
            with open(os.path.join(folder, installed), "rb") as a, \
                    open(os.path.join(ROOT, source), "rb") as b:
                self.assertEqual(a.read(), b.read(), installed)
        program = mode.folder + "\\whitetrim.exe"
        for shortcut in (mode.start_menu + "\\whitetrim.lnk", self.send_to):
            with open(unix_path(shortcut), "rb") as link:
                self.assertIn(program.encode(), link.read(), shortcut)

        hive = hives[mode.hive]
        self.assertEqual(hive[APPLICATION_KEY]["FriendlyAppName"], "whitetrim")
        command = hive[APPLICATION_KEY + "\\shell\\open\\command"][""]
        self.assertEqual(command, '"%s" "%%1"' % program)
        self.assertEqual(set(hive[APPLICATION_KEY + "\\SupportedTypes"]), PICTURE_TYPES)
        for extension in PICTURE_TYPES:
            self.assertIn("Software\\Classes\\%s\\OpenWithList\\whitetrim.exe" % extension, hive)
        uninstall = hive[UNINSTALL_KEY]
        self.assertEqual(uninstall["DisplayName"], "whitetrim")
        self.assertEqual(uninstall["DisplayVersion"], project_version())
        self.assertEqual(uninstall["InstallLocation"], mode.folder)
        self.assertEqual(split_command_line(uninstall["QuietUninstallString"]),
                         [mode.folder + "\\Uninstall.exe", mode.switch, "/S"])
        # The other kind of installation's place holds nothing of it.
        other = hives["user.reg" if mode.hive == "system.reg" else "system.reg"]
        self.assertNotIn(APPLICATION_KEY, other)
        self.assertNotIn(UNINSTALL_KEY, other)
        return command

    def check_open_with(self, command):
        width, height, box = 30, 24, (4, 5, 20, 17)
        data = white_with_mark(width, height, box, (30, 120, 200))
        folder = os.path.join(self.dir, "my pictures")
        os.mkdir(folder)
        save_rgb(os.path.join(folder, "scan.png"), width, height, data, "PNG")
        line = command.replace("%1", windows_path(os.path.join(folder, "scan.png")))
        self.assertEqual(self.wine(*split_command_line(line), settle=False), 0)
        self.assertEqual(sorted(os.listdir(folder)), ["scan.png", "~scan.png"])
        self.assertEqual(pixels(os.path.join(folder, "~scan.png")),
                         (17, 13, crop(width, data, box)))

    def check_send_to(self):
        width, height, box = 16, 12, (2, 3, 9, 8)
        data = white_with_mark(width, height, box, (120, 20, 20))
        folder = os.path.join(self.dir, "sent pictures")
        os.mkdir(folder)
        names = ["one.bmp", "two words.png"]
        for name in names:
            save_rgb(os.path.join(folder, name), width, height, data, name[-3:].upper())
        # What Explorer does when pictures are sent to the shortcut: its
        # program starts with all of them as arguments.
        self.wine("start", self.send_to, *(windows_path(os.path.join(folder, n)) for n in names))
        self.assertEqual(sorted(os.listdir(folder)), sorted(names + ["~" + n for n in names]))
        for name in names:
            self.assertEqual(pixels(os.path.join(folder, "~" + name)),
                             (8, 6, crop(width, data, box)))

    def check_nothing_left(self, mode, before, after):
        self.assertFalse(os.path.exists(unix_path(mode.folder)))
        for shortcut in (mode.start_menu + "\\whitetrim.lnk", self.send_to):
            self.assertFalse(os.path.exists(unix_path(shortcut)), shortcut)
        for name in before:
            self.assertEqual(keys_of(after[name]) - keys_of(before[name]), set(), name)
            self.assertEqual(mentions(after[name], "whitetrim") - mentions(before[name], "whitetrim"),
                             set(), name)


if __name__ == "__main__":
    unittest.main()
