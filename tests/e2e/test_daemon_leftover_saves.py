"""A daemon killed in the middle of a save leaves the new data file beside the old one, a whole
copy of the settings with their password hashes: the next start removes it."""

import os
import unittest

from daemon_harness import VERSION, Console, Daemon

# A yescrypt hash, as a save stores it.
HASH = "$y$j9T$Q9BMLT9nHAS5wdcbIvfyp/$C.pnV3gPeAofU.bXvczA1hT2WuuySJ4CXJM32HoZuh5"
LEFTOVERS = ["Vortan.ini.0123456789ab.tmp", "Vortan.ini.fedcba987654.tmp"]
KEPT = ["Vortan.ini.bak", "Vortan.ini.0123456789ab.tmp.keep", "notes.0123456789ab.tmp"]


class LeftoverSaves(unittest.TestCase):
    def test_a_start_removes_what_killed_saves_left_and_nothing_else(self):
        for auto_start in ("1", "0"):
            with self.subTest(AutoStart=auto_start):
                d = Daemon(general={"AutoStart": auto_start},
                           users=[{"Login": "alice", "Password": HASH}])
                try:
                    stored = d.data_file_bytes()
                    for name in LEFTOVERS:
                        with open(os.path.join(d.folder, name), "wb") as f:
                            f.write(stored)
                    for name in KEPT:
                        with open(os.path.join(d.folder, name), "wb") as f:
                            f.write(b"kept")
                    d.start()
                    d.wait_online()
                    c = Console()
                    try:
                        # Served only once the start has cleared the folder.
                        self.assertEqual(c.exchange("SERVER VERSION"), ["POSITIVE " + VERSION])
                    finally:
                        c.close()
                    names = os.listdir(d.folder)
                    for name in LEFTOVERS:
                        self.assertNotIn(name, names)
                    for name in KEPT:
                        self.assertIn(name, names)
                    self.assertEqual(d.data_file_bytes(), stored)
                finally:
                    d.remove()


if __name__ == "__main__":
    unittest.main()
