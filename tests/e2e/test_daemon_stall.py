"""A console that stops reading loses its connection, so that the FTP connections whose events
it was sent go on, and the next console is served."""

import unittest

from harness import Control, wait_until
from daemon_harness import GREETING, VERSION, Console, Daemon, ftp_state

USERS = [{"Login": "open", "Password": ""}]
# Far more event text than the socket buffers of both ends hold.
COMMANDS = 3000
ARGUMENT = "x" * 4000


class StalledConsole(unittest.TestCase):
    def test_a_console_that_stops_reading_is_closed_and_ftp_goes_on(self):
        d = Daemon(users=USERS)
        self.addCleanup(d.remove)
        d.start()
        d.wait_online()
        self.assertTrue(wait_until(lambda: ftp_state(d.port) == GREETING))

        stalled = Console(receive_buffer=4096)
        self.addCleanup(stalled.close)
        self.assertEqual(stalled.exchange("SERVER STARTCONNSINFORM")[0], "POSITIVE")
        waiting = Console()
        self.addCleanup(waiting.close)
        waiting.send("SERVER VERSION")

        # Every command pushes its LastCmd line to the console, which reads nothing now. A
        # client whose reply waited on the console for good would time out here.
        user = Control(d.port, timeout=30)
        self.addCleanup(user.close)
        self.assertEqual(user.reply(), GREETING)
        self.assertEqual(user.ask("USER open"), "230 User logged in, proceed.")
        for _ in range(COMMANDS):
            self.assertEqual(user.ask("NOOP " + ARGUMENT), "200 Command okay.")

        waiting.sock.settimeout(30)
        self.assertEqual(waiting.line(), "POSITIVE " + VERSION)
        self.assertTrue(stalled.closed_by_daemon(timeout=30))


if __name__ == "__main__":
    unittest.main()
