#!/usr/bin/env python3
"""Exits 0 when two PNG files hold the same chunks and their image data
inflates to the same bytes (pixels and filter bytes), however it was
deflated; prints the first difference otherwise.

   png_same_data.py OLD.png NEW.png
"""
import struct
import sys
import zlib


def chunks(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit("%s: not a PNG file" % path)
    at, others, idat = 8, [], b""
    while at + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IDAT":
            idat += body
            if not others or others[-1] != b"IDAT":
                others.append(b"IDAT")
        else:
            others.append((kind, body))
        at += 12 + length
    return others, zlib.decompress(idat)


old_chunks, old_data = chunks(sys.argv[1])
new_chunks, new_data = chunks(sys.argv[2])
if old_chunks != new_chunks:
    sys.exit("chunks other than IDAT differ")
if old_data != new_data:
    sys.exit("image data differs")
