"""The administration port against the real daemon: zero bytes in a console's requests, and a
local user of another uid who floods the port with connections while root's console waits."""

import os
import re
import signal
import subprocess
import time
import unittest

from harness import wait_until
from daemon_harness import check_transcripts, ADMIN_PORT, GREETING, VERSION, Console, Daemon, ftp_state

V = "POSITIVE " + VERSION
BAD = "BADCMD"
NOBODY = 65534
ONE = re.compile(r"Administration connection refused: the console runs as uid 65534, "
                 r"neither root nor the daemon's user\.$")
MANY = re.compile(r"Administration connections refused: (\d+) since the last notice, the last "
                  r"of a console that runs as uid 65534, neither root nor the daemon's user\.$")

# Opens $1 connections to the port, says "ready" and holds them until its input ends.
HOLDER = ('for _ in $(seq "$1"); do exec {fd}<>/dev/tcp/127.0.0.1/%d || exit 1; done; '
          'echo ready; cat >/dev/null' % ADMIN_PORT)


def as_nobody():
    os.setgroups([])
    os.setgid(NOBODY)
    os.setuid(NOBODY)


class Admission(unittest.TestCase):
    def setUp(self):
        self.daemon = Daemon()
        self.addCleanup(self.daemon.remove)
        self.daemon.start()
        self.daemon.wait_online()
        # The log is open once the FTP server greets.
        self.assertTrue(wait_until(lambda: ftp_state(self.daemon.port) == GREETING))

    def test_a_zero_byte_is_dropped_and_nothing_after_it_is_lost(self):
        cases = [
            ("inside the word", [b"SERVER\x00 VERSION\r\n"], [V]),
            ("first in a segment", [b"\x00SERVER VERSION\r\nSERVER VERSION\r\n"], [V, V]),
            ("alone, then the next segment", [b"SERVER VERSION\x00", b"\r\nSERVER VERSION\r\n"],
             [V, V]),
            ("between CR and LF", [b"SERVER VERSION\r\x00\n"], [V]),
            ("the text after it stays in its line", [b"SERVER VERSION\x00 now\r\n"], [BAD]),
            ("a line of zero bytes only", [b"\x00\x00\r\n", b"SERVER VERSION\r\n"], [BAD, V]),
        ]
        check_transcripts(self, cases)

    def refusals(self):
        """The counts of the refusal lines in the log, in order; 1 for a single refusal."""
        counts = []
        for line in self.daemon.log_lines():
            if ONE.search(line):
                counts.append(1)
            elif MANY.search(line):
                counts.append(int(MANY.search(line).group(1)))
        return counts

    @unittest.skipUnless(os.geteuid() == 0, "needs root to connect as another user")
    def test_a_flood_of_foreign_connections_is_refused_in_a_few_counted_lines(self):
        count = 300
        holder = None
        try:
            # Stopped, so that every foreign connection waits in the accept queue before root's.
            self.daemon.signal(signal.SIGSTOP)
            holder = subprocess.Popen(["bash", "-c", HOLDER, "holder", str(count)],
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                      preexec_fn=as_nobody)
            self.assertEqual(holder.stdout.readline(), b"ready\n")
            c = Console()
            self.addCleanup(c.close)
            c.send("SERVER VERSION")
            self.daemon.signal(signal.SIGCONT)
            self.assertEqual(c.line(), V)
        finally:
            self.daemon.signal(signal.SIGCONT)
            if holder is not None:
                holder.stdin.close()
                holder.wait(timeout=30)
                holder.stdout.close()
        # Those refused after the first line are told together, once its second has passed.
        self.assertTrue(wait_until(lambda: sum(self.refusals()) == count), self.refusals())
        counts = self.refusals()
        self.assertEqual(counts[0], 1)
        self.assertLessEqual(len(counts), 3, counts)


if __name__ == "__main__":
    unittest.main()
