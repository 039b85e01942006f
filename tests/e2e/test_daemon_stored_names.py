"""Group names and logins holding '\\' in both stores: added and renamed from the console, saved
with a POSITIVE answer, and found again, byte for byte, by the next start of the daemon."""

import unittest

from harness import Control
from daemon_harness import GREETING, Console, Daemon, start_serving

OK = "POSITIVE"


class StoredNames(unittest.TestCase):
    def start(self, daemon):
        start_serving(self, daemon)
        console = Console()
        self.addCleanup(console.close)
        return console

    def ask(self, console, request):
        lines = console.exchange(request)
        self.assertEqual(len(lines), 1, request)
        return lines[0]

    def test_names_with_backslashes_survive_a_save_and_the_next_start_in_both_stores(self):
        for location in ("0", "1"):
            with self.subTest(DataLocation=location):
                d = Daemon()
                self.addCleanup(d.remove)
                c = self.start(d)
                # The registry gets every setting at the save.
                self.assertEqual(self.ask(c, 'SOPT SET DataLocation "%s"' % location)[:8], OK)
                for request, reply in [
                    ('GROUP ADD 0 Group "x\\y"', "POSITIVE 1"),
                    ('GROUP ADD 0 Group "plain"', "POSITIVE 1"),
                    ('GROUP SET 1 Name "\\\\net\\share\\"', "POSITIVE Name set to \\\\net\\share\\."),
                    ('USER ADD 0 User "ann"', "POSITIVE 1"),
                    ('USER SET 1 Login "DOM\\ann"', "POSITIVE Login set to DOM\\ann."),
                    ('USER SET 1 Password "pw"', "POSITIVE Password set to pw."),
                    ('USER SET 1 Disabled "0"', "POSITIVE Disabled set to false."),
                    ('USER SET 1 Groups "\\\\net\\share\\|x\\y"', "POSITIVE Groups added."),
                    ('USER ADD 1 IPAccess "1|*.*.*.*"', None),
                    ('USER ADD 0 User "bob\\x"', "POSITIVE 1"),
                ]:
                    answer = self.ask(c, request)
                    if reply is not None:
                        self.assertEqual(answer, reply, request)
                self.assertEqual(self.ask(c, "SERVER SAVEDATA"), OK)
                if location == "1":
                    self.assertEqual(d.data_file_bytes(), b"[General]\r\nDataLocation=1\r\n")
                c.close()
                d.close()
                c = self.start(d)
                for request, reply in [
                    ("GROUP COUNT", "POSITIVE 2"),
                    ("GROUP GET 1 Name", "POSITIVE \\\\net\\share\\"),
                    ("GROUP GET 2 Name", "POSITIVE x\\y"),
                    ("USER COUNT", "POSITIVE 2"),
                    ("USER GET 1 Login", "POSITIVE bob\\x"),
                    ("USER GET 2 Login", "POSITIVE DOM\\ann"),
                    ("USER GET 2 Groups", "POSITIVE \\\\net\\share\\|x\\y|"),
                ]:
                    self.assertEqual(self.ask(c, request), reply, request)
                ftp = Control(d.port)
                self.addCleanup(ftp.close)
                self.assertEqual(ftp.reply(), GREETING)
                self.assertEqual(ftp.ask("USER dom\\ANN"), "331 User name okay, need password.")
                self.assertEqual(ftp.ask("PASS pw"), "230 User logged in, proceed.")
                d.close()


if __name__ == "__main__":
    unittest.main()
