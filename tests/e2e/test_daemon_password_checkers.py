"""Passwords checked in the daemon's checker processes: answers stay right while a checker
keeps its hashing region from one check to the next, and a checker hands that region back once
checks pause (its resident size falls well below its peak)."""

import os
import unittest

from harness import Control, wait_until
from daemon_harness import GREETING, serving_daemon

# "pw", hashed with the library's default yescrypt cost: a 16 MiB region per check.
HASH = "$y$j9T$uO24VM05GdPqvlpS1jEsz1$w239.R23k94iLSZ71eqJZBGNZBy9K54Fi4xvwlOknI/"
MIB = 1024 * 1024


def checkers(daemon_pid):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                arguments = f.read().split(b"\0")
        except OSError:
            continue
        if parent == daemon_pid and b"--password-checker" in arguments:
            found.append(int(entry))
    return found


def resident(pid):
    """VmRSS and VmHWM (the highest it was), in bytes."""
    fields = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            name, _, value = line.partition(":")
            if name in ("VmRSS", "VmHWM"):
                fields[name] = int(value.split()[0]) * 1024
    return fields["VmRSS"], fields["VmHWM"]


class PasswordCheckers(unittest.TestCase):
    def test_checks_answer_right_and_a_checker_gives_its_region_back_when_checks_pause(self):
        d = serving_daemon(self, users=[{"Login": "ann", "Password": HASH}])
        for given, reply in [("pw", "230 User logged in, proceed."), ("pW", "530 Not logged in."),
                             ("pw", "230 User logged in, proceed."),
                             ("pw ", "530 Not logged in."),
                             ("pw", "230 User logged in, proceed.")]:
            c = Control(d.port, timeout=30)
            self.addCleanup(c.close)
            self.assertEqual(c.reply(), GREETING)
            self.assertEqual(c.ask("USER ann"), "331 User name okay, need password.")
            self.assertEqual(c.ask("PASS " + given), reply, given)
            c.close()
        started = checkers(d.process.pid)
        self.assertTrue(started)

        def given_back():
            sizes = [resident(pid) for pid in started]
            return all(peak - now >= 12 * MIB for now, peak in sizes)
        self.assertTrue(wait_until(given_back, timeout=30),
                        [resident(pid) for pid in started])


if __name__ == "__main__":
    unittest.main()
