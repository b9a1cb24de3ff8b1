"""Several pictures in one run: they are trimmed at once, on threads of the
one process, one a core, yet reported exactly as one after the other would
report them. A signal to the run leaves every picture whole or untouched
and no temporary file; the run never has more threads than cores and two.

`taskset -c 0` gives the program one core, so it trims the pictures one
after the other: that run is the yardstick."""

import os
import pty
import select
import shutil
import signal
import subprocess
import time
import unittest

from PIL import Image

from e2e_support import (BIN, TempDirTestCase, children_of, pixels, run, save_rgb, slow_picture,
                          white_with_mark, writers_in)

TIMEOUT = 120


def cores():
    return len(os.sched_getaffinity(0))


@unittest.skipIf(cores() < 2, "one core: pictures run one after the other")
class BatchTest(TempDirTestCase):
    def temporaries(self):
        return [n for n in os.listdir(self.dir) if n.startswith(".~")]

    def wait_for_writers(self, program):
        """Once the run writes an output (whose temporary may have no
        name)."""
        deadline = time.monotonic() + TIMEOUT
        while not (writers := writers_in(self.dir, [program.pid])):
            self.assertIsNone(program.poll(), "ended before writing")
            self.assertLess(time.monotonic(), deadline, "no job began writing")
            time.sleep(0.01)
        return writers

    def test_messages_and_status_are_those_of_one_picture_after_the_other(self):
        names = []
        for i, fmt in enumerate(["PNG", "JPEG", "PNG", "BMP", "JPEG", "PNG"]):
            ext = {"PNG": "png", "JPEG": "jpg", "BMP": "bmp"}[fmt]
            name = "p%d.%s" % (i, ext)
            save_rgb(self.path(name), 64, 48, white_with_mark(64, 48, (3 + i, 4, 40, 30 + i), (20 * i, 90, 40)),
                     fmt, **({"quality": 95} if fmt == "JPEG" else {}))
            names.append(name)
        save_rgb(self.path("blank.png"), 20, 20, [(255, 255, 255)] * 400, "PNG")
        # Failures in the middle: a blank picture, a missing one, no such format.
        with open(self.path("notes.txt"), "wb") as f:
            f.write(b"not a picture")
        args = names[:2] + ["blank.png", "missing.png"] + names[2:4] + ["notes.txt"] + names[4:]

        at_once = run(args, cwd=self.dir)
        written = {n: pixels(self.path("~" + n)) for n in names}
        for n in names:
            os.remove(self.path("~" + n))
        one_by_one = subprocess.run(["taskset", "-c", "0", BIN] + args, cwd=self.dir,
                                    capture_output=True, timeout=TIMEOUT,
                                    env={k: v for k, v in os.environ.items() if k != "DISPLAY"})

        self.assertEqual(at_once.returncode, 1)
        self.assertEqual(one_by_one.returncode, 1)
        self.assertEqual(at_once.stderr, one_by_one.stderr)
        self.assertEqual(at_once.stderr.splitlines(), [
            b"error: blank.png: kidding?!? that's a blank picture!",
            b"error: missing.png: can't load image! (no such file)",
            b"error: notes.txt: can't load image! (not a BMP, ICO, PNG or JPEG file)"])
        for n in names:
            self.assertEqual(written[n], pixels(self.path("~" + n)), n)
        self.assertEqual(self.temporaries(), [])

        good = run(names, cwd=self.dir)
        self.assertEqual((good.returncode, good.stderr), (0, b""))

    def test_a_signal_to_the_run_leaves_pictures_whole_or_untouched(self):
        names = ["a.png", "b.png", "c.png", "d.png"]
        for n in names:
            slow_picture(self.path(n))
        program = subprocess.Popen([BIN] + names, cwd=self.dir, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        try:
            self.wait_for_writers(program)
            self.assertEqual(children_of(program.pid), [])
            program.send_signal(signal.SIGTERM)
            program.communicate(timeout=TIMEOUT)
        finally:
            if program.poll() is None:
                program.kill()
        self.assertEqual(program.returncode, -signal.SIGTERM)
        self.assertEqual(self.temporaries(), [])
        # Only whole outputs, each of a picture that had been finished.
        for n in os.listdir(self.dir):
            if n.startswith("~"):
                with Image.open(self.path(n)) as written:
                    self.assertEqual(written.size, (2180, 2180))

    def test_a_large_batch_never_runs_more_threads_than_cores_and_two(self):
        names = ["p%04d.png" % i for i in range(2000)]
        data = white_with_mark(24, 16, (3, 2, 20, 12), (40, 90, 160))
        save_rgb(self.path(names[0]), 24, 16, data, "PNG")
        for n in names[1:]:
            shutil.copy(self.path(names[0]), self.path(n))
        # One large picture too, whose deflate is cut into pieces.
        slow_picture(self.path("large.png"))
        program = subprocess.Popen([BIN] + names + ["large.png"], cwd=self.dir,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        most = 0
        try:
            while program.poll() is None:
                try:
                    with open("/proc/%d/status" % program.pid) as f:
                        threads = [int(line.split()[1]) for line in f
                                   if line.startswith("Threads:")]
                except OSError:
                    break
                most = max([most] + threads)
                time.sleep(0.002)
            _, err = program.communicate(timeout=TIMEOUT)
        finally:
            if program.poll() is None:
                program.kill()
        self.assertEqual(program.returncode, 0, err)
        self.assertGreater(most, 1)
        self.assertLessEqual(most, cores() + 2)
        self.assertTrue(os.path.exists(self.path("~p1999.png")))

    def test_progress_line_only_on_a_terminal(self):
        names = ["a.png", "b.png", "c.png"]
        for n in names:
            save_rgb(self.path(n), 30, 20, white_with_mark(30, 20, (2, 2, 9, 9)), "PNG")
        save_rgb(self.path("blank.png"), 20, 20, [(255, 255, 255)] * 400, "PNG")
        args = names[:2] + ["blank.png"] + names[2:]

        main, secondary = pty.openpty()
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        program = subprocess.Popen([BIN] + args, cwd=self.dir, stdout=subprocess.DEVNULL,
                                   stderr=secondary, env=env)
        os.close(secondary)
        seen = b""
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
        os.close(main)
        self.assertEqual(program.wait(timeout=TIMEOUT), 1)
        self.assertIn(b"\r1/4 a.png\x1b[K", seen)
        self.assertIn(b"\r4/4 c.png\x1b[K", seen)
        # The error line stands on its own line, and the progress is cleared
        # before it and at the end.
        self.assertIn(b"\r\x1b[Kerror: blank.png: kidding?!? that's a blank picture!\r\n", seen)
        self.assertTrue(seen.endswith(b"\r\x1b[K"), seen)

        piped = run(args, cwd=self.dir)
        self.assertEqual(piped.stderr, b"error: blank.png: kidding?!? that's a blank picture!\n")


@unittest.skipIf(shutil.which("tmux") is None, "tmux is not installed")
class CtrlCOnATerminalTest(TempDirTestCase):
    """Ctrl-C on a narrow terminal: the terminal echoes ^C after the progress
    line, and that echo must not wrap, or the line cleared would be the next
    one and the progress would stay on screen."""

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.server, "-f", "/dev/null"] + list(args),
                              capture_output=True, check=True, timeout=30).stdout

    def screen(self):
        return self.tmux("capture-pane", "-p", "-t", "wt").decode("utf-8", "replace")

    def wait_for(self, condition, what):
        deadline = time.monotonic() + TIMEOUT
        while not condition(self.screen()):
            self.assertLess(time.monotonic(), deadline, "%s:\n%s" % (what, self.screen()))
            time.sleep(0.05)

    def test_no_progress_stays_after_ctrl_c_on_50_columns(self):
        # Names long enough for the progress line to fill the terminal.
        names = ["scan_page_%d_with_a_rather_long_name_indeed.png" % i for i in range(6)]
        slow_picture(self.path(names[0]))
        for n in names[1:]:
            shutil.copy(self.path(names[0]), self.path(n))
        self.server = "whitetrim-e2e-%d" % os.getpid()
        self.tmux("new-session", "-d", "-s", "wt", "-x", "50", "-y", "10",
                  "env", "-u", "DISPLAY", "PS1=READY> ", "bash", "--norc", "--noprofile", "-i")
        try:
            self.wait_for(lambda text: "READY>" in text, "no prompt")
            # The program goes by a short name, so that the command line
            # fits on one line wherever the build lies.
            self.tmux("send-keys", "-t", "wt", "cd '%s' && w='%s' && clear" % (self.dir, BIN),
                      "Enter")
            self.wait_for(lambda text: text.strip() == "READY>", "no clear screen")
            self.tmux("send-keys", "-t", "wt", '"$w" *.png', "Enter")
            self.wait_for(lambda text: "_indeed.png" in text.split("\n", 1)[1], "no progress")
            self.tmux("send-keys", "-t", "wt", "C-c")
            self.wait_for(lambda text: text.count("READY>") == 2, "the run did not end")
            lines = [line for line in self.screen().splitlines() if line.strip()]
        finally:
            subprocess.run(["tmux", "-L", self.server, "kill-server"], capture_output=True)
        self.assertEqual(len(lines), 2, lines)
        self.assertTrue(lines[0].startswith("READY> "), lines)
        self.assertEqual(lines[1].strip(), "READY>", lines)


if __name__ == "__main__":
    unittest.main()
