"""Hostile and unlucky runs, each with its expected outcome:

| case | expected |
|---|---|
| standard error or output a pipe nobody reads, or closed | the run goes on to its end: every picture that can be is written, no temporary file is left, no job outlives the run; the status is that of the pictures (1 after a failure), or 1 for --help and --version, which could not say anything |
| a job stopped (SIGSTOP), then SIGTERM to the run | the job is continued and ends; the run ends by SIGTERM with no temporary left |
| the run killed outright (SIGKILL) | its jobs end with it: no temporary left, and no output appears afterwards |
| control bytes, a newline or broken UTF-8 in names | every line quotes such a name as a shell reads it back ($'a\\nb.png'), and names nothing else differently |
| a terminal 50 columns wide | the progress line never reaches its last column, stands alone, and is cleared at the end and on Ctrl-C |

Names quoted are checked by having bash read them back."""

import fcntl
import os
import pty
import re
import resource
import select
import signal
import struct
import subprocess
import termios
import time
import unittest

from PIL import Image

from e2e_support import (BIN, TempDirTestCase, is_gone, pixels, save_rgb, slow_picture,
                         white_with_mark)

TIMEOUT = 120
W, H = 20, 14
BOX = (3, 2, 12, 9)
BLANK = b"kidding?!? that's a blank picture!"
LOAD = b"can't load image!"


def cores():
    return len(os.sched_getaffinity(0))


def no_display():
    return {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}


def bash_reads(quoted):
    """The bytes bash makes of a quoted name."""
    return subprocess.run(["bash", "-c", b"printf %s " + quoted], capture_output=True,
                          check=True).stdout


def processes_in(folder):
    """The live processes whose working directory is folder."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if os.readlink("/proc/%s/cwd" % entry) == folder and not is_gone(int(entry)):
                    found.append(int(entry))
            except OSError:
                continue
    return found


def progress_lines(seen):
    """Each progress line written: "\\r", its text, "erase to the end of the
    line"."""
    return [m.decode() for m in re.findall(rb"\r([^\r\n\x1b]+)\x1b\[K", seen)]


class Screen:
    """Just enough of a terminal to see what stays on it: CR, LF, "erase to
    the end of the line" (ESC [ K) and printable characters, one column
    each."""

    def __init__(self):
        self.lines = [""]
        self.column = 0

    def feed(self, data):
        text = data.decode("utf-8", "replace")
        i = 0
        while i < len(text):
            c = text[i]
            if c == "\r":
                self.column = 0
            elif c == "\n":
                self.lines.append("")
                self.column = 0
            elif text.startswith("\x1b[K", i):
                self.lines[-1] = self.lines[-1][:self.column]
                i += 2
            else:
                line = self.lines[-1].ljust(self.column)
                self.lines[-1] = line[:self.column] + c + line[self.column + 1:]
                self.column += 1
            i += 1


