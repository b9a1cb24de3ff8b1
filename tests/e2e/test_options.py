"""The command-line options on real files: where the output goes (-o,
--in-place), what is written at all (--dry-run, --check), what is printed
(--print, --print=json), usage errors, the margin rule's options (-t, -b,
-m) and the batch spread with GNU parallel. Outputs are read back with
Pillow; a run that must write nothing is checked by listing its folder."""

import json
import os
import re
import resource
import shutil
import signal
import stat
import subprocess
import time
import unittest

from PIL import Image

from e2e_support import BIN, TempDirTestCase, pixels, run, save_rgb, white_with_mark, writers_in

W, H = 20, 14
BOX = (3, 2, 12, 9)  # inclusive left, top, right, bottom
TRIMMED = (BOX[2] - BOX[0] + 1, BOX[3] - BOX[1] + 1)
MARK = (200, 10, 10)
TRY = b"Try 'whitetrim --help'."


def no_display():
    return {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}


class OptionsTestCase(TempDirTestCase):
    def make(self, name, fmt="PNG", background=(255, 255, 255), box=BOX, size=(W, H)):
        """A picture of `background` with the MARK over the inclusive box; a
        JPEG at full quality without subsampling, so that a mark on whole
        8 x 8 blocks leaves the margin exact."""
        width, height = size
        left, top, right, bottom = box
        data = [MARK if left <= x <= right and top <= y <= bottom else background
                for y in range(height) for x in range(width)]
        kw = {"quality": 100, "subsampling": 0} if fmt == "JPEG" else {}
        save_rgb(self.path(name), width, height, data, fmt, **kw)
        return self.path(name)

    def tree(self):
        """Every file and folder below the test's folder, with its bytes."""
        found = {}
        for folder, folders, names in os.walk(self.dir):
            for name in folders + names:
                path = os.path.join(folder, name)
                key = os.path.relpath(path, self.dir)
                found[key] = None if os.path.isdir(path) else open(path, "rb").read()
        return found

    def assert_trimmed(self, path, box=BOX):
        """The picture at path holds the mark of the box and nothing else."""
        width, height, data = pixels(path)
        self.assertEqual((width, height), (box[2] - box[0] + 1, box[3] - box[1] + 1), path)
        self.assertEqual(set(data), {MARK}, path)


class UsageTest(OptionsTestCase):
    def test_unknown_options_and_bad_values_exit_2_and_touch_nothing(self):
        self.make("a.png")
        os.mkdir(self.path("out"))
        cases = [
            (["-v", "a.png"], b"unknown option '-v'"),
            (["--fuzz", "5%", "a.png"], b"unknown option '--fuzz'"),
            (["a.png", "-t", "256"], b"invalid tolerance '256' (a whole number from 0 to 255)"),
            (["-t", "-1", "a.png"], b"invalid tolerance '-1' (a whole number from 0 to 255)"),
            (["-t", "x", "a.png"], b"invalid tolerance 'x' (a whole number from 0 to 255)"),
            (["a.png", "-m"], b"option '-m' needs a value"),
            (["-b", "#12345", "a.png"],
             b"invalid background '#12345' (white, black, #rrggbb, transparent or auto)"),
            (["--print=xml", "a.png"], b"invalid --print format 'xml' (only json)"),
            (["--in-place", "-o", "out", "a.png"],
             b"--in-place and --output-dir cannot be used together"),
            (["--help", "-x"], b"unknown option '-x'"),
            # What was typed, whole characters and all, quoted as names are.
            (["--=x", "a.png"], b"unknown option '--=x'"),
            ([b"-\xc3\xa9", "a.png"], b"unknown option '-\xc3\xa9'"),
            ([b"-n\x1b[2J", "a.png"], b"unknown option $'-\\033' (in $'-n\\033[2J')"),
            (["-t", "a\nb", "a.png"], b"invalid tolerance $'a\\nb' (a whole number from 0 to 255)"),
        ]
        before = self.tree()
        for args, said in cases:
            with self.subTest(args=args):
                r = run(args, cwd=self.dir)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertEqual(r.stderr.splitlines(), [b"whitetrim: " + said, TRY])
                self.assertEqual(r.stdout, b"")
                self.assertEqual(self.tree(), before)

    def test_dash_leading_names_after_the_end_of_options_or_as_a_path(self):
        self.make("-x.png")
        for args in (["--", "-x.png"], ["./-x.png"], ["-t", "0", "--", "-x.png"]):
            with self.subTest(args=args):
                r = run(args, cwd=self.dir)
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                self.assert_trimmed(self.path("~-x.png"))
                os.remove(self.path("~-x.png"))
        r = run(["-x.png"], cwd=self.dir)
        self.assertEqual(r.returncode, 2)
        self.assertEqual(r.stderr.splitlines(),
                         [b"whitetrim: unknown option '-x' (in '-x.png')", TRY])

    def test_options_stand_anywhere_before_the_end_of_options(self):
        self.make("a.png")
        self.make("b.png")
        r = run(["a.png", "--print", "b.png", "-n"], cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.splitlines(),
                         [b"a.png: 10x8+3+2 of 20x14", b"b.png: 10x8+3+2 of 20x14"])
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.png", "b.png"])


