#!/usr/bin/env python3
"""Which settings trim what a person wants off the realistic pictures of
tests/e2e/realistic_pictures.py: for each setting and picture, the box
whitetrim finds (--dry-run --print) and whether it keeps the content and
drops the margin (within 8 pixels of the content's box, at most 2 inside it).

    bench/margin_settings.py [build/whitetrim]
"""
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../tests/e2e"))
import realistic_pictures  # noqa: E402

SETTINGS = [[], ["-t", "8"], ["-t", "16"], ["-t", "16", "-b", "auto"],
            ["-t", "24", "-b", "auto"], ["-t", "32", "-b", "auto"]]
PRINTED = re.compile(r": (\d+)x(\d+)\+(\d+)\+(\d+) of")


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else "build/whitetrim"
    binary = os.path.abspath(binary)
    with tempfile.TemporaryDirectory() as folder:
        boxes = realistic_pictures.make_all(folder)
        print("%-18s %-16s %-26s %s" % ("setting", "picture", "box (l,t,r,b)", "verdict"))
        for setting in SETTINGS:
            good = 0
            for name, truth in boxes.items():
                done = subprocess.run([binary] + setting + ["--dry-run", "--print", name],
                                      cwd=folder, capture_output=True)
                m = PRINTED.search(done.stdout.decode())
                if not m:
                    verdict, shown = "no box (exit %d)" % done.returncode, "-"
                else:
                    w, h, x, y = map(int, m.groups())
                    box = (x, y, x + w - 1, y + h - 1)
                    out = [truth[i] - box[i] if i < 2 else box[i] - truth[i] for i in range(4)]
                    ok = all(-2 <= o <= 8 for o in out)
                    good += ok
                    verdict = "wanted" if ok else "off by %s" % out
                    shown = str(box)
                print("%-18s %-16s %-26s %s" % (" ".join(setting) or "(default)", name, shown, verdict))
            print("%-18s %d of %d wanted" % ("", good, len(boxes)))


if __name__ == "__main__":
    main()
