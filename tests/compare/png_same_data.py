#!/usr/bin/env python3
"""Exits 0 when two PNG files hold the same chunks and their image data
inflates to the same bytes (pixels and filter bytes), however it was
deflated; prints the first difference otherwise. Two icons are compared
image by image the same way, their PNG images by their data and the others
byte for byte.

   png_same_data.py OLD NEW     (both PNG or both ICO files)
"""
import struct
import sys
import zlib


PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def icon_images(data):
    """The images of an icon file, in directory order."""
    count = struct.unpack("<H", data[4:6])[0]
    images = []
    for k in range(count):
        size, offset = struct.unpack("<II", data[6 + 16 * k + 8:6 + 16 * k + 16])
        images.append((data[6 + 16 * k:6 + 16 * k + 8], data[offset:offset + size]))
    return images


def chunks(data, path):
    if data[:8] != PNG_SIGNATURE:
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


def compare_png(old, new):
    old_chunks, old_data = chunks(old, sys.argv[1])
    new_chunks, new_data = chunks(new, sys.argv[2])
    if old_chunks != new_chunks:
        sys.exit("chunks other than IDAT differ")
    if old_data != new_data:
        sys.exit("image data differs")


old, new = (open(path, "rb").read() for path in sys.argv[1:3])
if old[:4] == b"\0\0\1\0" and new[:4] == b"\0\0\1\0":
    old_images, new_images = icon_images(old), icon_images(new)
    if len(old_images) != len(new_images):
        sys.exit("the icons hold different numbers of images")
    for (old_entry, old_image), (new_entry, new_image) in zip(old_images, new_images):
        if old_entry != new_entry:
            sys.exit("icon directory entries differ")
        if old_image[:8] == PNG_SIGNATURE and new_image[:8] == PNG_SIGNATURE:
            compare_png(old_image, new_image)
        elif old_image != new_image:
            sys.exit("icon images differ")
else:
    compare_png(old, new)