class OutputPlaceTest(OptionsTestCase):
    def test_output_folder_gets_tilde_name_and_nothing_beside(self):
        self.make("a.png")
        self.make("b.jpg", "JPEG", box=(0, 0, 7, 7), size=(24, 16))
        os.mkdir(self.path("out"))
        for folder in ["out", "out/", os.path.join(self.dir, "out")]:
            with self.subTest(folder=folder):
                r = run(["-o", folder, "a.png", "b.jpg"], cwd=self.dir)
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                self.assertEqual(sorted(os.listdir(self.path("out"))), ["~a.png", "~b.jpg"])
                self.assert_trimmed(self.path("out/~a.png"))
                self.assertEqual(pixels(self.path("out/~b.jpg"))[:2], (8, 8))
                self.assertEqual(sorted(os.listdir(self.dir)), ["a.png", "b.jpg", "out"])
                shutil.rmtree(self.path("out"))
                os.mkdir(self.path("out"))

    def test_output_folder_that_is_the_pictures_own(self):
        self.make("a.png")
        for folder in [".", self.dir]:
            with self.subTest(folder=folder):
                r = run(["--output-dir=" + folder, "a.png"], cwd=self.dir)
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                self.assertEqual(sorted(os.listdir(self.dir)), ["a.png", "~a.png"])
                self.assert_trimmed(self.path("~a.png"))
                os.remove(self.path("~a.png"))

    def test_output_folder_that_does_not_exist(self):
        self.make("a.png")
        before = self.tree()
        r = run(["-o", "missing", "a.png"], cwd=self.dir)
        self.assert_failed(r, "can't save image! (cannot create a file in its folder)")
        self.assertEqual(self.tree(), before)

    def test_output_folder_that_is_read_only(self):
        self.make("a.png")
        os.mkdir(self.path("out"))
        os.chmod(self.path("out"), 0o555)
        as_user = None
        if os.geteuid() == 0:
            # Permissions bind root only as another user: run as nobody, who
            # may read the picture and enter the folders.
            os.chmod(self.dir, 0o755)
            os.chmod(self.path("a.png"), 0o644)

            def as_user():
                os.setgid(65534)
                os.setuid(65534)
        before = self.tree()
        try:
            r = subprocess.run([BIN, "-o", "out", "a.png"], cwd=self.dir, capture_output=True,
                               timeout=60, env=no_display(), preexec_fn=as_user)
        finally:
            os.chmod(self.path("out"), 0o755)
        self.assert_failed(r, "can't save image! (cannot create a file in its folder)")
        self.assertEqual(self.tree(), before)

    def test_in_place_keeps_a_private_mode_and_the_format(self):
        for name, fmt in [("a.png", "PNG"), ("b.bmp", "BMP"), ("c.jpg", "JPEG")]:
            with self.subTest(name=name):
                box = (8, 8, 15, 15) if fmt == "JPEG" else BOX
                path = self.make(name, fmt, box=box, size=(24, 24))
                os.chmod(path, 0o600)
                r = run(["--in-place", name], cwd=self.dir)
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o600)
                with Image.open(path) as written:
                    self.assertEqual(written.format, fmt)
                    self.assertEqual(written.size, (box[2] - box[0] + 1, box[3] - box[1] + 1))
                self.assertEqual(sorted(os.listdir(self.dir)),
                                 sorted(n for n in ["a.png", "b.bmp", "c.jpg"] if n <= name))

    def test_in_place_with_nothing_to_trim_leaves_the_picture_as_it_is(self):
        path = self.make("a.png", box=(0, 0, W - 1, H - 1))
        os.utime(path, (1000000000, 1000000000))
        before = self.tree()
        r = run(["--in-place", "--print=json", "a.png"], cwd=self.dir)
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertEqual(self.tree(), before)
        self.assertEqual(os.stat(path).st_mtime, 1000000000)
        line = json.loads(r.stdout)
        self.assertEqual((line["outcome"], line["changed"], line["output"]),
                         ("not written", False, None))

    def test_in_place_that_fails_or_is_killed_keeps_the_original(self):
        # Noise compresses badly: more than the 4 KiB a file may have.
        noise = Image.frombytes("RGB", (120, 90), os.urandom(120 * 90 * 3))
        framed = Image.new("RGB", (124, 94), (255, 255, 255))
        framed.paste(noise, (2, 2))
        framed.save(self.path("noise.bmp"), "BMP")

        def small_files():
            resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))

        before = self.tree()
        r = subprocess.run([BIN, "--in-place", "noise.bmp"], cwd=self.dir, capture_output=True,
                           timeout=60, env=no_display(), preexec_fn=small_files)
        self.assert_failed(r, "can't save image!")
        self.assertEqual(self.tree(), before)

        # Killed outright while it writes: the picture is whole, and no
        # temporary is left where the system writes one without a name.
        side = 2400
        big = Image.frombytes("RGB", (side, side), os.urandom(side * side * 3))
        framed = Image.new("RGB", (side + 2, side + 2), (255, 255, 255))
        framed.paste(big, (1, 1))
        framed.save(self.path("big.png"), "PNG", compress_level=0)
        with open(self.path("big.png"), "rb") as f:
            original = f.read()
        process = subprocess.Popen([BIN, "--in-place", "big.png"], cwd=self.dir,
                                   env=no_display(), stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 60
        while not writers_in(self.dir, [process.pid]):
            self.assertIsNone(process.poll(), "ended before it began writing")
            self.assertLess(time.monotonic(), deadline)
            time.sleep(0.005)
        process.send_signal(signal.SIGKILL)
        process.wait(timeout=60)
        with open(self.path("big.png"), "rb") as f:
            self.assertEqual(f.read(), original)
        self.assertEqual(sorted(os.listdir(self.dir)), ["big.png", "noise.bmp"])


class WriteNothingTest(OptionsTestCase):
    def test_dry_run_and_check_write_nothing_anywhere(self):
        self.make("a.png")
        self.make("b.png", box=(0, 0, W - 1, H - 1))
        os.mkdir(self.path("out"))
        before = self.tree()
        for args in (["-n"], ["--dry-run"], ["--check"], ["-n", "-o", "out"],
                     ["--check", "-o", "out"], ["-n", "--in-place"], ["--check", "--in-place"],
                     ["--dry-run", "--print=json", "--lossless"]):
            with self.subTest(args=args):
                r = run(args + ["a.png", "b.png"], cwd=self.dir)
                self.assertEqual(r.returncode, 1 if "--check" in args else 0, r.stderr)
                self.assertEqual(self.tree(), before)

    def test_check_lists_what_would_change_and_says_so_in_its_status(self):
        self.make("trimmed.png", box=(0, 0, W - 1, H - 1))
        self.make("margin.png")
        self.make("also margin.png")
        r = run(["--check", "trimmed.png"], cwd=self.dir)
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, b"", b""))
        r = run(["--check", "margin.png", "trimmed.png", "also margin.png"], cwd=self.dir)
        self.assertEqual((r.returncode, r.stderr), (1, b""))
        self.assertEqual(r.stdout.splitlines(), [b"margin.png", b"also margin.png"])
        # A failure is an error as ever.
        r = run(["--check", "trimmed.png", "missing.png"], cwd=self.dir)
        self.assertEqual(r.returncode, 1)
        self.assertIn(b"error: missing.png: can't load image! (no such file)", r.stderr)
        self.assertEqual(run(["--check", "-t"], cwd=self.dir).returncode, 2)


