"""The command lines shown in the manual page and the README, run as a shell
runs them (whitetrim on the PATH) in a folder holding the pictures they
name, each with the outputs its text promises. Every example found must be
one of those below, so a new or changed example is checked too."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

from e2e_support import BIN, TempDirTestCase, pixels, save_rgb, white_with_mark

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
W, H = 20, 14
BOX = (3, 2, 12, 9)

# Pictures in the folder: none of the commands may write anything else.
PICTURES = ["page1.png", "page2.jpg", "-scan.bmp", "scans/p1.png", "scans/p2.png",
            "a b.png", "new\nline.png", "-dash.png", "deep/er/photo.jpg", "~old.png",
            "~old.jpg", "photo.jpg"]

# Each example: the outputs it must write. The find examples leave out
# names starting with "~" and take every other, whatever it holds.
EXAMPLES = {
    "whitetrim page1.png page2.jpg": ["~page1.png", "~page2.jpg"],
    "whitetrim -- -scan.bmp": ["~-scan.bmp"],
    "whitetrim scans/*.png": ["scans/~p1.png", "scans/~p2.png"],
    "find . -name '*.png' ! -name '~*' -print0 | xargs -0 whitetrim":
        ["~page1.png", "scans/~p1.png", "scans/~p2.png", "~a b.png", "~new\nline.png",
         "~-dash.png"],
    "find . -name '*.jpg' ! -name '~*' -print0 | xargs -0 whitetrim":
        ["~page2.jpg", "deep/er/~photo.jpg", "~photo.jpg"],
    "whitetrim -t 24 -b auto scans/*.png": ["scans/~p1.png", "scans/~p2.png"],
    "whitetrim --dry-run --print scans/*.png": [],
    "whitetrim --check scans/*.png": [],
    "parallel -k -S :,host1,host2 --wd . whitetrim --print=json ::: *.png > boxes.jsonl": None,
}
# The examples whose exit status is not 0.
EXIT_STATUS = {"whitetrim --check scans/*.png": 1}
# What an example writes on standard output, where it says.
STANDARD_OUTPUT = {
    "whitetrim --dry-run --print scans/*.png":
        b"scans/p1.png: 10x8+3+2 of 20x14\nscans/p2.png: 10x8+3+2 of 20x14\n",
    "whitetrim --check scans/*.png": b"scans/p1.png\nscans/p2.png\n",
}
# What an example writes on standard error, where it says anything.
STANDARD_ERROR = {
    "whitetrim -t 24 -b auto scans/*.png":
        b"note: scans/p1.png: background #ffffff (from its corners)\n"
        b"note: scans/p2.png: background #ffffff (from its corners)\n",
}
# Examples that need other machines (None above): test_options.py runs the
# same batch with GNU parallel on the local host.


def man_page_examples():
    with open(os.path.join(SOURCE, "docs", "whitetrim.1.in")) as f:
        page = f.read()
    blocks = re.findall(r"^\.EX\n(.*?)^\.EE", page, re.M | re.S)
    return [b.strip().replace("\\-", "-").replace("\\(aq", "'") for b in blocks]


def readme_examples():
    with open(os.path.join(SOURCE, "README.md")) as f:
        return [line.strip() for line in f
                if re.match(r"    (whitetrim|find) ", line)]


class DocumentedExamplesTest(TempDirTestCase):
    def setUp(self):
        super().setUp()
        self.bin = tempfile.mkdtemp(prefix="whitetrim-path-")
        os.symlink(os.path.abspath(BIN), os.path.join(self.bin, "whitetrim"))

    def tearDown(self):
        shutil.rmtree(self.bin, ignore_errors=True)
        super().tearDown()

    def files(self):
        found = set()
        for folder, _, names in os.walk(self.dir):
            found.update(os.path.relpath(os.path.join(folder, n), self.dir) for n in names)
        return found

    def test_every_example_does_what_its_text_says(self):
        examples = man_page_examples() + readme_examples()
        self.assertEqual(set(examples) - set(EXAMPLES), set())
        self.assertGreaterEqual(len(set(examples)), 4)
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env["PATH"] = self.bin + os.pathsep + env.get("PATH", "")
        for command in sorted(set(examples)):
            if EXAMPLES[command] is None:
                continue
            with self.subTest(command=command):
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)
                for name in PICTURES:
                    os.makedirs(os.path.dirname(self.path(name)), exist_ok=True)
                    save_rgb(self.path(name), W, H, white_with_mark(W, H, BOX), "PNG")
                r = subprocess.run(["bash", "-c", command], cwd=self.dir, capture_output=True,
                                   timeout=120, env=env)
                self.assertEqual((r.returncode, r.stderr), (EXIT_STATUS.get(command, 0), STANDARD_ERROR.get(command, b"")))
                if command in STANDARD_OUTPUT:
                    self.assertEqual(r.stdout, STANDARD_OUTPUT[command])
                self.assertEqual(self.files() - set(PICTURES), set(EXAMPLES[command]))
                for output in EXAMPLES[command]:
                    self.assertEqual(pixels(self.path(output))[:2], (10, 8), output)


if __name__ == "__main__":
    unittest.main()
