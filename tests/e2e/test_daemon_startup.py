"""The daemon as a console program: its start-up texts and exit codes, the administration
port already taken, a start that cannot build its administration server, and the stop
signals that end it in order."""

import os
import shutil
import signal
import subprocess
import time
import unittest

from harness import wait_until
from daemon_harness import Console, Daemon, GREETING, VERSION, ftp_state, hold_admin_port

RETRY_TEXTS = ["Can not open administrative port!", "Next try in 30 seconds.",
               "Hit any key to cancel..."]


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def can_hide_proc():
    if os.geteuid() != 0 or shutil.which("unshare") is None:
        return False
    probe = subprocess.run(["unshare", "-m", "sh", "-c", "mount -t tmpfs none /proc"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return probe.returncode == 0


class ConsoleStart(unittest.TestCase):
    def daemon(self, **kw):
        d = Daemon(**kw)
        self.addCleanup(d.remove)
        return d

    def test_each_stop_signal_stops_the_server_saves_and_exits_0(self):
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=number.name):
                d = Daemon()
                try:
                    self.assertFalse(d.saved())
                    d.start()
                    d.wait_online()
                    self.assertTrue(wait_until(lambda: ftp_state(d.port) == GREETING))
                    d.signal(number)
                    self.assertEqual(d.exit_code(), 0)
                    self.assertTrue(d.saved())
                    self.assertEqual(ftp_state(d.port), "closed")
                    self.assertIsNone(d.line(), "no further output")
                    self.assertIn("Server has been stopped.", d.log_text())
                finally:
                    d.remove()

    def test_a_key_during_the_retry_wait_gives_up_with_exit_code_1(self):
        blocker = hold_admin_port()
        self.addCleanup(blocker.close)
        d = self.daemon()
        d.start(stdin=subprocess.PIPE)
        self.assertEqual(d.lines(4), ["Initialization..."] + RETRY_TEXTS)
        d.process.stdin.write(b"x")
        d.process.stdin.flush()
        self.assertEqual(d.exit_code(timeout=10), 1)
        self.assertIsNone(d.line())
        # The FTP server never started, so nothing was saved.
        self.assertFalse(d.saved())
        self.assertEqual(ftp_state(d.port), "closed")

    def test_with_stdin_at_its_end_the_retry_goes_on_idle_until_the_port_is_free(self):
        blocker = hold_admin_port()
        self.addCleanup(blocker.close)
        d = self.daemon()
        d.start(stdin=subprocess.DEVNULL)
        self.assertEqual(d.lines(4), ["Initialization..."] + RETRY_TEXTS)
        busy_before = cpu_seconds(d.process.pid)
        time.sleep(3)
        self.assertIsNone(d.process.poll())
        # A spinning wait would burn about 3 s of CPU here.
        self.assertLess(cpu_seconds(d.process.pid) - busy_before, 0.5)
        blocker.close()
        # The next try comes 30 s after the first one.
        self.assertEqual(d.line(timeout=45), "Administrative server is online.")
        c = Console()
        self.addCleanup(c.close)
        self.assertEqual(c.exchange("SERVER VERSION"), ["POSITIVE " + VERSION])
        self.assertTrue(wait_until(lambda: ftp_state(d.port) == GREETING))

    def test_the_retry_texts_come_again_at_every_try(self):
        blocker = hold_admin_port()
        self.addCleanup(blocker.close)
        d = self.daemon()
        d.start(stdin=subprocess.DEVNULL)
        self.assertEqual(d.lines(4), ["Initialization..."] + RETRY_TEXTS)
        self.assertEqual(d.lines(3, timeout=45), RETRY_TEXTS)
        d.signal(signal.SIGINT)
        self.assertEqual(d.exit_code(), 1)

    @unittest.skipUnless(can_hide_proc(), "needs root and a private mount namespace")
    def test_a_start_whose_administration_server_cannot_be_built_exits_1(self):
        d = self.daemon()
        # Without /proc the executable's own path cannot be read. (Nor can an AddressSanitizer
        # build read its options or run its leak check: the check's fatal error at the exit
        # ends the program with the same code 1.)
        d.start(wrapper=["unshare", "-m", "sh", "-c", 'mount -t tmpfs none /proc && exec "$0"'])
        self.assertEqual(d.exit_code(), 1)
        self.assertEqual([d.line() for _ in range(4)],
                         ["Initialization...", "Error!", "The executable's path cannot be read.", ""])
        self.assertIsNone(d.line())
        self.assertFalse(d.saved())


if __name__ == "__main__":
    unittest.main()
