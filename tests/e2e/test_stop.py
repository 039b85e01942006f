"""The server stop: every connection ends with 421, the listener closes and the settings are
saved; the stop conditions; a failed load keeps the data file."""

import os
import socket
import unittest

from harness import K226, ROOT_MARK as ROOT, Control, Server

GREETING = "220 Server Local Server ready for new user."


def listening(port):
    try:
        socket.create_connection(("127.0.0.1", port), timeout=2).close()
        return True
    except OSError:
        return False


class Stop(unittest.TestCase):
    def test_stop_ends_connections_closes_the_listener_and_saves(self):
        server = Server(users=[{"Login": "alice", "Password": "secret"}])
        self.addCleanup(server.remove)
        self.assertEqual(server.start(), "OK started")
        clients = []
        for _ in range(3):
            c = Control(server.port)
            self.addCleanup(c.close)
            self.assertEqual(c.reply(), GREETING)
            clients.append(c)
        self.assertEqual(clients[0].ask("USER alice"), "331 User name okay, need password.")
        self.assertEqual(clients[0].ask("PASS secret"), "230 User logged in, proceed.")

        self.assertEqual(server.command("STOP"), "OK stopped")
        for c in clients:
            self.assertEqual(c.reply(), "421 Server is going down now.  Closing control connection.")
            self.assertTrue(c.closed_by_server())
        self.assertFalse(listening(server.port))

        saved = server.data_file_bytes().decode()
        self.assertIn("[User_1]\r\nLogin=alice\r\n", saved)
        self.assertNotIn("secret", saved)  # the password is stored hashed
        self.assertRegex(saved, r"Password=\$(y|6)\$")
        log = server.log_text()
        self.assertIn("Server has been stopped.", log)
        self.assertIn("All data was successfully saved to data file", log)

        # A new start after the stop listens again, and ids start from 1.
        self.assertEqual(server.command("START"), "OK started")
        c = Control(server.port)
        self.addCleanup(c.close)
        self.assertEqual(c.reply(), GREETING)

    def test_stop_after_logoff_without_connections_stops_and_saves(self):
        server = Server()
        self.addCleanup(server.remove)
        self.assertEqual(server.start(), "OK started")
        os.remove(server.data_file)
        self.assertEqual(server.command("STOPAFTERLOGOFF"), "OK")
        self.assertEqual(server.command("JOIN"), "OK stopped")
        self.assertTrue(os.path.exists(server.data_file))
        self.assertFalse(listening(server.port))

    def logged_in(self, user):
        """A started server and a control connection logged in as `user`, without a password."""
        server = Server(users=[dict(user, Login="open", Password="")])
        self.addCleanup(server.remove)
        self.assertEqual(server.start(), "OK started")
        c = Control(server.port)
        self.addCleanup(c.close)
        self.assertEqual(c.reply(), GREETING)
        self.assertEqual(c.ask("USER open"), "230 User logged in, proceed.")
        return server, c

    def test_stop_after_logoff_waits_for_the_last_logged_in_connection(self):
        server, c = self.logged_in({})
        self.assertEqual(server.command("STOPAFTERLOGOFF"), "OK")
        self.assertTrue(listening(server.port))
        self.assertEqual(c.ask("QUIT"), "221 Service closing control connection.")
        self.assertEqual(server.command("JOIN"), "OK stopped")

    def test_stop_after_transfers_waits_for_the_running_upload(self):
        server, c = self.logged_in({"DirAccess_1": "255|" + ROOT})
        # A first upload leaves the session's transfer thread waiting for the next one.
        for name in ("first.bin", "second.bin"):
            reply = c.ask("PASV")
            fields = reply[reply.index("(") + 1:reply.index(")")].split(",")
            data = socket.create_connection(
                ("127.0.0.1", int(fields[4]) * 256 + int(fields[5])), timeout=10)
            self.addCleanup(data.close)
            self.assertEqual(c.ask("STOR " + name),
                             "150 File status okay; about to open data connection.")
            if name == "second.bin":
                self.assertEqual(server.command("STOPAFTERTRANSFERS"), "OK")
                self.assertTrue(listening(server.port))
            data.sendall(b"x" * 1000)
            data.close()
            self.assertEqual(c.reply(), K226)
        self.assertEqual(server.command("JOIN"), "OK stopped")
        self.assertEqual(c.reply(), "421 Server is going down now.  Closing control connection.")
        with open(os.path.join(server.root, "second.bin"), "rb") as stored:
            self.assertEqual(stored.read(), b"x" * 1000)

    def test_first_start_with_autostart_off_does_not_listen(self):
        server = Server(general={"AutoStart": "0"})
        self.addCleanup(server.remove)
        self.assertEqual(server.start(), "NO not started")
        self.assertFalse(listening(server.port))
        self.assertEqual(server.command("START"), "OK started")  # a START always starts
        self.assertTrue(listening(server.port))

    def test_port_in_use_fails_the_start_without_saving(self):
        blocker = socket.socket()
        self.addCleanup(blocker.close)
        blocker.bind(("127.0.0.1", 0))
        blocker.listen()
        server = Server(general={"Port": str(blocker.getsockname()[1])})
        self.addCleanup(server.remove)
        before = server.data_file_bytes()
        self.assertEqual(server.start(), "NO not started")
        self.assertEqual(server.command("STOP"), "OK stopped")
        self.assertEqual(server.data_file_bytes(), before)
        self.assertIn("Server could not open listening socket on 127.0.0.1:%d." % blocker.getsockname()[1],
                      server.log_text())


if __name__ == "__main__":
    unittest.main()
