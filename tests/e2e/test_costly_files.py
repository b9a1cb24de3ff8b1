"""Small files that claim a great deal, and pictures at the limits the README
states. Each run is measured from outside (its CPU time, wall time and peak
resident set, as the kernel reports them for the finished child): a file
must cost what its bytes are worth, refused or trimmed within the budget,
and a picture at a limit must come out as the README says. With
WHITETRIM_COST_REPORT=1 set, each file's figures are printed."""

import io
import os
import struct
import subprocess
import sys
import unittest
import zlib

from PIL import Image

from e2e_support import BIN, TempDirTestCase

BUILD = os.environ.get("WHITETRIM_BUILD", os.path.dirname(os.path.abspath(BIN)))


def sanitizer_build():
    try:
        with open(os.path.join(BUILD, "CMakeCache.txt"), encoding="utf-8") as f:
            return "WHITETRIM_SANITIZE:BOOL=ON" in f.read()
    except OSError:
        return False


# A run of these files takes milliseconds, or a few tenths of a second for
# the largest profile; without their limits they took 10 to 20 s and
# gigabytes. The sanitizers slow the program several times over and hold
# freed memory back for a while (a profile of 16 MiB is copied four times on
# its way through), so their build gets more of both. Wall time is only a
# guard against a hang on a busy machine; the budget is CPU time.
SANITIZED = sanitizer_build()
CPU_BUDGET_SECONDS = 1.0 * (10 if SANITIZED else 1)
WALL_GUARD_SECONDS = 10.0 * (10 if SANITIZED else 1)
MEMORY_BUDGET_MB = 100 * (2 if SANITIZED else 1)
MIB = 1 << 20
MAX_PROFILE = 16 * MIB


# Starts the program and reports what it cost. The kernel counts, in a
# child's peak resident set, the pages of the process it was forked from:
# this small launcher stands between the test (a hundred megabytes of Python
# and pictures) and the program, so the figure is the program's own plus the
# launcher's few megabytes.
LAUNCHER = r"""
import os, sys, time
guard = float(sys.argv[1])
start = time.monotonic()
pid = os.posix_spawn(sys.argv[2], sys.argv[2:], os.environ,
                     file_actions=[(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0)])
while True:
    done, status, usage = os.wait4(pid, os.WNOHANG)
    if done:
        break
    if time.monotonic() - start > guard:
        os.kill(pid, 9)
        done, status, usage = os.wait4(pid, 0)
        break
    time.sleep(0.002)
print(os.waitstatus_to_exitcode(status), usage.ru_utime + usage.ru_stime,
      time.monotonic() - start, usage.ru_maxrss / 1024)
"""


def measured_run(args, cwd):
    """Runs whitetrim without a display; returns (status, stderr, CPU
    seconds, wall seconds, peak resident MB) of that one run."""
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    result = subprocess.run([sys.executable, "-c", LAUNCHER, str(WALL_GUARD_SECONDS * 3), BIN] +
                            list(args), cwd=cwd, env=env, capture_output=True,
                            timeout=WALL_GUARD_SECONDS * 6)
    status, cpu, wall, peak = result.stdout.split()
    return int(status), result.stderr, float(cpu), float(wall), float(peak)


def chunk(kind, data, length=None):
    head = struct.pack(">I", len(data) if length is None else length) + kind
    return head + data + struct.pack(">I", zlib.crc32(kind + data))


PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png(width, height, rows, extra=b""):
    """An 8-bit RGB PNG of the raw rows (each a filter byte and its samples),
    with the chunks `extra` before the image data."""
    ihdr = chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    return (PNG_SIGNATURE + ihdr + extra + chunk(b"IDAT", zlib.compress(rows, 9)) +
            chunk(b"IEND", b""))


def chunk_bomb(kind):
    """52 bytes: a PNG header, then a chunk that claims 0x7F000000 bytes."""
    ihdr = chunk(b"IHDR", struct.pack(">IIBBBBB", 8, 8, 8, 2, 0, 0, 0))
    return PNG_SIGNATURE + ihdr + struct.pack(">I", 0x7F000000) + kind + b"Comment\0abc"


def tall_png(height):
    """1 × height, black at both ends, white between."""
    black, white = b"\0\0\0\0", b"\0\xff\xff\xff"
    return png(1, height, black + white * (height - 2) + black)


def wide_bmp(width):
    """width × 1, 24-bit, black at both ends, white between."""
    row = b"\0\0\0" + b"\xff\xff\xff" * (width - 2) + b"\0\0\0"
    row += bytes(-len(row) % 4)
    dib = struct.pack("<IiiHHIIiiII", 40, width, 1, 1, 24, 0, len(row), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(dib) + len(row), 0, 0, 14 + len(dib)) + dib + row


