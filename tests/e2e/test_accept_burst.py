"""A burst of connections is taken at once, not one every 50 ms: every client is greeted, a
client after a burst of connections closed before they were taken is greeted at once, and a
stop during a flood still stops the server."""

import socket
import struct
import threading
import time
import unittest

from harness import Control, Server

GREETING = "220 Server Local Server ready for new user."
BURST = 300


# Connections not logged in are bounded per client address: a burst comes from many.
PER_ADDRESS = 32


def connect_raw(port, n=0):
    s = socket.socket()
    s.settimeout(30)
    s.bind(("127.0.%d.%d" % divmod(2 + n // PER_ADDRESS, 256), 0))
    s.connect(("127.0.0.1", port))
    return s


class AcceptBurst(unittest.TestCase):
    def setUp(self):
        self.server = Server(general={"MaxUsers": "0"})
        self.addCleanup(self.server.remove)
        self.assertEqual(self.server.start(), "OK started")

    def test_a_burst_is_greeted_at_once(self):
        # One accept every 50 ms would take 15 s for the burst; taken at once it is a fraction of that.
        started = time.monotonic()
        clients = [connect_raw(self.server.port, n) for n in range(BURST)]
        for c in clients:
            self.addCleanup(c.close)
        for c in clients:
            self.assertTrue(c.recv(4096).decode("latin-1").startswith(GREETING))
        self.assertLess(time.monotonic() - started, 5)

    def test_connections_closed_before_they_were_taken_do_not_hold_up_the_next(self):
        for n in range(500):
            s = socket.socket()
            s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            # From addresses of their own: those taken count as not logged in until their
            # threads have seen them gone.
            s.bind(("127.0.%d.%d" % divmod(2 + n // PER_ADDRESS, 256), 0))
            s.connect(("127.0.0.1", self.server.port))
            s.close()  # reset at once: the server may find it gone when it takes it
        started = time.monotonic()
        c = Control(self.server.port, timeout=30)
        self.addCleanup(c.close)
        self.assertEqual(c.reply(), GREETING)
        self.assertLess(time.monotonic() - started, 2)  # was 25 s behind 500 of them

    def test_a_stop_during_a_flood_stops_the_server(self):
        flooding = threading.Event()
        opened = []

        def flood():
            deadline = time.monotonic() + 10
            while not flooding.is_set() and time.monotonic() < deadline:
                try:
                    opened.append(connect_raw(self.server.port, len(opened)))
                except OSError:
                    return

        thread = threading.Thread(target=flood, daemon=True)
        thread.start()
        time.sleep(0.3)
        started = time.monotonic()
        self.assertEqual(self.server.command("STOP"), "OK stopped")
        self.assertLess(time.monotonic() - started, 5)
        flooding.set()
        thread.join()
        for s in opened:
            s.close()


if __name__ == "__main__":
    unittest.main()
