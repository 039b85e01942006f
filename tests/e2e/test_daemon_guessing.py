"""Password guessing against the real daemon: a wrong password is answered late and the third
one on a connection ends it with 421; connections that are not logged in are bounded per
client address and in all, so that guessers cannot hold every thread, and each episode of
refusals is logged once. (How late, and what a guesser gets per second, is measured by
bench/login_guessing.py.)"""

import time
import unittest

from harness import Control, wait_until
from daemon_harness import GOING_DOWN, GREETING, Console, ftp_state, serving_daemon

NOT_LOGGED_IN = "530 Not logged in."
NEED_PASSWORD = "331 User name okay, need password."
LOGGED_IN = "230 User logged in, proceed."
TOO_MANY_WRONG = "421 Too many wrong passwords.  Closing control connection."
TOO_MANY_GUESTS = "421 Too many connections are not logged in.  Closing control connection."
PER_ADDRESS = 32
IN_ALL = 512


class Guessing(unittest.TestCase):
    def setUp(self):
        self.daemon = serving_daemon(self, users=[{"Login": "ann", "Password": "pw"}])

    def connect(self, source="127.0.0.1"):
        c = Control(self.daemon.port, source=source, timeout=30)
        self.addCleanup(c.close)
        return c

    def greeted(self, source="127.0.0.1"):
        c = self.connect(source)
        self.assertEqual(c.reply(), GREETING)
        return c

    def test_the_third_wrong_password_on_a_connection_ends_it(self):
        cases = {
            "three wrong": [("USER ann", NEED_PASSWORD), ("PASS a", NOT_LOGGED_IN),
                            ("PASS b", "503 Bad sequence of commands.  Send USER command first."),
                            ("USER ann", NEED_PASSWORD), ("PASS b", NOT_LOGGED_IN),
                            ("USER ann", NEED_PASSWORD), ("PASS c", NOT_LOGGED_IN + "\n" +
                                                         TOO_MANY_WRONG)],
            "unknown logins count": [("USER bob", NEED_PASSWORD), ("PASS a", NOT_LOGGED_IN),
                                     ("PASS b", NOT_LOGGED_IN),
                                     ("PASS c", NOT_LOGGED_IN + "\n" + TOO_MANY_WRONG)],
            "a login meanwhile does not start the count again":
                [("USER ann", NEED_PASSWORD), ("PASS a", NOT_LOGGED_IN),
                 ("USER ann", NEED_PASSWORD), ("PASS pw", LOGGED_IN), ("REIN", GREETING),
                 ("USER ann", NEED_PASSWORD), ("PASS b", NOT_LOGGED_IN),
                 ("USER ann", NEED_PASSWORD), ("PASS c", NOT_LOGGED_IN + "\n" + TOO_MANY_WRONG)],
            "two wrong, then the right one": [("USER ann", NEED_PASSWORD), ("PASS a", NOT_LOGGED_IN),
                                              ("USER ann", NEED_PASSWORD), ("PASS b", NOT_LOGGED_IN),
                                              ("USER ann", NEED_PASSWORD), ("PASS pw", LOGGED_IN),
                                              ("NOOP", "200 Command okay.")],
        }
        for name, transcript in cases.items():
            with self.subTest(name):
                c = self.greeted()
                for request, expected in transcript:
                    c.send(request)
                    self.assertEqual("\n".join(c.reply() for _ in expected.split("\n")), expected,
                                     request)
                if transcript[-1][1].endswith(TOO_MANY_WRONG):
                    self.assertTrue(c.closed_by_server())
                c.close()

    def test_a_stop_ends_the_wait_of_a_wrong_password(self):
        c = self.greeted()
        self.assertEqual(c.ask("USER ann"), NEED_PASSWORD)
        c.send("PASS wrong")
        time.sleep(0.3)  # well inside the second that the answer is held back
        console = Console()
        self.addCleanup(console.close)
        self.assertEqual(console.exchange("SERVER STOPNOW"), ["POSITIVE"])
        # The stop's own 421 comes instead of the refusal, and the connection ends.
        self.assertEqual(c.reply(), GOING_DOWN)
        self.assertTrue(c.closed_by_server())

    def refusal_lines(self):
        return [line for line in self.daemon.log_lines()
                if "Server refuses new connections" in line or "accepts new connections" in line]

    def test_connections_not_logged_in_are_bounded_per_address(self):
        held = [self.greeted("127.0.0.5") for _ in range(PER_ADDRESS)]
        for _ in range(3):
            c = self.connect("127.0.0.5")
            self.assertEqual(c.reply(), TOO_MANY_GUESTS)
            self.assertTrue(c.closed_by_server())
        # Another address is served meanwhile.
        other = self.greeted("127.0.0.6")
        other.close()
        # A connection that logs in no longer counts; one that logs out counts again.
        self.assertEqual(held[0].ask("USER ann"), NEED_PASSWORD)
        self.assertEqual(held[0].ask("PASS pw"), LOGGED_IN)
        extra = self.greeted("127.0.0.5")
        self.assertEqual(held[0].ask("REIN"), GREETING)
        c = self.connect("127.0.0.5")
        self.assertEqual(c.reply(), TOO_MANY_GUESTS)
        # Two ending make room again (the logged-out one counts once more).
        extra.close()
        held[1].close()
        self.assertTrue(wait_until(lambda: ftp_state(self.daemon.port) == GREETING))
        self.assertTrue(wait_until(
            lambda: self.connect("127.0.0.5").reply() == GREETING, timeout=10))
        lines = self.refusal_lines()
        self.assertEqual(len(lines), 4, lines)
        self.assertIn("Server refuses new connections: too many are not logged in (32 from "
                      "127.0.0.5, 32 in all; the bounds are 32 from one address and 512 in all).",
                      lines[0])
        self.assertIn("Server accepts new connections again after refusing 3.", lines[1])
        self.assertIn("too many are not logged in (33 from 127.0.0.5,", lines[2])
        self.assertIn("Server accepts new connections again after refusing 1.", lines[3])

    def test_connections_not_logged_in_are_bounded_in_all(self):
        held = []
        for n in range(IN_ALL):
            c = self.connect("127.1.0.%d" % (1 + n // PER_ADDRESS))
            held.append(c)
        for c in held:
            self.assertEqual(c.reply(), GREETING)
        c = self.connect("127.0.9.9")
        self.assertEqual(c.reply(), TOO_MANY_GUESTS)
        self.assertIn("(0 from 127.0.9.9, 512 in all;", self.refusal_lines()[0])
        # A logged-in user is not held back by them.
        held[0].ask("USER ann")
        self.assertEqual(held[0].ask("PASS pw"), LOGGED_IN)
        self.greeted("127.0.9.9")


if __name__ == "__main__":
    unittest.main()