class PrintTest(OptionsTestCase):
    def test_print_lines_in_argument_order(self):
        names = ["p%02d.png" % i for i in range(12)]
        for i, name in enumerate(names):
            self.make(name, box=(i, 1, i + 3, 2 + i % 5))
        r = run(["--print"] + names + ["missing.png"], cwd=self.dir)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr.splitlines(),
                         [b"error: missing.png: can't load image! (no such file)"])
        expected = ["%s: 4x%d+%d+1 of 20x14" % (name, 2 + i % 5, i) for i, name in enumerate(names)]
        self.assertEqual(r.stdout.decode().splitlines(), expected)
        for name in names:
            self.assertTrue(os.path.exists(self.path("~" + name)))

    def test_print_json_objects(self):
        self.make("a.png")
        self.make('q"uo\\te.png')
        odd = os.fsencode(self.dir) + b"/odd\xff\n.png"
        shutil.copy(self.path("a.png"), odd)
        self.make("blank.png", box=(-1, -1, -1, -1))
        os.mkdir(self.path("out"))
        args = [b"--print=json", b"-o", b"out", b"a.png", b'q"uo\\te.png', b"odd\xff\n.png",
                b"blank.png"]
        r = subprocess.run([os.fsencode(BIN)] + args, cwd=self.dir, capture_output=True,
                           timeout=60, env=no_display())
        self.assertEqual(r.returncode, 1)
        lines = [json.loads(line) for line in r.stdout.splitlines()]
        self.assertEqual([os.fsencode(line["path"]) for line in lines], args[3:])
        for line, name in zip(lines[:3], ["a.png", 'q"uo\\te.png', "odd\udcff\n.png"]):
            self.assertEqual(line["width"], W)
            self.assertEqual(line["height"], H)
            self.assertEqual(line["box"], {"x": 3, "y": 2, "width": 10, "height": 8})
            self.assertEqual(line["removed"], {"top": 2, "right": 7, "bottom": 4, "left": 3})
            self.assertEqual(line["output"], "out/~" + name)
            self.assertEqual(line["outcome"], "written")
            self.assertIs(line["changed"], True)
            self.assert_trimmed(os.fsencode(self.dir) + b"/" + os.fsencode(line["output"]))
        self.assertEqual(lines[3]["outcome"], "error")
        self.assertEqual(lines[3]["error"], "kidding?!? that's a blank picture!")
        self.assertIsNone(lines[3]["box"])

    def test_print_with_dry_run_and_in_place(self):
        self.make("a.png")
        r = run(["--print=json", "-n", "a.png"], cwd=self.dir)
        line = json.loads(r.stdout)
        self.assertEqual((line["outcome"], line["output"], line["changed"]),
                         ("not written", None, True))
        r = run(["--print", "--in-place", "a.png"], cwd=self.dir)
        self.assertEqual(r.stdout, b"a.png: 10x8+3+2 of 20x14\n")
        self.assert_trimmed(self.path("a.png"))


