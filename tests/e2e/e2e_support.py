"""Shared pieces of the end-to-end tests: run the real program in a
temporary folder and read what it wrote with an independent decoder."""

import os
import shutil
import subprocess
import tempfile
import unittest

from PIL import Image

BIN = os.environ.get("WHITETRIM_BIN", os.path.join(os.path.dirname(__file__), "../../build/whitetrim"))
CORPUS = os.environ.get("WHITETRIM_CORPUS", os.path.join(os.path.dirname(__file__), "../../../shared/corpus"))


def run(args, cwd=None, timeout=60, env=None):
    """Runs whitetrim with the given arguments; returns the CompletedProcess.
    Without a display, so that the terminal fallback is what answers."""
    e = dict(os.environ)
    e.pop("DISPLAY", None)
    e.pop("WAYLAND_DISPLAY", None)
    if env:
        e.update(env)
    return subprocess.run([BIN] + list(args), cwd=cwd, capture_output=True,
                          timeout=timeout, env=e)


def children_of(pid):
    """The processes whose parent is pid."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            found.append(int(entry))
    return found


def writers_in(folder, pids):
    """The processes among pids that have a file in folder open for writing
    (an output's temporary, named or not), each with the name of the file in
    folder it has open for reading (its picture), or None."""
    folder = os.path.realpath(folder)
    found = {}
    for pid in pids:
        writing, reading = False, None
        try:
            for fd in os.listdir("/proc/%d/fd" % pid):
                target = os.readlink("/proc/%d/fd/%s" % (pid, fd))
                if os.path.dirname(target) != folder:
                    continue
                with open("/proc/%d/fdinfo/%s" % (pid, fd)) as f:
                    flags = int(f.read().split("flags:")[1].split()[0], 8)
                if flags & os.O_ACCMODE == os.O_RDONLY:
                    reading = os.path.basename(target)
                else:
                    writing = True
        except (OSError, IndexError, ValueError):
            continue
        if writing:
            found[pid] = reading
    return found


def is_gone(pid):
    """True once the process has ended (a zombie not yet reaped has)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


def slow_picture(path, side=2200):
    """A noisy picture in a white frame whose PNG takes a while to write."""
    im = Image.new("RGB", (side, side), (255, 255, 255))
    inner = side - 20
    noise = Image.merge("RGB", [Image.effect_noise((inner, inner), 60),
                                Image.linear_gradient("L").resize((inner, inner)),
                                Image.effect_noise((inner, inner), 30)])
    im.paste(noise, (10, 10))
    im.save(path, "PNG", compress_level=1)


def pixels(path):
    """The RGB pixels of a picture file as (width, height, list of tuples)."""
    with Image.open(path) as im:
        rgb = im.convert("RGB")
        return rgb.size[0], rgb.size[1], list(rgb.getdata())


def save_rgb(path, width, height, data, fmt=None, **kw):
    """Writes a picture from a flat list of (r, g, b) tuples."""
    im = Image.new("RGB", (width, height))
    im.putdata(data)
    im.save(path, fmt, **kw)


def white_with_mark(width, height, box, colour=(0, 0, 0)):
    """A white picture with the inclusive box (left, top, right, bottom) filled."""
    left, top, right, bottom = box
    return [colour if left <= x <= right and top <= y <= bottom else (255, 255, 255)
            for y in range(height) for x in range(width)]


def bounding_box(width, height, data):
    """Inclusive (left, top, right, bottom) of the pixels that are not pure
    white, or None for a blank picture."""
    xs = [i % width for i, p in enumerate(data) if p != (255, 255, 255)]
    ys = [i // width for i, p in enumerate(data) if p != (255, 255, 255)]
    if not xs:
        return None
    return min(xs), min(ys), max(xs), max(ys)


def crop(width, data, box):
    left, top, right, bottom = box
    return [data[y * width + x] for y in range(top, bottom + 1) for x in range(left, right + 1)]


class TempDirTestCase(unittest.TestCase):
    """A test with its own temporary folder, removed afterwards."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="whitetrim-e2e-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def listing(self):
        return sorted(os.listdir(self.dir))

    def assert_failed(self, result, message):
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn(("error: " + message).encode(), result.stderr)
