"""One setting trims what a person wants off pictures whose margin is not
pure white: a page rendered from a PDF, the same page scanned, a photo on
near-white, a screenshot on a grey desktop (realistic_pictures.py)."""

import re
import shutil
import tempfile
import unittest

import realistic_pictures
from e2e_support import run

# The setting the README suggests for scans, photos and screenshots.
SETTING = ["-t", "24", "-b", "auto"]

PRINTED = re.compile(r"^(?P<path>.*): (?P<w>\d+)x(?P<h>\d+)\+(?P<x>\d+)\+(?P<y>\d+) of (\d+)x(\d+)$")


def printed_box(stdout):
    """(left, top, right, bottom) of the one --print line, inclusive."""
    lines = stdout.decode().splitlines()
    assert len(lines) == 1, lines
    m = PRINTED.match(lines[0])
    assert m, lines[0]
    x, y, w, h = (int(m.group(k)) for k in ("x", "y", "w", "h"))
    return (x, y, x + w - 1, y + h - 1)


@unittest.skipIf(realistic_pictures.tools_missing(),
                 "needs %s" % realistic_pictures.tools_missing())
class RealisticMarginsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp()
        cls.boxes = realistic_pictures.make_all(cls.folder)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def test_one_setting_keeps_the_content_and_drops_the_margin(self):
        # The box may lose the faintest edge of anti-aliased ink (a pixel or
        # two) and gain JPEG's ringing (within a block) but no more.
        for name, truth in self.boxes.items():
            with self.subTest(name):
                done = run(SETTING + ["--dry-run", "--print", name], cwd=self.folder)
                self.assertEqual(done.returncode, 0, done.stderr)
                box = printed_box(done.stdout)
                for side, (got, want) in enumerate(zip(box, truth)):
                    outward = (want - got) if side < 2 else (got - want)
                    self.assertLessEqual(outward, 8, (name, box, truth))
                    self.assertGreaterEqual(outward, -2, (name, box, truth))

    def test_the_default_rule_still_takes_only_pure_white(self):
        done = run(["--dry-run", "--print", "page.png"], cwd=self.folder)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(printed_box(done.stdout), self.boxes["page.png"])
        # The scan keeps its whole tinted margin, and the user is told why.
        done = run(["--dry-run", "--print", "scan.jpg"], cwd=self.folder)
        self.assertEqual(printed_box(done.stdout), (0, 0, 849, 1099))
        self.assertRegex(done.stderr.decode(),
                         r"note: scan\.jpg: nothing trimmed: its margin is near-white, "
                         r"not pure white \(try -t \d+\)")


if __name__ == "__main__":
    unittest.main()