class BatchTest(OptionsTestCase):
    def test_a_picture_named_with_its_own_output_is_skipped(self):
        self.make("a.png")
        self.make("b.png")
        self.assertEqual(run(["a.png"], cwd=self.dir).returncode, 0)
        with open(self.path("~a.png"), "rb") as f:
            first = f.read()
        # As a shell's *.png gives them.
        r = run(["a.png", "b.png", "~a.png"], cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr.splitlines(),
                         [b"note: ~a.png: skipped, it is the output of a.png"])
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.png", "b.png", "~a.png", "~b.png"])
        with open(self.path("~a.png"), "rb") as f:
            self.assertEqual(f.read(), first)
        os.mkdir(self.path("out"))
        r = run(["-o", "out", "a.png", "out/~a.png"], cwd=self.dir)
        self.assertEqual(r.stderr.splitlines(),
                         [b"note: out/~a.png: skipped, it is the output of a.png"])

    def test_gnu_parallel_spreads_a_batch_and_gathers_json(self):
        parallel = shutil.which("parallel")
        if parallel is None:
            self.skipTest("GNU parallel is not installed (scripts/install-deps.sh installs it)")
        names = ["p%d.png" % i for i in range(6)]
        for name in names:
            self.make(name)
        # The README's command with -S : alone, the local host, as a host
        # list names others; whitetrim found on the PATH as on each host.
        bin_folder = self.path("bin")
        os.mkdir(bin_folder)
        os.symlink(os.path.abspath(BIN), os.path.join(bin_folder, "whitetrim"))
        env = no_display()
        env["PATH"] = bin_folder + os.pathsep + env.get("PATH", "")
        r = subprocess.run(["bash", "-c", "parallel --will-cite -k -S : --wd . "
                            "whitetrim --print=json ::: p*.png > boxes.jsonl"],
                           cwd=self.dir, capture_output=True, timeout=300, env=env)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(self.path("boxes.jsonl"), "rb") as f:
            lines = [json.loads(line) for line in f.read().splitlines()]
        self.assertEqual([line["path"] for line in lines], names)
        for line in lines:
            self.assertEqual(line["outcome"], "written")
            self.assert_trimmed(self.path(line["output"]))