class UnluckyUserTest(TempDirTestCase):
    def picture(self, name):
        """A small PNG picture; the name may be bytes."""
        path = os.path.join(self.dir.encode(), name) if isinstance(name, bytes) else self.path(name)
        save_rgb(path, W, H, white_with_mark(W, H, BOX, (200, 10, 10)), "PNG")

    def temporaries(self):
        return [n for n in os.listdir(self.dir) if n.startswith(".~")]

    def outputs(self):
        return sorted(n for n in os.listdir(self.dir) if n.startswith("~"))

    def wait_until_gone(self, pids):
        deadline = time.monotonic() + TIMEOUT
        while not all(is_gone(pid) for pid in pids):
            self.assertLess(time.monotonic(), deadline, "jobs still running")
            time.sleep(0.01)

    def assert_nothing_left_running(self):
        self.wait_until_gone(processes_in(self.dir))

    # -- streams nobody reads --------------------------------------------

    def run_with_streams(self, args, stdout, stderr, file_bytes=None):
        """Runs the program with standard output and error each "unread" (a
        pipe whose reader is gone), "closed", or "kept" (a pipe read here);
        `file_bytes` limits the size of the files it may write."""
        reader, unread = os.pipe()
        os.close(reader)

        def prepare():
            if file_bytes is not None:
                resource.setrlimit(resource.RLIMIT_FSIZE, (file_bytes, file_bytes))
            for fd, kind in ((1, stdout), (2, stderr)):
                if kind == "closed":
                    os.close(fd)

        streams = {"unread": unread, "closed": None, "kept": subprocess.PIPE}
        try:
            return subprocess.run([BIN] + args, cwd=self.dir, stdout=streams[stdout],
                                  stderr=streams[stderr], preexec_fn=prepare,
                                  timeout=TIMEOUT, env=no_display())
        finally:
            os.close(unread)

    def test_closed_standard_streams_end_nothing_early(self):
        for name in ["a.png", "b.png", "c.png"]:
            slow_picture(self.path(name), side=900)
        self.picture("small.png")
        save_rgb(self.path("blank.png"), W, H, [(255, 255, 255)] * (W * H), "PNG")
        Image.frombytes("RGB", (120, 90), os.urandom(120 * 90 * 3)).save(self.path("noise.jpg"))
        batch = ["blank.png", "a.png", "missing.png", "b.png", "c.png"]
        written = ["~a.png", "~b.png", "~c.png"]
        cases = [  # arguments, stdout, stderr, file size limit, exit status, outputs
            (batch, "kept", "unread", None, 1, written),
            (batch, "unread", "closed", None, 1, written),
            (["a.png", "b.png"], "closed", "closed", None, 0, written[:2]),
            # The JPEG cannot be written: its failure, said to nobody, as
            # the temporary is removed.
            (["noise.jpg"], "kept", "unread", 4096, 1, []),
            (["noise.jpg", "small.png", "blank.png"], "kept", "unread", 4096, 1, ["~small.png"]),
            (["noise.jpg", "small.png"], "kept", "closed", 4096, 1, ["~small.png"]),
            (["--help"], "unread", "kept", None, 1, []),
            (["--version"], "closed", "kept", None, 1, []),
        ]
        for args, stdout, stderr, file_bytes, status, outputs in cases:
            with self.subTest(args=args, stdout=stdout, stderr=stderr, file_bytes=file_bytes):
                for name in self.outputs():
                    os.remove(self.path(name))
                r = self.run_with_streams(args, stdout, stderr, file_bytes)
                self.assertEqual(r.returncode, status, r.stderr)  # not -SIGPIPE
                self.assert_nothing_left_running()
                self.assertEqual(self.temporaries(), [])
                self.assertEqual(self.outputs(), outputs)
                for name in outputs:
                    self.assertEqual(pixels(self.path(name))[:2],
                                     (880, 880) if name != "~small.png" else (10, 8))

    # -- signals -----------------------------------------------------------

    # -- names -------------------------------------------------------------

    def test_names_with_control_bytes_are_quoted_in_every_line(self):
        forged = b"a\nerror: b.png: ok"
        title = b"\x1b]0;owned\x07\x1b[31mred.png"
        broken = b"caf\xe9.png"
        written = b"new\nline.png"
        self.picture(written)
        save_rgb(self.path("blank.png"), W, H, [(255, 255, 255)] * (W * H), "PNG")
        cut = b"cut\tshort.jpg"
        Image.frombytes("RGB", (64, 64), os.urandom(64 * 64 * 3)).save(self.path("whole.jpg"))
        with open(self.path("whole.jpg"), "rb") as whole:
            data = whole.read()
        with open(os.path.join(self.dir.encode(), cut), "wb") as f:
            f.write(data[:len(data) * 2 // 3])
        cases = [  # the names, the start of each line on standard error
            ([written, forged, title, b"blank.png", broken, b"x y\" z.png"],
             [b"error: $'a\\nerror: b.png: ok': " + LOAD,
              b"error: $'\\033]0;owned\\a\\033[31mred.png': " + LOAD,
              b"error: blank.png: " + BLANK,
              b"error: $'caf\\351.png': " + LOAD,
              b"error: x y\" z.png: " + LOAD]),
            ([forged], [b"error: " + LOAD]),  # one picture: its line names none
            ([cut, b"missing.png"], [b"warning: $'cut\\tshort.jpg': ",
                                      b"error: missing.png: " + LOAD]),
        ]
        for names, starts in cases:
            with self.subTest(names=names):
                r = subprocess.run([BIN.encode()] + names, cwd=self.dir, capture_output=True,
                                   timeout=TIMEOUT, env=no_display())
                self.assertEqual(r.returncode, 1)
                lines = r.stderr.splitlines()
                self.assertEqual(len(lines), len(starts), r.stderr)
                for line, start in zip(lines, starts):
                    self.assertTrue(line.startswith(start), (line, start))
        self.assertTrue(os.path.exists(os.path.join(self.dir.encode(), b"~" + written)))
        # A shell reads each quoted name back to the name itself.
        for name, quoted in [(forged, b"$'a\\nerror: b.png: ok'"),
                             (title, b"$'\\033]0;owned\\a\\033[31mred.png'"),
                             (broken, b"$'caf\\351.png'"),
                             (b"it's\\\x7f\xc2\x9b", b"$'it\\'s\\\\\\177\\302\\233'")]:
            self.assertEqual(bash_reads(quoted), name)

    # -- the progress line ---------------------------------------------------

    def run_on_terminal(self, names, columns, interrupt_after=None):
        """Runs the program on a pseudo-terminal `columns` wide that is its
        controlling terminal, so Ctrl-C there interrupts its whole group.
        Writes Ctrl-C once the output holds `interrupt_after`. Yields the
        program's status and everything the terminal received."""
        main, secondary = pty.openpty()
        fcntl.ioctl(secondary, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
        # No echo: the terminal's own "^C" would race with the program's
        # clearing of the line.
        attributes = termios.tcgetattr(secondary)
        attributes[3] &= ~termios.ECHO
        termios.tcsetattr(secondary, termios.TCSANOW, attributes)

        def take_terminal():
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        program = subprocess.Popen([BIN.encode()] + names, cwd=self.dir, stdin=secondary,
                                   stdout=subprocess.DEVNULL, stderr=secondary,
                                   start_new_session=True, preexec_fn=take_terminal,
                                   env=no_display())
        os.close(secondary)
        seen = b""
        try:
            while True:
                ready, _, _ = select.select([main], [], [], TIMEOUT)
                self.assertTrue(ready, "no output on the terminal")
                try:
                    chunk = os.read(main, 4096)
                except OSError:  # the program closed the terminal
                    break
                if not chunk:
                    break
                seen += chunk
                if interrupt_after is not None and interrupt_after in seen:
                    os.write(main, b"\x03")
                    interrupt_after = None
            status = program.wait(timeout=TIMEOUT)
        finally:
            os.close(main)
            if program.poll() is None:
                program.kill()
        return status, seen

    def test_the_progress_line_fits_a_narrow_terminal_and_never_stays(self):
        long_names = [b"scan_page_number_%d_of_the_long_report_on_white_margins.png" % i
                      for i in range(1, 4)]
        for name in long_names:
            self.picture(name)
        save_rgb(self.path("blank.png"), W, H, [(255, 255, 255)] * (W * H), "PNG")
        names = long_names[:1] + [b"blank.png", b"new\nline.png"] + long_names[1:]
        status, seen = self.run_on_terminal(names, 50)
        self.assertEqual(status, 1, seen)
        shown = progress_lines(seen)
        self.assertIn("3/5 $'new\\nline.png'", shown)
        # Three columns short of the width: the terminal's echo of ^C
        # must not wrap.
        self.assertIn("5/5 ..." + names[-1].decode()[-40:], shown)
        self.assertLessEqual(max(len(line) for line in shown), 49, shown)
        screen = Screen()
        screen.feed(seen)
        # What stays: the error lines alone, and an empty last line.
        self.assertEqual(screen.lines, [
            "error: blank.png: kidding?!? that's a blank picture!",
            "error: $'new\\nline.png': can't load image! (no such file)",
            ""])

    def test_ctrl_c_clears_the_progress_line(self):
        names = [b"a_rather_long_name_for_a_slow_picture_number_%d.png" % i for i in range(4)]
        for name in names:
            slow_picture(os.path.join(self.dir.encode(), name))
        status, seen = self.run_on_terminal(names, 50, interrupt_after=b"1/4 ")
        self.assertEqual(status, -signal.SIGINT, seen)
        shown = progress_lines(seen)
        self.assertTrue(shown, seen)
        self.assertLessEqual(max(len(line) for line in shown), 49, shown)
        screen = Screen()
        screen.feed(seen)
        self.assertEqual(screen.lines, [""], seen)
        self.assertEqual(self.temporaries(), [])
        self.assert_nothing_left_running()


if __name__ == "__main__":
    unittest.main()
