"""Damaged and hostile pictures through the real program: every prefix of
small valid BMP, icon, PNG and JPEG files (a dense sample of the larger
ones), single-byte mutations of the same files, and a progressive JPEG with
endless scans. Each run must end within its guard, exit with 0 or 1, print
no sanitizer report, and leave nothing in its folder but the input and at
most a ~NAME that decodes."""

import concurrent.futures
import io
import os
import random
import shutil
import struct
import subprocess
import tempfile
import unittest
import zlib

from PIL import Image

from e2e_support import CORPUS, TempDirTestCase, run, white_with_mark

# A run takes milliseconds (a few hundred under the sanitizers on a busy
# machine): the guard only tells a hang from a slow start.
HANG_GUARD_SECONDS = 60
SANITIZER_MARKS = (b"AddressSanitizer", b"LeakSanitizer", b"UndefinedBehaviorSanitizer",
                   b"runtime error:", b"SUMMARY: ")
OUTPUT_FORMATS = {"bmp": "BMP", "png": "PNG", "jpg": "JPEG", "ico": "ICO"}
MUTATIONS_PER_FAMILY = 60


def picture(width, height):
    image = Image.new("RGB", (width, height))
    image.putdata(white_with_mark(width, height, (2, 1, width - 3, height - 2), (150, 20, 30)))
    return image


def encoded(image, fmt, **kw):
    out = io.BytesIO()
    image.save(out, fmt, **kw)
    return out.getvalue()


def bmp_icon(width, height):
    """An icon file with one 24-bit entry: colour rows, then the AND mask."""
    image = picture(width, height).transpose(Image.Transpose.FLIP_TOP_BOTTOM)
    colour_stride = (width * 3 + 3) & ~3
    mask_stride = ((width + 31) // 32) * 4
    rows = b"".join(image.tobytes("raw", "BGR")[y * width * 3:(y + 1) * width * 3].ljust(colour_stride, b"\0")
                    for y in range(height))
    mask = bytes(mask_stride * height)
    dib = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 24, 0, len(rows) + len(mask), 0, 0, 0, 0)
    payload = dib + rows + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", width, height, 0, 0, 1, 24, len(payload), 6 + 16)
    return directory + entry + payload


def corpus_file(*parts):
    with open(os.path.join(CORPUS, *parts), "rb") as f:
        return f.read()


def sources():
    """(name, family, bytes) of every valid file the cases start from."""
    small = picture(9, 6)
    return [
        ("rgb24.bmp", "bmp", encoded(small, "BMP")),
        ("pal4rle.bmp", "bmp", corpus_file("bmpsuite", "g", "pal4rle.bmp")),
        ("bmp_entry.ico", "ico", bmp_icon(5, 4)),
        ("png_entry.ico", "ico", encoded(picture(16, 16).convert("RGBA"), "ICO", sizes=[(16, 16)])),
        ("rgb.png", "png", encoded(small, "PNG")),
        ("basi3p02.png", "png", corpus_file("pngsuite", "basi3p02.png")),
        ("basn6a08.png", "png", corpus_file("pngsuite", "basn6a08.png")),
        ("baseline.jpg", "jpeg", encoded(picture(16, 16), "JPEG", quality=90, optimize=True)),
        ("progressive.jpg", "jpeg", encoded(picture(16, 16), "JPEG", quality=90, optimize=True,
                                                  progressive=True)),
    ]


def prefix_lengths(size, whole_up_to=300, every_below=128, samples_above=100):
    """Every length of a file up to `whole_up_to` bytes; of a larger one every
    length below `every_below` (its headers), then `samples_above` lengths
    spread evenly over the rest."""
    if size <= whole_up_to:
        return list(range(size))
    rest = size - every_below
    return list(range(every_below)) + [every_below + rest * i // samples_above
                                       for i in range(samples_above)]


def mend_png_crcs(data):
    """Recomputes every whole chunk's CRC, so a mutation inside a chunk
    reaches libpng's parsing instead of stopping at its CRC check."""
    data = bytearray(data)
    at = 8
    while at + 12 <= len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        if length > len(data) - at - 12:
            break
        crc = zlib.crc32(bytes(data[at + 4:at + 8 + length]))
        data[at + 8 + length:at + 12 + length] = struct.pack(">I", crc)
        at += 12 + length
    return bytes(data)


