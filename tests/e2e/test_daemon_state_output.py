"""The real daemon's lines about its FTP server's own state on standard error: started,
stopped, the listening socket that could not be opened. A terminal shows them in console mode,
the journal as a service, also when the log file is off; the log file keeps what it had."""

import os
import signal
import socket
import unittest

from harness import wait_until
from daemon_harness import Daemon, GREETING, PRIVATE_NETWORK, ftp_state
from test_daemon_service import NotifySocket

STOPPED = "Server has been stopped."


def started(port, ip="127.0.0.1"):
    """The start line on standard error names where FTP clients find the server; the log
    file's line stays "Server has been started."."""
    return "Server has been started on %s:%d." % (ip, port)


def taken_port():
    """A port the test itself listens on, as another program would."""
    blocker = socket.socket()
    blocker.bind(("127.0.0.1", 0))
    blocker.listen()
    return blocker, blocker.getsockname()[1]


class StateOnStandardError(unittest.TestCase):
    def log_text(self, d):
        path = os.path.join(d.folder, "logs", "log.txt")
        return d.log_text() if os.path.exists(path) else ""

    def test_a_taken_ftp_port_is_shown_whether_or_not_the_log_file_is_on(self):
        for logging in ("0", "1"):
            with self.subTest(EnableLogging=logging):
                blocker, port = taken_port()
                # Each run ends within its case, so that the next one finds the ports free.
                d = Daemon(general={"Port": str(port), "EnableLogging": logging})
                try:
                    d.start()
                    d.wait_online()
                    failure = "Server could not open listening socket on 127.0.0.1:%d." % port
                    self.assertEqual(d.error_lines(2), [failure, STOPPED])
                    d.signal(signal.SIGTERM)
                    self.assertEqual(d.exit_code(), 0)
                    # The server never ran: nothing further on either stream, and no save.
                    self.assertIsNone(d.error_line())
                    self.assertIsNone(d.line())
                    self.assertFalse(d.saved())
                    self.assertEqual(failure in self.log_text(d), logging == "1")
                finally:
                    d.remove()
                    blocker.close()

    def test_a_start_and_an_orderly_stop_are_shown_in_console_mode_and_as_a_service(self):
        for service in (False, True):
            with self.subTest(service=service):
                d = Daemon(general={"EnableLogging": "0"})
                notify = NotifySocket(d.folder, abstract=False) if service else None
                try:
                    d.start(env={"NOTIFY_SOCKET": notify.name} if service else {})
                    d.wait_online()
                    self.assertEqual(d.error_line(), started(d.port))
                    self.assertTrue(wait_until(lambda: ftp_state(d.port) == GREETING))
                    d.signal(signal.SIGTERM)
                    self.assertEqual(d.exit_code(), 0)
                    self.assertEqual(d.error_line(), STOPPED)
                    # A save that succeeds is no state line.
                    self.assertIsNone(d.error_line())
                    self.assertTrue(d.saved())
                    self.assertEqual(self.log_text(d), "")
                finally:
                    if notify is not None:
                        notify.close()
                    d.remove()

    @unittest.skipUnless(PRIVATE_NETWORK, "the default FTP port 21 needs root and a network of its own")
    def test_a_first_start_without_a_data_file_says_so_plainly_and_where_it_listens(self):
        d = Daemon()
        self.addCleanup(d.remove)
        os.remove(d.data_file)
        d.start()
        d.wait_online()
        self.assertEqual(d.error_lines(2),
                         ["No settings are stored yet (no Vortan.ini in %s): the server starts "
                          "with its default settings." % d.folder, started(21)])
        # No IP mask admits anybody yet.
        self.assertEqual(ftp_state(21),
                         "421 Access to this server is denied.  Closing control connection.")
        d.signal(signal.SIGTERM)
        self.assertEqual(d.exit_code(), 0)
        self.assertEqual(d.error_line(), STOPPED)
        self.assertIsNone(d.error_line())
        # The stop stores the defaults, so that the next start finds them.
        self.assertTrue(d.saved())


if __name__ == "__main__":
    unittest.main()
