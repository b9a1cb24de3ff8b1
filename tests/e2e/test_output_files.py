"""What writing an output leaves behind, and what a picture replaced in place
keeps:

| case | expected |
|---|---|
| a run killed outright (SIGKILL), one picture or a batch, while it writes or at a random moment; the output new or replacing an earlier one | no hidden `.NAME.*` temporary is left; each output is absent, as it was, or whole |
| --in-place run by root on a picture of another user and group, mode 0640, with an ACL and a user attribute | its owner, group, mode and attributes are kept |
| --in-place by a user who may write the picture but cannot give it back to its owner | "can't save image!" with the cause, status 1, the picture as it was |
"""

import errno
import os
import random
import shutil
import struct
import subprocess
import tempfile
import time
import unittest

from PIL import Image

from e2e_support import (BIN, TempDirTestCase, save_rgb, slow_picture, white_with_mark,
                         writers_in)

TIMEOUT = 60
SIDE = 1400  # a third of a second to write: long enough to be killed mid-write
TRIMMED_SIDE = SIDE - 20


def no_display():
    return {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}


class KilledRunTest(TempDirTestCase):
    @classmethod
    def setUpClass(cls):
        cls.originals = tempfile.mkdtemp(prefix="whitetrim-e2e-")
        slow_picture(os.path.join(cls.originals, "p.png"), SIDE)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.originals, ignore_errors=True)

    def setUp(self):
        super().setUp()
        seed = random.randrange(1 << 30)
        self.random = random.Random(seed)
        self.seed = seed

    def pictures(self, names):
        for n in names:
            shutil.copyfile(os.path.join(self.originals, "p.png"), self.path(n))

    def start(self, names):
        return subprocess.Popen([BIN] + names, cwd=self.dir, env=no_display(),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def wait_for_writers(self, program, pids):
        """The processes of pids() writing an output, once there is one."""
        deadline = time.monotonic() + TIMEOUT
        while True:
            found = writers_in(self.dir, pids())
            if found:
                return found
            self.assertIsNone(program.poll(), "ended before writing")
            self.assertLess(time.monotonic(), deadline, "nothing was written")
            time.sleep(0.002)

    def assert_nothing_half_done(self, names, earlier):
        why = "seed %d" % self.seed
        self.assertEqual([n for n in os.listdir(self.dir) if n.startswith(".")], [], why)
        for n in names:
            output = self.path("~" + n)
            if not os.path.exists(output):
                continue
            with open(output, "rb") as f:
                if f.read() == earlier:
                    continue
            with Image.open(output) as written:
                written.load()
                self.assertEqual(written.size, (TRIMMED_SIDE, TRIMMED_SIDE), why)

    def test_a_run_killed_outright_leaves_no_temporary(self):
        self.pictures(["p.png"])
        earlier = b"an earlier output"
        for attempt in range(10):
            with self.subTest(attempt=attempt):
                # Half the runs replace an earlier output, half make a new one.
                if attempt % 2:
                    with open(self.path("~p.png"), "wb") as f:
                        f.write(earlier)
                elif os.path.exists(self.path("~p.png")):
                    os.remove(self.path("~p.png"))
                program = self.start(["p.png"])
                try:
                    if attempt < 7:
                        self.wait_for_writers(program, lambda: [program.pid])
                        time.sleep(self.random.uniform(0, 0.1))
                    else:
                        time.sleep(self.random.uniform(0, 0.4))
                    program.kill()
                    program.wait(timeout=TIMEOUT)
                finally:
                    if program.poll() is None:
                        program.kill()
                self.assert_nothing_half_done(["p.png"], earlier)

    def test_a_batch_killed_outright_leaves_no_temporary(self):
        names = ["a.png", "b.png", "c.png", "d.png"]
        self.pictures(names)
        for attempt in range(4):
            with self.subTest(attempt=attempt):
                for n in os.listdir(self.dir):
                    if n.startswith("~"):
                        os.remove(self.path(n))
                program = self.start(names)
                try:
                    self.wait_for_writers(program, lambda: [program.pid])
                    time.sleep(self.random.uniform(0, 0.1 + 0.2 * attempt))
                    program.kill()
                    program.wait(timeout=TIMEOUT)
                finally:
                    if program.poll() is None:
                        program.kill()
                self.assert_nothing_half_done(names, None)


# A POSIX access ACL as the system.posix_acl_access attribute holds it: the
# owner rw-, user 23456 r--, the group r--, the mask r--, others nothing.
def access_acl(user):
    entries = [(0x01, 6, 0xFFFFFFFF), (0x02, 4, user), (0x04, 4, 0xFFFFFFFF),
               (0x10, 4, 0xFFFFFFFF), (0x20, 0, 0xFFFFFFFF)]
    return struct.pack("<I", 2) + b"".join(struct.pack("<HHI", *e) for e in entries)


W, H = 30, 20
BOX = (4, 3, 20, 15)


@unittest.skipUnless(os.geteuid() == 0, "needs root, to own files by others")
class InPlaceOwnershipTest(TempDirTestCase):
    def picture(self, name, owner, group, mode):
        path = self.path(name)
        save_rgb(path, W, H, white_with_mark(W, H, BOX, (10, 120, 200)), "PNG")
        os.chown(path, owner, group)
        os.chmod(path, mode)
        return path

    def test_root_keeps_the_owner_group_mode_and_attributes(self):
        path = self.picture("p.png", 12345, 12345, 0o640)
        attributes = {"user.note": b"kept as it was"}
        try:
            os.setxattr(path, "user.note", attributes["user.note"])
        except OSError as e:
            if e.errno != errno.EOPNOTSUPP:
                raise
            attributes = {}
        try:
            os.setxattr(path, "system.posix_acl_access", access_acl(23456))
            attributes["system.posix_acl_access"] = access_acl(23456)
        except OSError as e:
            if e.errno != errno.EOPNOTSUPP:
                raise
        r = subprocess.run([BIN, "--in-place", "p.png"], cwd=self.dir, capture_output=True,
                           timeout=TIMEOUT, env=no_display())
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        status = os.stat(path)
        self.assertEqual((status.st_uid, status.st_gid, status.st_mode & 0o7777),
                         (12345, 12345, 0o640))
        self.assertEqual({n: os.getxattr(path, n) for n in os.listxattr(path)
                          if not n.startswith("security.")}, attributes)
        with Image.open(path) as written:
            self.assertEqual(written.size, (BOX[2] - BOX[0] + 1, BOX[3] - BOX[1] + 1))
        self.assertEqual(os.listdir(self.dir), ["p.png"])

    @unittest.skipUnless(shutil.which("setpriv"), "no setpriv")
    def test_a_user_who_cannot_give_it_back_is_refused(self):
        # The picture is another user's, writable by a group the runner is
        # in, in a folder anybody may write: replacing it would take it away
        # from its owner.
        os.chmod(self.dir, 0o777)
        path = self.picture("p.png", 23456, 12345, 0o664)
        with open(path, "rb") as f:
            before = f.read()
        r = subprocess.run(["setpriv", "--reuid=12345", "--regid=12345", "--clear-groups",
                            BIN, "--in-place", "p.png"], cwd=self.dir, capture_output=True,
                           timeout=TIMEOUT, env=no_display())
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertEqual(r.stderr,
                         b"error: can't save image! (cannot keep its owner, user 23456)\n")
        with open(path, "rb") as f:
            self.assertEqual(f.read(), before)
        status = os.stat(path)
        self.assertEqual((status.st_uid, status.st_gid, status.st_mode & 0o777),
                         (23456, 12345, 0o664))
        self.assertEqual(os.listdir(self.dir), ["p.png"])


if __name__ == "__main__":
    unittest.main()
