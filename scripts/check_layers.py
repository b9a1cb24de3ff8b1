#!/usr/bin/env python3
"""Fails when an #include points up the layers or across codec folders.

The layers, from the bottom: platform (the system), core (pixels, pictures,
limits, status), codecs (one folder per format; codecs/codecs.* names them
all), trim (the box and the crop), app (options, driver, batch, report).
A folder's tests may also include the shared test support. bench/ and fuzz/
stand outside the layers.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)

# Folder of the including file -> folders (prefixes) it may include.
CODEC_BASE = ("core/",)
RULES = [
    ("platform/", ("platform/",)),
    ("core/", ("core/",)),
    ("codecs/exif/", ("core/", "codecs/exif/")),
    ("codecs/bmp/", CODEC_BASE + ("codecs/bmp/",)),
    ("codecs/png/", CODEC_BASE + ("codecs/png/", "codecs/exif/")),
    ("codecs/jpeg/", CODEC_BASE + ("codecs/jpeg/", "codecs/exif/")),
    # An icon's entries are DIBs as in BMP files, or PNG files.
    ("codecs/ico/", CODEC_BASE + ("codecs/ico/", "codecs/bmp/", "codecs/png/png_codec.h")),
    ("codecs/", ("core/", "codecs/")),
    ("trim/", ("core/", "trim/")),
    ("app/", ("core/", "platform/", "trim/", "codecs/codecs.h", "app/")),
]
TEST_EXTRA = ("tests/support/", "platform/tests/")


def rule_for(path):
    for folder, allowed in RULES:
        if path.startswith(folder):
            return allowed
    return None


def main():
    faults = []
    for folder in ("platform", "core", "codecs", "trim", "app"):
        for dirpath, _, files in os.walk(os.path.join(ROOT, folder)):
            for name in files:
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.relpath(os.path.join(dirpath, name), ROOT).replace(os.sep, "/")
                allowed = rule_for(path)
                if "/tests/" in path:
                    # A test may read the codecs it checks against.
                    allowed = allowed + TEST_EXTRA + (("codecs/",) if path.startswith("app/") else ())
                with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as f:
                    for included in INCLUDE.findall(f.read()):
                        if "/" in included and not included.startswith(allowed):
                            faults.append(f"{path}: includes {included}")
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
