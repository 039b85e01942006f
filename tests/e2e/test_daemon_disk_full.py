"""An upload onto a file system that runs out of space: the daemon runs in a mount namespace of
its own where a 1 MiB tmpfs is mounted below the user's folder (so this needs root)."""

import ftplib
import io
import os
import shutil
import unittest

from harness import ROOT_MARK, wait_until
from daemon_harness import Daemon, ftp_state

# Mounts the small file system at $0, then becomes the daemon.
MOUNT_AND_RUN = 'mount -t tmpfs -o size=1m vortanfull "$0" && exec "$@"'


@unittest.skipUnless(os.geteuid() == 0 and shutil.which("unshare"),
                     "mounting a small file system needs root")
class DiskFull(unittest.TestCase):
    def setUp(self):
        self.daemon = Daemon(users=[{"Login": "u", "Password": "pw", "MaxUpSpeed": "0",
                                     "DirAccess_1": "255|" + ROOT_MARK}])
        self.addCleanup(self.daemon.remove)
        self.small = os.path.join(self.daemon.root, "small")
        os.mkdir(self.small)
        self.daemon.start(wrapper=["unshare", "--mount", "--propagation", "private", "sh", "-c",
                                   MOUNT_AND_RUN, self.small])
        self.daemon.wait_online()

    def login(self):
        self.assertTrue(wait_until(lambda: ftp_state(self.daemon.port).startswith("220")))
        ftp = ftplib.FTP()
        ftp.connect("127.0.0.1", self.daemon.port, timeout=20)
        ftp.login("u", "pw")
        self.addCleanup(ftp.close)
        return ftp

    def test_an_upload_that_fills_the_disk_answers_552_and_the_session_goes_on(self):
        ftp = self.login()
        conn = ftp.transfercmd("STOR small/big.bin")
        # The daemon closes the data connection once the disk is full: sending then fails,
        # unless the rest still fitted into the sockets' buffers.
        try:
            for _ in range(128):
                conn.sendall(b"x" * (64 << 10))
        except OSError:
            pass
        conn.close()
        with self.assertRaises(ftplib.error_perm) as refused:
            ftp.voidresp()
        self.assertEqual(str(refused.exception),
                         "552 Requested file action aborted. Exceeded storage allocation.")
        self.assertTrue(wait_until(lambda: "Transfer aborted. Disk full!" in self.daemon.log_text()))
        # What fitted stays, and the session serves the next command.
        size = ftp.size("small/big.bin")
        self.assertGreater(size, 0)
        self.assertLessEqual(size, 1 << 20)
        self.assertEqual(ftp.voidcmd("NOOP"), "200 Command okay.")
        ftp.storbinary("STOR fine.bin", io.BytesIO(b"y" * 1000))
        self.assertEqual(ftp.size("fine.bin"), 1000)


if __name__ == "__main__":
    unittest.main()