def mutations(name, family, data, count, rng):
    """`count` copies of `data`, each with one byte changed."""
    cases = []
    for _ in range(count):
        at = rng.randrange(len(data))
        mutated = bytearray(data)
        mutated[at] = (mutated[at] + rng.randrange(1, 256)) % 256
        mutated = bytes(mutated)
        if family == "png":
            mutated = mend_png_crcs(mutated)
        cases.append((f"{name} byte {at} set to {mutated[at]}", mutated))
    return cases


class HostileFilesTest(TempDirTestCase):

    def check_run(self, index, label, data):
        """Runs the program on `data` in a folder of its own; returns a
        description of what went wrong, or None."""
        extension = list(OUTPUT_FORMATS)[index % len(OUTPUT_FORMATS)]
        folder = tempfile.mkdtemp(dir=self.dir)
        try:
            name = "in." + extension
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
            try:
                result = run([name], cwd=folder, timeout=HANG_GUARD_SECONDS)
            except subprocess.TimeoutExpired:
                return f"{label}: still running after {HANG_GUARD_SECONDS} s"
            problems = []
            if result.returncode not in (0, 1):
                problems.append(f"exit status {result.returncode}")
            if any(mark in result.stderr for mark in SANITIZER_MARKS):
                problems.append("sanitizer report")
            left = sorted(os.listdir(folder))
            output = "~" + name
            if result.returncode == 0:
                if left != sorted([name, output]):
                    problems.append(f"left {left}")
                else:
                    try:
                        with Image.open(os.path.join(folder, output)) as written:
                            written.load()
                            if written.format != OUTPUT_FORMATS[extension]:
                                problems.append(f"output is {written.format}")
                    except Exception as error:  # any decode failure is the finding
                        problems.append(f"output does not decode: {error}")
            elif left != [name]:
                problems.append(f"left {left}")
            if not problems:
                return None
            return f"{label}: {', '.join(problems)}\n{result.stderr.decode(errors='replace')[-2000:]}"
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    def run_cases(self, cases):
        workers = max(2, os.cpu_count() or 2)
        with concurrent.futures.ThreadPoolExecutor(workers) as pool:
            outcomes = pool.map(self.check_run, range(len(cases)), *zip(*cases))
            failures = [f for f in outcomes if f]
        if failures:
            self.fail(f"{len(failures)} of {len(cases)} runs went wrong; the first:\n" +
                      "\n".join(failures[:5]))

    def test_every_prefix_of_valid_files(self):
        cases = []
        for name, _, data in sources():
            cases += [(f"{name} cut to {n} of {len(data)} bytes", data[:n])
                      for n in prefix_lengths(len(data))]
        self.run_cases(cases)

    def test_single_byte_mutations(self):
        rng = random.Random(20261214)
        by_family = {}
        for name, family, data in sources():
            by_family.setdefault(family, []).append((name, data))
        cases = []
        for family, files in by_family.items():
            for i, (name, data) in enumerate(files):
                # The family's mutations shared out among its files.
                share = MUTATIONS_PER_FAMILY // len(files) + (i < MUTATIONS_PER_FAMILY % len(files))
                cases += mutations(name, family, data, share, rng)
        self.run_cases(cases)

    def test_progressive_jpeg_with_endless_scans_is_refused(self):
        # Every repeat of the last scan is only a warning to the library, but
        # costs a pass over the whole picture: the decoder stops at its scan
        # limit instead, while a file with some extra scans still loads.
        data = encoded(picture(512, 512), "JPEG", quality=90, progressive=True)
        last_scan = data.rindex(b"\xff\xda")
        for repeats, status in ((100, 0), (2000, 1)):
            with self.subTest(repeats=repeats):
                name = f"scans{repeats}.jpg"
                with open(self.path(name), "wb") as f:
                    f.write(data[:-2] + data[last_scan:-2] * repeats + b"\xff\xd9")
                result = run([name], cwd=self.dir, timeout=HANG_GUARD_SECONDS)
                self.assertEqual(result.returncode, status, result.stderr)
        self.assertIn(b"error: can't load image!", result.stderr)
        self.assertEqual(self.listing(), ["scans100.jpg", "scans2000.jpg", "~scans100.jpg"])


if __name__ == "__main__":
    unittest.main()
