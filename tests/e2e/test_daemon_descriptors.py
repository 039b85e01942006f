"""Root's console gets in however many descriptors FTP connections take: under a limit of
1,024 open descriptors the daemon stops admitting FTP connections (421) before the last ones
are gone, logs that once for the episode, and still admits and answers the console."""

import resource
import unittest

from harness import Control, wait_until
from daemon_harness import GREETING, VERSION, Console, ftp_state, serving_daemon

LIMIT = 1024
REFUSED = "421 Too many connections.  Closing control connection."
REFUSES = "Server refuses new connections: fewer than 64 of its 1024 descriptors are left"
ACCEPTS = "Server accepts new connections again after refusing "


def source(n):
    return "127.0.%d.%d" % (1 + n // 200, 1 + n % 200)


class Descriptors(unittest.TestCase):
    def setUp(self):
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        if hard != resource.RLIM_INFINITY and hard < 4 * LIMIT:
            self.skipTest("the test needs %d descriptors of its own" % (4 * LIMIT))
        resource.setrlimit(resource.RLIMIT_NOFILE, (4 * LIMIT, hard))
        self.addCleanup(resource.setrlimit, resource.RLIMIT_NOFILE, (soft, hard))
        self.daemon = serving_daemon(self, users=[{"Login": "open", "Password": ""}],
                                     wrapper=("prlimit", "--nofile=%d:%d" % (LIMIT, LIMIT), "--"))

    def log_lines(self, text):
        return [line for line in self.daemon.log_lines() if text in line]

    def test_ftp_connections_stop_short_of_the_limit_and_the_console_gets_in(self):
        held, refused = [], 0
        # Every connection logs in at once (a user without a password), so none is held back
        # by the bounds of connections not logged in; each holds its descriptors.
        for n in range(2 * LIMIT):
            c = Control(self.daemon.port, source=source(n), timeout=30)
            first = c.reply()
            if first == REFUSED:
                self.assertTrue(c.closed_by_server())
                c.close()
                refused += 1
                if refused == 5:
                    break
                continue
            self.assertEqual(first, GREETING)
            self.assertEqual(c.ask("USER open"), "230 User logged in, proceed.")
            held.append(c)
        for c in held:
            self.addCleanup(c.close)
        self.assertEqual(refused, 5, "%d sessions held" % len(held))
        self.assertGreater(len(held), 300)

        console = Console()
        self.addCleanup(console.close)
        self.assertEqual(console.exchange("SERVER VERSION"), ["POSITIVE " + VERSION])
        console.close()
        # And again: the reserve is taken back after each console.
        again = Console()
        self.addCleanup(again.close)
        self.assertEqual(again.exchange("SERVER VERSION"), ["POSITIVE " + VERSION])

        self.assertEqual(len(self.log_lines(REFUSES)), 1)
        self.assertEqual(self.log_lines("unknown uid"), [])
        # Room again once some have gone.
        for c in held[:20]:
            c.ask("QUIT")
            c.close()
        self.assertTrue(wait_until(
            lambda: ftp_state(self.daemon.port) == GREETING))
        self.assertTrue(wait_until(lambda: self.log_lines(ACCEPTS + "5.")))


if __name__ == "__main__":
    unittest.main()
