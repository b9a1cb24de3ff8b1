#!/usr/bin/env python3
"""Exits 0 when two pictures show the same pixels (Pillow, as RGBA) at the
same size; prints how they differ otherwise.

   png_same_pixels.py A B
"""
import sys

from PIL import Image

a, b = (Image.open(path) for path in sys.argv[1:3])
if a.size != b.size or a.convert("RGBA").tobytes() != b.convert("RGBA").tobytes():
    sys.exit("pixels differ: %s %s and %s %s" % (sys.argv[1], a.size, sys.argv[2], b.size))
