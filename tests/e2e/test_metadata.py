"""What the trimmed picture keeps: resolution, RGB colour profile and
orientation, from sources that Pillow wrote, read back with Pillow; and what
it never keeps: thumbnails, location and camera data, damaged metadata."""

import io
import struct
import unittest
import zlib

from PIL import Image, ImageCms

from e2e_support import TempDirTestCase, bounding_box, pixels, run, white_with_mark

SRGB = ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB")).tobytes()
FORMATS = {"png": "PNG", "jpg": "JPEG", "bmp": "BMP"}


def picture():
    im = Image.new("RGB", (40, 30))
    im.putdata(white_with_mark(40, 30, (12, 8, 25, 20), (30, 60, 200)))
    return im


def icc_header(space, size=132):
    """A bare ICC profile header naming the colour space."""
    head = struct.pack(">I4sI4s4s4s", size, b"none", 0x02100000, b"mntr", space, b"XYZ ")
    head += bytes(12) + b"acsp" + bytes(24) + struct.pack(">III", 0xF6D6, 0x10000, 0xD32D)
    return head + bytes(size - len(head))


def tiff(entries, extra=b"", next_ifd=0, base=8):
    """A big-endian TIFF directory at offset `base`: (tag, type, count, 4-byte value)."""
    body = struct.pack(">H", len(entries))
    for tag, kind, count, value in entries:
        body += struct.pack(">HHI", tag, kind, count) + value
    return body + struct.pack(">I", next_ifd) + extra


def camera_exif():
    """EXIF with orientation 6, camera and date tags, a GPS directory and a
    thumbnail in IFD1: everything a phone writes that must not go along."""
    thumb = io.BytesIO()
    Image.new("RGB", (8, 8), (255, 0, 0)).save(thumb, "JPEG")
    thumb = thumb.getvalue()
    make = b"PhoneMaker\0"
    # Layout: header, IFD0 (5 entries), make, GPS IFD (1 entry), IFD1 (2 entries), thumbnail.
    ifd0_at = 8
    ifd0_size = 2 + 5 * 12 + 4
    make_at = ifd0_at + ifd0_size
    gps_at = make_at + len(make)
    gps_size = 2 + 12 + 4
    ifd1_at = gps_at + gps_size
    ifd1_size = 2 + 2 * 12 + 4
    thumb_at = ifd1_at + ifd1_size
    ifd0 = tiff([(0x010F, 2, len(make), struct.pack(">I", make_at)),
                 (0x0112, 3, 1, struct.pack(">HH", 6, 0)),
                 (0x0132, 2, 4, b"2024"),
                 (0x8825, 4, 1, struct.pack(">I", gps_at)),
                 (0x0128, 3, 1, struct.pack(">HH", 2, 0))], next_ifd=ifd1_at)
    gps = tiff([(0x0001, 2, 2, b"N\0\0\0")])
    ifd1 = tiff([(0x0201, 4, 1, struct.pack(">I", thumb_at)),
                 (0x0202, 4, 1, struct.pack(">I", len(thumb)))])
    block = b"MM\0*" + struct.pack(">I", ifd0_at) + ifd0 + make + gps + ifd1 + thumb
    return b"Exif\0\0" + block, thumb


def png_with_chunk(im, kind, data):
    """The picture as PNG with one more chunk before the image data."""
    out = io.BytesIO()
    im.save(out, "PNG")
    png = out.getvalue()
    chunk = struct.pack(">I", len(data)) + kind + data
    chunk += struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    at = png.index(b"IDAT") - 4
    return png[:at] + chunk + png[at:]


def png_chunks(path):
    with open(path, "rb") as f:
        data = f.read()
    at, kinds = 8, []
    while at + 8 <= len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        kinds.append(data[at + 4:at + 8].decode("latin-1"))
        at += 12 + length
    return kinds


