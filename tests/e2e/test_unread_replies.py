"""A client that sends commands and never reads their replies loses its connection at its time
limit, before login and after it, even while its thread waits to send a reply, and gives that
thread back; other clients are served meanwhile.

The server answers a pipelined command every few milliseconds, so about 3 MB of replies, what
the socket buffers of both ends hold, take it some 20 s: the test server's minute is shortened
to MINUTE_S, long enough for both threads to be stuck on a reply well before their limit."""

import re
import socket
import threading
import time
import unittest

from harness import Control, Server, wait_until

GREETING = "220 Server Local Server ready for new user."
MINUTE_S = 45
FLOOD = b"HELP\r\n" * 10000
# Without a bound on the reply the flood would stay connected for good.
GUARD_S = MINUTE_S + 15
# A reply that has not gone on for this long is one the thread waits to send.
STUCK_S = 3


class Flood(threading.Thread):
    """Sends HELP commands and reads nothing; `closed` is the monotonic time at which the
    server ended the connection, None when it was still open after GUARD_S."""

    def __init__(self, control):
        super().__init__()
        self.control = control
        self.started = time.monotonic()
        self.closed = None

    def run(self):
        sock = self.control.sock
        sock.settimeout(0.5)
        sent = 0
        while time.monotonic() - self.started < GUARD_S:
            try:
                sent += sock.send(FLOOD[sent % len(FLOOD):])
            except socket.timeout:
                continue
            except (ConnectionResetError, BrokenPipeError):
                self.closed = time.monotonic()
                break
        self.control.close()


def help_replies(server, connection_id):
    """How many HELP replies the server has logged for the connection so far."""
    tag = re.escape("[8%09d] -::- 211-Below" % connection_id)
    return len(re.findall(tag, server.log_text()))


class UnreadReplies(unittest.TestCase):
    def test_a_client_that_reads_no_replies_is_ended_by_its_time_limit(self):
        server = Server(general={"SessionTimeOut": "1"},
                        users=[{"Login": "quiet", "Password": "", "IdleTimeOut": "1", "SessionTimeOut": "1"}])
        self.addCleanup(server.remove)
        self.assertEqual(server.start(), "OK started")
        self.assertEqual(server.command("MINUTE %d" % (MINUTE_S * 1000)), "OK")

        # Connection 1 never logs in and reads not even the greeting; connection 2 logs in.
        before_login = Flood(Control(server.port, receive_buffer=4096))
        before_login.start()
        self.assertTrue(wait_until(lambda: server.command("THREADS") == "OK 1"))
        c = Control(server.port, receive_buffer=4096)
        self.assertEqual(c.reply(), GREETING)
        self.assertEqual(c.ask("USER quiet"), "230 User logged in, proceed.")
        after_login = Flood(c)
        after_login.start()

        # Both threads come to wait on a reply their client does not read.
        last_change = {}
        counts = {1: -1, 2: -1}
        while time.monotonic() - before_login.started < MINUTE_S - STUCK_S:
            for connection_id in counts:
                now = help_replies(server, connection_id)
                if now != counts[connection_id]:
                    counts[connection_id], last_change[connection_id] = now, time.monotonic()
            if all(time.monotonic() - t > STUCK_S for t in last_change.values()):
                break
            time.sleep(0.5)
        self.assertEqual(server.command("THREADS"), "OK 2")
        self.assertTrue(all(time.monotonic() - t > STUCK_S for t in last_change.values()),
                        "the replies never filled the socket buffers: %r" % counts)
        self.assertTrue(all(n > 0 for n in counts.values()), counts)

        # A third client is served all the same.
        c = Control(server.port)
        self.assertEqual(c.reply(), GREETING)
        self.assertEqual(c.ask("USER quiet"), "230 User logged in, proceed.")
        self.assertEqual(c.ask("HELP abor"), "214 ABOR -> abort transfer in progress.")
        self.assertEqual(c.ask("QUIT"), "221 Service closing control connection.")
        c.close()

        # Each ends at its own limit, a minute after its connect or its login, not sooner.
        for flood in (before_login, after_login):
            flood.join(GUARD_S + 5)
        for name, flood in (("before login", before_login), ("after login", after_login)):
            self.assertIsNotNone(flood.closed, name)
            self.assertGreater(flood.closed - flood.started, MINUTE_S - 1.5, name)
            self.assertLess(flood.closed - flood.started, MINUTE_S + 3, name)
        self.assertTrue(wait_until(lambda: server.command("THREADS") == "OK 0", 3))
        self.assertEqual(server.log_text().count("Client disconnected."), 3)

        started = time.monotonic()
        self.assertEqual(server.command("STOP"), "OK stopped")
        self.assertLess(time.monotonic() - started, 2.0)


if __name__ == "__main__":
    unittest.main()
