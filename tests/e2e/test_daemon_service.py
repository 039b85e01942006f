"""The daemon run as a systemd service: a notify socket that the test listens on stands in for
the service manager."""

import os
import signal
import socket
import unittest

from harness import Control, drive_path, wait_until
from daemon_harness import Daemon, GOING_DOWN, GREETING, ftp_state, hold_admin_port

USERS = [{"Login": "alice", "Password": "secret"}]


class NotifySocket:
    """The manager's end: a datagram socket at a path or, with '@', in the abstract namespace."""

    def __init__(self, folder, abstract):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        if abstract:
            self.name = "@vortan-notify-%d-%d" % (os.getpid(), id(self))
            self.sock.bind("\0" + self.name[1:])
        else:
            self.name = os.path.join(folder, "notify")
            self.sock.bind(self.name)
        self.sock.settimeout(10)

    def message(self):
        """The lines of the next datagram."""
        return self.sock.recv(4096).decode().split("\n")

    def close(self):
        self.sock.close()


class ServiceMode(unittest.TestCase):
    def service(self, abstract=False):
        d = Daemon(users=USERS)
        self.addCleanup(d.remove)
        notify = NotifySocket(d.folder, abstract)
        self.addCleanup(notify.close)
        d.start(env={"NOTIFY_SOCKET": notify.name})
        return d, notify

    def test_ready_comes_before_the_port_is_bound_and_a_stop_ends_the_retry(self):
        for abstract in (False, True):
            with self.subTest(abstract=abstract):
                blocker = hold_admin_port()
                try:
                    d, notify = self.service(abstract)
                    self.assertEqual(notify.message(), ["READY=1"])
                    self.assertEqual(d.lines(2), ["Initialization...", "Can not open administrative port!"])
                    d.signal(signal.SIGTERM)
                    self.assertIn("STOPPING=1", notify.message())
                    # A service that was asked to stop has stopped as asked.
                    self.assertEqual(d.exit_code(), 0)
                    self.assertFalse(d.saved())
                finally:
                    blocker.close()

    def test_sigterm_ends_the_sessions_saves_then_exits_0(self):
        d, notify = self.service()
        self.assertEqual(notify.message(), ["READY=1"])
        d.wait_online()
        self.assertTrue(wait_until(lambda: ftp_state(d.port) == GREETING))
        c = Control(d.port)
        self.addCleanup(c.close)
        self.assertEqual(c.reply(), GREETING)
        self.assertEqual(c.ask("USER alice"), "331 User name okay, need password.")
        self.assertEqual(c.ask("PASS secret"), "230 User logged in, proceed.")
        self.assertFalse(d.saved())

        d.signal(signal.SIGTERM)
        self.assertEqual(c.reply(), GOING_DOWN)
        self.assertTrue(c.closed_by_server())
        stopping = notify.message()
        self.assertEqual(stopping[0], "STOPPING=1")
        self.assertRegex(stopping[1], r"^EXTEND_TIMEOUT_USEC=[1-9][0-9]*$")
        self.assertEqual(d.exit_code(), 0)
        self.assertTrue(d.saved())
        self.assertIn("[User_1]\r\nLogin=alice\r\n", d.data_file_bytes().decode())

    def test_sigterm_during_a_download_aborts_it_then_ends_the_session(self):
        d = Daemon(general={"AllowPasv": "1", "MaxDownSpeed": "64"},
                   users=[{"Login": "alice", "Password": "secret", "MaxDownSpeed": "64"}])
        self.addCleanup(d.remove)
        with open(os.path.join(d.root, "big.bin"), "wb") as f:
            f.truncate(16 * 1024 * 1024)  # at 64 KB/s the download outlasts the test
        with open(d.data_file, "ab") as f:  # User_1 is the last section: read and list its root
            f.write(("DirAccess_1=17|%s\r\n" % drive_path(d.root)).encode())
        notify = NotifySocket(d.folder, False)
        self.addCleanup(notify.close)
        d.start(env={"NOTIFY_SOCKET": notify.name})
        self.assertEqual(notify.message(), ["READY=1"])
        d.wait_online()
        self.assertTrue(wait_until(lambda: ftp_state(d.port) == GREETING))
        c = Control(d.port)
        self.addCleanup(c.close)
        self.assertEqual(c.reply(), GREETING)
        self.assertEqual(c.ask("USER alice"), "331 User name okay, need password.")
        self.assertEqual(c.ask("PASS secret"), "230 User logged in, proceed.")
        reply = c.ask("PASV")
        self.assertTrue(reply.startswith("227 Entering Passive Mode ("), reply)
        fields = reply[reply.index("(") + 1:reply.index(")")].split(",")
        data = socket.create_connection(("127.0.0.1", int(fields[4]) * 256 + int(fields[5])), timeout=10)
        self.addCleanup(data.close)
        self.assertEqual(c.ask("RETR big.bin"), "150 File status okay; about to open data connection.")
        self.assertTrue(data.recv(4096))  # the download runs

        d.signal(signal.SIGTERM)
        self.assertEqual(c.reply(), "426 Connection closed; transfer aborted.")
        self.assertEqual(c.reply(), GOING_DOWN)
        self.assertTrue(c.closed_by_server())
        self.assertEqual(notify.message()[0], "STOPPING=1")
        self.assertEqual(d.exit_code(), 0)
        self.assertTrue(d.saved())


if __name__ == "__main__":
    unittest.main()