def jpeg_app_segments(path):
    """(marker, payload) of every APPn segment before the first scan."""
    with open(path, "rb") as f:
        data = f.read()
    at, found = 2, []
    while at + 4 <= len(data) and data[at] == 0xFF and data[at + 1] != 0xDA:
        (length,) = struct.unpack(">H", data[at + 2:at + 4])
        if 0xE0 <= data[at + 1] <= 0xEF:
            found.append((data[at + 1], data[at + 4:at + 2 + length]))
        at += 2 + length
    return found


class MetadataTest(TempDirTestCase):

    def trim(self, name, source_bytes=None, im=None, fmt=None, **save):
        """Writes the source (Pillow's file of `fmt`, or the bytes given) as
        `name`, trims it, expects success; returns the output's path."""
        path = self.path(name)
        if source_bytes is not None:
            with open(path, "wb") as f:
                f.write(source_bytes)
        else:
            (im or picture()).save(path, fmt, **save)
        result = run([path])
        self.assertEqual(result.returncode, 0, result.stderr)
        return self.path("~" + name)

    def read_back(self, path):
        """(dpi rounded or None, profile or None, EXIF tags). Pillow's dpi is
        None where the file states none: a JPEG's JFIF unit 0 (Pillow would
        fall back on 72 with EXIF present), a BMP's zero fields."""
        with Image.open(path) as out:
            dpi = out.info.get("dpi")
            if out.format == "JPEG" and out.info.get("jfif_unit") == 0 or dpi == (0, 0):
                dpi = None
            return (tuple(round(v) for v in dpi) if dpi else None,
                    out.info.get("icc_profile") or None,
                    dict(out.getexif()))

    def test_round_trips_across_the_three_outputs(self):
        exif = Image.Exif()
        exif[0x0112] = 6
        exif_dpi = Image.Exif()
        exif_dpi[0x011A] = 200.0
        exif_dpi[0x011B] = 200.0
        exif_dpi[0x0128] = 2
        # (name, source format, Pillow's save arguments, expected (dpi, profile, exif)
        # for PNG, JPEG and BMP outputs)
        none = (None, None, {})
        cases = [
            ("nothing", "PNG", {}, [none, none, none]),
            ("nothing", "JPEG", {}, [none, none, none]),
            ("dpi", "PNG", {"dpi": (300, 300)},
             [((300, 300), None, {}), ((300, 300), None, {}), ((300, 300), None, {})]),
            ("dpi", "JPEG", {"dpi": (600, 150)},
             [((600, 150), None, {}), ((600, 150), None, {}), ((600, 150), None, {})]),
            ("dpi", "BMP", {"dpi": (96, 96)},
             [((96, 96), None, {}), ((96, 96), None, {}), ((96, 96), None, {})]),
            # JFIF states no density: EXIF's resolution stands in; where it does, it wins.
            ("exif-dpi", "JPEG", {"exif": exif_dpi.tobytes()},
             [((200, 200), None, {}), ((200, 200), None, {}), ((200, 200), None, {})]),
            ("jfif-over-exif", "JPEG", {"dpi": (300, 300), "exif": exif_dpi.tobytes()},
             [((300, 300), None, {}), ((300, 300), None, {}), ((300, 300), None, {})]),
            ("profile", "PNG", {"icc_profile": SRGB},
             [(None, SRGB, {}), (None, SRGB, {}), none]),
            ("profile", "JPEG", {"icc_profile": SRGB},
             [(None, SRGB, {}), (None, SRGB, {}), none]),
            ("orientation", "PNG", {"exif": exif.tobytes()},
             [(None, None, {274: 6}), (None, None, {274: 6}), none]),
            ("orientation", "JPEG", {"exif": exif.tobytes()},
             [(None, None, {274: 6}), (None, None, {274: 6}), none]),
            ("all", "JPEG", {"dpi": (300, 300), "icc_profile": SRGB, "exif": exif.tobytes()},
             [((300, 300), SRGB, {274: 6}), ((300, 300), SRGB, {274: 6}), ((300, 300), None, {})]),
        ]
        for name, fmt, save, expected in cases:
            for ext, want in zip(["png", "jpg", "bmp"], expected):
                with self.subTest(name=name, source=fmt, output=ext):
                    out = self.trim(f"{name}-{fmt}.{ext}", fmt=fmt, **save)
                    self.assertEqual(self.read_back(out), want)
                    with Image.open(out) as im:
                        self.assertEqual(im.format, FORMATS[ext])

    def test_no_thumbnail_location_or_camera_data_goes_along(self):
        segment, thumb = camera_exif()
        source = io.BytesIO()
        picture().save(source, "JPEG", exif=segment)
        for ext in ["jpg", "png"]:
            with self.subTest(output=ext):
                out = self.trim("phone." + ext, source.getvalue())
                with open(out, "rb") as f:
                    written = f.read()
                self.assertNotIn(thumb[2:40], written)
                self.assertNotIn(b"PhoneMaker", written)
                with Image.open(out) as im:
                    exif = im.getexif()
                    self.assertEqual(dict(exif), {274: 6})
                    self.assertEqual(dict(exif.get_ifd(0x8825)), {})
                    self.assertEqual(dict(exif.get_ifd(1)), {})
                if ext == "jpg":
                    exif_segments = [p for m, p in jpeg_app_segments(out) if m == 0xE1]
                    self.assertEqual(len(exif_segments), 1)
                    self.assertEqual(len(exif_segments[0]), 6 + 26)

    def test_profiles_not_for_rgb_are_dropped(self):
        grey = Image.new("L", (20, 10), 255)
        grey.putpixel((5, 5), 0)
        out = self.trim("grey.png", im=grey, fmt="PNG", icc_profile=icc_header(b"GRAY"))
        self.assertNotIn("iCCP", png_chunks(out))
        out = self.trim("cmyk.jpg", fmt="JPEG", icc_profile=icc_header(b"CMYK"))
        self.assertEqual([m for m, _ in jpeg_app_segments(out)], [0xE0])

    def test_damaged_metadata_costs_only_itself(self):
        im = picture()
        outside = b"MM\0*" + struct.pack(">I", 8) + tiff(
            [(0x0112, 3, 1, struct.pack(">HH", 6, 0)),
             (0x011A, 5, 1, struct.pack(">I", 0x7FFFFFF0)),
             (0x011B, 5, 1, struct.pack(">I", 0x7FFFFFF0))])
        past_end = b"II*\0" + struct.pack("<IH", 8, 4000) + bytes(20)
        cases = []
        for name, block in [("offsets-outside", outside), ("count-past-end", past_end)]:
            source = io.BytesIO()
            im.save(source, "JPEG", exif=b"Exif\0\0" + block)
            expected_exif = {274: 6} if name == "offsets-outside" else {}
            cases.append((name + ".jpg", source.getvalue(), expected_exif))
        cases.append(("bad-iccp.png", png_with_chunk(im, b"iCCP", b"icc\0\0" + b"not zlib at all"), {}))
        cases.append(("bad-exif.png", png_with_chunk(im, b"eXIf", b"XX\0*garbage"), {}))
        cases.append(("huge-phys.jpg", png_with_chunk(im, b"pHYs", struct.pack(">IIB", 4000000000, 4000000000, 1)), {}))
        cases.append(("zero-phys.png", png_with_chunk(im, b"pHYs", struct.pack(">IIB", 0, 300, 1)), {}))
        for name, data, expected_exif in cases:
            with self.subTest(name=name):
                out = self.trim(name, data)
                dpi, profile, exif = self.read_back(out)
                self.assertEqual((dpi, profile, exif), (None, None, expected_exif))
                width, height, source = pixels(self.path(name))
                left, top, right, bottom = bounding_box(width, height, source)
                with Image.open(out) as trimmed:
                    self.assertEqual(trimmed.size, (right - left + 1, bottom - top + 1))


if __name__ == "__main__":
    unittest.main()
