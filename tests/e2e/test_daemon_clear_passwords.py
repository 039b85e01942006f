"""A data file with many passwords in the clear (the older form): the daemon answers its
console and logs every user in at once, hashes the passwords meanwhile, never shows one in the
clear, and saves only hashes. (How soon after the start, with 3,000 of them, is measured by
bench/clear_passwords.py.)"""

import re
import unittest

from harness import Control
from daemon_harness import GREETING, VERSION, Console, serving_daemon, start_serving

USERS = 300
HASH = re.compile(r"POSITIVE \$(y|6)\$\S+$")


def password(n):
    return "clear-%04d" % n


class ClearPasswords(unittest.TestCase):
    def test_many_clear_passwords_log_in_at_once_and_are_saved_only_as_hashes(self):
        d = serving_daemon(self, users=[{"Login": "u%04d" % n, "Password": password(n)}
                                        for n in range(USERS)])
        console = Console()
        self.addCleanup(console.close)
        self.assertEqual(console.exchange("SERVER VERSION"), ["POSITIVE " + VERSION])
        # The last and the first user log in with their clear passwords, and a wrong one is
        # refused, whether or not its hash has been made yet.
        for n, given, reply in [(USERS - 1, password(USERS - 1), "230 User logged in, proceed."),
                                (0, password(0), "230 User logged in, proceed."),
                                (1, password(2), "530 Not logged in.")]:
            c = Control(d.port, timeout=30)
            self.addCleanup(c.close)
            self.assertEqual(c.reply(), GREETING)
            self.assertEqual(c.ask("USER u%04d" % n), "331 User name okay, need password.")
            self.assertEqual(c.ask("PASS " + given), reply)
            c.close()
        # The console is shown hashes only, the last user's first.
        for n in (USERS, 1, USERS // 2):
            self.assertRegex(console.exchange("USER GET %d Password" % n)[0], HASH)
        self.assertEqual(console.exchange("SERVER SAVEDATA"), ["POSITIVE"])
        saved = d.data_file_bytes().decode("latin-1")
        self.assertEqual(saved.count("Password=$"), USERS)
        self.assertNotIn("clear-", saved)
        console.close()
        d.close()
        start_serving(self, d)
        c = Control(d.port, timeout=30)
        self.addCleanup(c.close)
        c.reply()
        self.assertEqual(c.ask("USER u0007"), "331 User name okay, need password.")
        self.assertEqual(c.ask("PASS " + password(7)), "230 User logged in, proceed.")


if __name__ == "__main__":
    unittest.main()