def rgb_profile(size, body):
    """An RGB ICC profile of `size` bytes: a header, an empty tag table, then
    `body` repeated."""
    head = struct.pack(">I4sI4s4s4s", size, b"none", 0x02100000, b"mntr", b"RGB ", b"XYZ ")
    head += bytes(12) + b"acsp" + bytes(24) + struct.pack(">III", 0xF6D6, 0x10000, 0xD32D)
    head += bytes(128 - len(head)) + struct.pack(">I", 0)
    rest = size - len(head)
    return head + (body * (rest // len(body) + 1))[:rest]


def png_with_profile(profile, level):
    """A 4 × 3 picture with one black pixel, its profile compressed at `level`."""
    rows = b"".join(b"\0" + b"\xff" * 12 for _ in range(3))
    rows = rows[:14] + b"\0\0\0" + rows[17:]
    iccp = chunk(b"iCCP", b"ICC profile\0\0" + zlib.compress(profile, level))
    return png(4, 3, rows, iccp)


def written_size(path):
    with Image.open(path) as im:
        return im.size


def written_profile(path):
    """The profile of the written PNG's iCCP chunk, inflated with zlib (Pillow
    stops at 1 MiB), or None."""
    with open(path, "rb") as f:
        data = f.read()
    at = len(PNG_SIGNATURE)
    while at + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        if kind == b"iCCP":
            body = data[at + 8:at + 8 + length]
            return zlib.decompress(body[body.index(b"\0") + 2:])
        at += 12 + length
    return None


def jpeg(im, **kw):
    out = io.BytesIO()
    im.save(out, "JPEG", **kw)
    return out.getvalue()


def claiming_30000_square(progressive):
    """A 16 × 16 grey JPEG whose frame header says 30000 × 30000: a few
    hundred bytes."""
    im = Image.new("L", (16, 16), 255)
    im.putpixel((3, 3), 0)
    data = jpeg(im, quality=90, progressive=progressive)
    at = data.index(b"\xff\xc2" if progressive else b"\xff\xc0")
    return data[:at + 5] + struct.pack(">HH", 30000, 30000) + data[at + 9:]


def photo_jpeg(width, height, keep):
    """A photo-like JPEG cut to `keep` of its bytes."""
    im = Image.linear_gradient("L").resize((width, height)).convert("RGB")
    data = jpeg(im, quality=90)
    return data[:int(len(data) * keep)]


def written_jpeg_size(path):
    with Image.open(path) as im:
        return im.format, im.size


def cases():
    """(name, bytes or a function writing the file at a path, expected
    status, check of the written ~NAME or None)."""
    table = [(f"{kind.decode()}-bomb.png", chunk_bomb(kind), 1, None)
             for kind in (b"tEXt", b"zTXt", b"iTXt", b"sPLT")]
    table += [
        ("tall.png", tall_png(1000001), 0, lambda out: written_size(out) == (1, 1000001)),
        ("wide-bmp.png", wide_bmp(1000001), 0, lambda out: written_size(out) == (1000001, 1)),
        ("profile-at-limit.png", png_with_profile(rgb_profile(MAX_PROFILE, b"\0"), 9), 0,
         lambda out: written_profile(out) == rgb_profile(MAX_PROFILE, b"\0")),
        # Stored, the chunk is longer than the profile.
        ("profile-stored.png", png_with_profile(rgb_profile(MAX_PROFILE, b"\0"), 0), 0,
         lambda out: written_profile(out) == rgb_profile(MAX_PROFILE, b"\0")),
        ("profile-past-limit.png", png_with_profile(rgb_profile(MAX_PROFILE + 1, b"\0"), 9), 0,
         lambda out: written_profile(out) is None),
        ("huge-baseline.jpg", claiming_30000_square(False), 1, None),
        ("huge-progressive.jpg", claiming_30000_square(True), 1, None),
        # 80 x 50, then a 3 GB hole (a sparse file: a few kB on disk).
        ("hole.jpg", lambda path: write_with_hole(path, jpeg(Image.new("RGB", (80, 50), (0, 90, 200)))),
         0, lambda out: written_jpeg_size(out) == ("JPEG", (80, 50))),
        # Cut after a tenth of its bytes: the rest of its rows are made
        # without data, as the library would make them.
        ("cut.jpg", photo_jpeg(3000, 2000, 0.1), 0,
         lambda out: written_jpeg_size(out) == ("JPEG", (3000, 2000))),
    ]
    return table


def write_with_hole(path, data):
    with open(path, "wb") as f:
        f.write(data)
        f.truncate(len(data) + 3 * 10**9)


class CostlyFilesTest(TempDirTestCase):

    def test_each_costs_what_its_bytes_are_worth(self):
        report = []
        for name, data, expected_status, check in cases():
            with self.subTest(name=name):
                if callable(data):
                    data(self.path(name))
                else:
                    with open(self.path(name), "wb") as f:
                        f.write(data)
                status, stderr, cpu, wall, peak = measured_run([name], self.dir)
                report.append(f"{name}: {cpu:.2f} s CPU, {wall:.2f} s, {peak:.0f} MB")
                self.assertEqual(status, expected_status, stderr)
                self.assertLess(cpu, CPU_BUDGET_SECONDS, report[-1])
                self.assertLess(wall, WALL_GUARD_SECONDS, report[-1])
                self.assertLess(peak, MEMORY_BUDGET_MB, report[-1])
                output = self.path("~" + name)
                if check is None:
                    self.assertFalse(os.path.exists(output))
                else:
                    self.assertTrue(check(output), name)
                    os.remove(output)
                os.remove(self.path(name))
        if os.environ.get("WHITETRIM_COST_REPORT"):
            print("\n" + "\n".join(report))


if __name__ == "__main__":
    unittest.main()
