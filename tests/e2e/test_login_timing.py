"""The time PASS takes must not tell which logins exist: a wrong password for a listed
account and any password for an unknown login are refused equally late."""

import statistics
import time
import unittest

from harness import Control, Server

ROUNDS = 30
NOT_LOGGED_IN = "530 Not logged in."


class LoginTiming(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Server(users=[{"Login": "alice", "Password": "secret"}])
        assert cls.server.start() == "OK started"
        # Every refused password waits out the same delay, which would hide what is compared
        # here: the cost of the checks themselves.
        assert cls.server.command("PASSDELAY 0") == "OK"

    @classmethod
    def tearDownClass(cls):
        cls.server.remove()

    def test_unknown_login_and_wrong_password_take_the_same_time(self):
        times = {"alice": [], "nobody": []}
        # Alternating, so that a change of load meanwhile weighs on both sides alike; a
        # connection of its own for each round, as the third wrong password ends one.
        for _ in range(ROUNDS):
            c = Control(self.server.port, timeout=30)
            self.addCleanup(c.close)
            self.assertTrue(c.reply().startswith("220"))
            for login, taken in times.items():
                self.assertEqual(c.ask("USER " + login), "331 User name okay, need password.")
                start = time.perf_counter()
                self.assertEqual(c.ask("PASS wrong"), NOT_LOGGED_IN)
                taken.append(time.perf_counter() - start)
            c.close()
        known = statistics.median(times["alice"])
        unknown = statistics.median(times["nobody"])
        self.assertLessEqual(abs(known - unknown), 0.2 * max(known, unknown),
                             "median PASS: listed login %.2f ms, unknown login %.2f ms"
                             % (known * 1000, unknown * 1000))


if __name__ == "__main__":
    unittest.main()
