"""The INFO lines of FTP connections wait in a bounded queue for the console, sent by the
administration side alone: a console that reads late still gets every line in order while FTP
goes on unhindered, and one that leaves more than the queue holds unread loses its connection
(logged) while FTP still goes on."""

import unittest

from harness import Control, wait_until
from daemon_harness import GREETING, VERSION, Console, serving_daemon

USERS = [{"Login": "open", "Password": ""}]
ARGUMENT = "x" * 4000
# Far more than the socket buffers of both ends hold, far less than the queue's 1 MiB.
LATE_COMMANDS = 150
# Far more than the queue and the socket buffers of both ends hold.
FLOOD_COMMANDS = 3000
OVERFLOW = "The console's connection was closed: it left more than 1024 KiB of INFO lines unread."


class EventQueue(unittest.TestCase):
    def setUp(self):
        self.daemon = serving_daemon(self, users=USERS)
        self.console = Console(receive_buffer=4096)
        self.addCleanup(self.console.close)
        self.assertEqual(self.console.exchange("SERVER STARTCONNSINFORM")[0], "POSITIVE")
        self.user = Control(self.daemon.port, timeout=30)
        self.addCleanup(self.user.close)
        self.assertEqual(self.user.reply(), GREETING)
        self.assertEqual(self.user.ask("USER open"), "230 User logged in, proceed.")

    def noops(self, count):
        for _ in range(count):
            self.assertEqual(self.user.ask("NOOP " + ARGUMENT), "200 Command okay.")

    def test_a_console_that_reads_late_gets_every_line_in_order(self):
        # The console reads nothing meanwhile; no reply waits on it.
        self.noops(LATE_COMMANDS)
        self.console.send("SERVER VERSION")
        lines = self.console.through_reply()
        self.assertEqual(lines[-1], "POSITIVE " + VERSION)
        noops = [line for line in lines if line.endswith(" LastCmd NOOP " + ARGUMENT)]
        self.assertEqual(len(noops), LATE_COMMANDS)
        self.assertNotIn(OVERFLOW, self.daemon.log_text())

    def test_a_console_that_leaves_the_queue_full_is_let_go_and_ftp_goes_on(self):
        self.noops(FLOOD_COMMANDS)
        self.assertTrue(self.console.closed_by_server(timeout=30))
        self.assertTrue(wait_until(lambda: OVERFLOW in self.daemon.log_text()))
        self.assertEqual(self.daemon.log_text().count(OVERFLOW), 1)
        # FTP is served as before, and so is the next console.
        self.assertEqual(self.user.ask("NOOP"), "200 Command okay.")
        other = Console()
        self.addCleanup(other.close)
        self.assertEqual(other.exchange("SERVER VERSION"), ["POSITIVE " + VERSION])


if __name__ == "__main__":
    unittest.main()
