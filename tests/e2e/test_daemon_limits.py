"""The daemon raises its soft limit of open descriptors to the hard one at start: a service
starts with 1024, which a few hundred sessions use up."""

import re
import unittest

from daemon_harness import Daemon


def open_file_limits(pid):
    with open("/proc/%d/limits" % pid) as f:
        for line in f:
            if line.startswith("Max open files"):
                return tuple(int(v) for v in re.findall(r"\d+", line)[:2])
    raise AssertionError("no open-file limits for %d" % pid)


class Limits(unittest.TestCase):
    def test_the_soft_limit_of_open_files_is_raised_to_the_hard_one(self):
        daemon = Daemon()
        self.addCleanup(daemon.remove)
        # prlimit sets the limits and then becomes the daemon.
        daemon.start(wrapper=("prlimit", "--nofile=1024:8192", "--"))
        daemon.wait_online()
        self.assertEqual(open_file_limits(daemon.process.pid), (8192, 8192))


if __name__ == "__main__":
    unittest.main()
