"""Time limits: before login the server's SessionTimeOut, after login the user's IdleTimeOut.
Both are whole minutes, so this test waits a little over one minute (both cases at once)."""

import threading
import unittest

from harness import Control, Server

GREETING = "220 Server Local Server ready for new user."
TIME_LIMIT = "421 Time limit exceeded.  Closing control connection."


class TimeLimits(unittest.TestCase):
    def test_session_and_idle_time_limits_end_the_connection(self):
        server = Server(general={"SessionTimeOut": "1"},
                        users=[{"Login": "idle", "Password": "", "IdleTimeOut": "1", "SessionTimeOut": "0"}])
        self.addCleanup(server.remove)
        self.assertEqual(server.start(), "OK started")

        results = {}

        def before_login():
            c = Control(server.port, timeout=90)
            self.assertEqual(c.reply(), GREETING)
            results["before login"] = (c.reply(), c.closed_by_server())
            c.close()

        def idle_after_login():
            c = Control(server.port, timeout=90)
            self.assertEqual(c.reply(), GREETING)
            self.assertEqual(c.ask("USER idle"), "230 User logged in, proceed.")
            results["idle after login"] = (c.reply(), c.closed_by_server())
            c.close()

        threads = [threading.Thread(target=before_login), threading.Thread(target=idle_after_login)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(120)
        self.assertEqual(results, {"before login": (TIME_LIMIT, True), "idle after login": (TIME_LIMIT, True)})


if __name__ == "__main__":
    unittest.main()