class LosslessTest(OptionsTestCase):
    """--lossless as wired here; the cut itself is the JPEG codec's
    (CutJpegLosslessly): until it is in, a JPEG is re-encoded with a note
    and test_a_jpeg_is_cut_on_block_boundaries fails."""

    def test_only_a_jpeg_written_as_jpeg_is_cut(self):
        self.make("a.png")
        r = run(["--lossless", "a.png"], cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr,
                         b"note: a.png: lossless: only a JPEG written as JPEG is cut; re-encoded\n")
        self.assert_trimmed(self.path("~a.png"))

    def test_a_jpeg_is_cut_on_block_boundaries(self):
        data = white_with_mark(64, 48, (21, 19, 40, 30))
        save_rgb(self.path("photo.jpg"), 64, 48, data, "JPEG", quality=90, subsampling=0)
        with Image.open(self.path("photo.jpg")) as im:
            decoded = list(im.convert("RGB").getdata())
        xs = [i % 64 for i, p in enumerate(decoded) if p != (255, 255, 255)]
        ys = [i // 64 for i, p in enumerate(decoded) if p != (255, 255, 255)]
        left, top, right, bottom = min(xs), min(ys), max(xs), max(ys)
        cut_left, cut_top = left - left % 8, top - top % 8  # 4:4:4: blocks of 8
        r = run(["--lossless", "--print", "photo.jpg"], cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        note = b""
        if (left, top) != (cut_left, cut_top):
            note = b"note: photo.jpg: lossless: kept %d more rows at the top, %d more columns " \
                   b"at the left\n" % (top - cut_top, left - cut_left)
        self.assertEqual(r.stderr, note)
        size = (right + 1 - cut_left, bottom + 1 - cut_top)
        self.assertEqual(r.stdout,
                         b"photo.jpg: %dx%d+%d+%d of 64x48\n" % (size + (cut_left, cut_top)))
        with Image.open(self.path("~photo.jpg")) as written:
            self.assertEqual(written.size, size)

    def test_a_damaged_jpeg_is_re_encoded_with_a_note(self):
        # Cut short: the decoder fills the missing rows and warns; the
        # transform refuses the data, so the picture is re-encoded.
        data = white_with_mark(64, 48, (21, 19, 40, 30))
        save_rgb(self.path("whole.jpg"), 64, 48, data, "JPEG", quality=90)
        with open(self.path("whole.jpg"), "rb") as f:
            whole = f.read()
        with open(self.path("cut.jpg"), "wb") as f:
            f.write(whole[:len(whole) * 2 // 3])
        r = run(["--lossless", "cut.jpg"], cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertRegex(r.stderr.decode(), r"note: cut\.jpg: lossless: the JPEG data cannot be cut "
                                            r"\(.+\); re-encoded")
        with Image.open(self.path("~cut.jpg")) as written:
            written.load()
            self.assertEqual(written.format, "JPEG")


SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
COMPLETION = os.path.join(SOURCE, "app", "bash_completion", "whitetrim")


class DocumentationTest(OptionsTestCase):
    """--help, the manual page and the bash completion list every option."""

    def help_options(self):
        """The options of the help's option lines ("  -t, --tolerance=N  ...")."""
        r = run(["--help"])
        options = set()
        for line in r.stdout.splitlines():
            if line.lstrip().startswith(b"-"):
                names = line.strip().split(b"  ")[0]
                options.update(re.findall(rb"--?[a-z-]*", names))
        return options

    def test_every_option_is_in_the_manual_and_the_completion(self):
        options = self.help_options()
        self.assertTrue({b"-t", b"--tolerance", b"--lossless", b"--check", b"-o",
                         b"--in-place", b"--print"} <= options, options)
        with open(os.path.join(SOURCE, "docs", "whitetrim.1.in"), "rb") as f:
            page = f.read().replace(b"\\-", b"-")
        with open(COMPLETION, "rb") as f:
            completion = f.read()
        for option in options:
            with self.subTest(option=option):
                # An option of the manual's own (.TP then .B/.BR), and a word
                # of the completion.
                self.assertTrue(re.search(rb"\.TP\n\.BR? ([^\n]* )?" + re.escape(option) +
                                          rb"(?![\w-])", page), option)
                self.assertTrue(re.search(rb"(?<![\w-])" + re.escape(option) + rb"(?![\w-])",
                                          completion), option)

    def complete(self, *words):
        """What the completion offers for the command line, the last word
        being completed, as bash splits it (with "=" a word of its own)."""
        script = ('source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); '
                  '_whitetrim; printf "%s\\n" "${COMPREPLY[@]}"')
        r = subprocess.run(["bash", "-c", script, "bash", COMPLETION, "whitetrim"] + list(words),
                           cwd=self.dir, capture_output=True, timeout=60, check=True)
        return [w for w in r.stdout.decode().split("\n") if w]

    def test_completion_offers_options_values_and_files(self):
        self.make("a.png")
        os.mkdir(self.path("out"))
        self.assertEqual(self.complete("--back"), ["--background="])
        self.assertEqual(self.complete("--background", "=", "t"), ["transparent"])
        self.assertEqual(self.complete("-b", ""), ["white", "black", "transparent", "auto", "#"])
        self.assertEqual(self.complete("--print=j"), ["--print=json"])
        self.assertEqual(self.complete("--effort=m"), ["--effort=max"])
        self.assertEqual(self.complete("--effort", ""), ["normal", "max"])
        self.assertEqual(self.complete("-o", ""), ["out"])
        self.assertEqual(self.complete("-t", ""), [])
        self.assertEqual(sorted(self.complete("")), ["a.png", "out"])
        self.assertEqual(self.complete("--", "-"), [])
        self.assertEqual(len(self.complete("-")), len(self.help_options()) + 1)  # and "--"

    def test_the_completion_is_installed_where_bash_completion_finds_it(self):
        build = os.environ.get("WHITETRIM_BUILD")
        if not build:
            self.skipTest("WHITETRIM_BUILD is not set (run through ctest)")
        prefix = self.path("prefix")
        subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True,
                       capture_output=True, timeout=120)
        installed = os.path.join(prefix, "share", "bash-completion", "completions", "whitetrim")
        with open(installed, "rb") as f, open(COMPLETION, "rb") as g:
            self.assertEqual(f.read(), g.read())


class MarginRuleTest(OptionsTestCase):
    """The margin rule's options as their help describes them. -b with a
    colour at tolerance 0 works on the exact rule; the tolerance, auto,
    transparent, the kept margin and the near-white note need the rules in
    trim/, and fail until those are in (FindTrimBox with a tolerance,
    AutoMarginRule, WithKeptMargin, NearWhiteTolerance); transparent needs
    the PNG decoder's alpha too."""

    def box_of(self, args, name):
        r = run(["--print=json", "-n"] + args + [name], cwd=self.dir)
        self.assertIn(r.returncode, (0, 1), r.stderr)
        line = json.loads(r.stdout)
        if line["box"] is None:
            return None
        box = line["box"]
        return (box["x"], box["y"], box["x"] + box["width"] - 1, box["y"] + box["height"] - 1)

    def test_a_background_colour_given(self):
        self.make("black.png", background=(0, 0, 0))
        self.make("grey.png", background=(0xE6, 0xE6, 0xE6))
        self.assertEqual(self.box_of(["-b", "black"], "black.png"), BOX)
        self.assertEqual(self.box_of(["--background=#E6E6E6"], "grey.png"), BOX)
        self.assertEqual(self.box_of([], "grey.png"), (0, 0, W - 1, H - 1))

    def test_tolerance_edges_on_each_channel_alone(self):
        for channel in range(3):
            for n in (1, 8, 100):
                with self.subTest(channel=channel, n=n):
                    margin = [255, 255, 255]
                    margin[channel] = 255 - n
                    name = "c%d_%d.png" % (channel, n)
                    self.make(name, background=tuple(margin))
                    self.assertEqual(self.box_of(["-t", str(n - 1)], name), (0, 0, W - 1, H - 1))
                    self.assertEqual(self.box_of(["-t", str(n)], name), BOX)
                    self.assertEqual(self.box_of(["-t%d" % (n + 1)], name), BOX)

    def test_auto_takes_the_corners_most_share(self):
        # Three corners grey, one white: grey, said in a note.
        data = [(0xE6, 0xE6, 0xE6)] * (W * H)
        for y in range(4, 8):
            for x in range(5, 9):
                data[y * W + x] = MARK
        data[0] = (255, 255, 255)
        save_rgb(self.path("grey.png"), W, H, data, "PNG")
        r = run(["-b", "auto", "--print", "grey.png"], cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr, b"note: grey.png: background #e6e6e6 (from its corners)\n")
        # The white corner is not the background: the box reaches it.
        self.assertEqual(r.stdout, b"grey.png: 9x8+0+0 of 20x14\n")
        # Corners that disagree two to two: the top-left's pair wins.
        data = [(0, 0, 0) if x < W // 2 else (255, 255, 255) for y in range(H) for x in range(W)]
        save_rgb(self.path("halves.png"), W, H, data, "PNG")
        r = run(["-b", "auto", "-n", "halves.png"], cwd=self.dir)
        self.assertEqual(r.stderr, b"note: halves.png: background #000000 (from its corners)\n")

    def test_transparent_keeps_white_content_on_a_transparent_margin(self):
        # Needs the PNG decoder's alpha as well.
        im = Image.new("RGBA", (W, H), (0, 0, 0, 0))
        im.paste((255, 255, 255, 255), (4, 3, 9, 7))   # white text
        im.paste((30, 30, 30, 2), (15, 10, 17, 12))    # alpha 2: as good as transparent
        im.save(self.path("logo.png"))
        self.assertEqual(self.box_of(["-b", "transparent"], "logo.png"), (4, 3, 16, 11))
        self.assertEqual(self.box_of(["-b", "transparent", "-t", "1"], "logo.png"), (4, 3, 16, 11))
        self.assertEqual(self.box_of(["-b", "transparent", "-t2"], "logo.png"), (4, 3, 8, 6))

    def test_a_kept_margin_within_the_picture(self):
        self.make("a.png")
        self.assertEqual(self.box_of(["-m", "1"], "a.png"), (2, 1, 13, 10))
        self.assertEqual(self.box_of(["-m3"], "a.png"), (0, 0, 15, 12))
        self.assertEqual(self.box_of(["--margin=1000"], "a.png"), (0, 0, W - 1, H - 1))

    def test_near_white_margin_gets_a_hint_with_the_default_rule_only(self):
        self.make("paper.png", background=(250, 247, 252))
        r = run(["paper.png"], cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr, b"note: paper.png: nothing trimmed: its margin is near-white, "
                                   b"not pure white (try -t 8)\n")
        r = run(["-t", "8", "paper.png"], cwd=self.dir)
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assert_trimmed(self.path("~paper.png"))


if __name__ == "__main__":
    unittest.main()
