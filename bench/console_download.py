#!/usr/bin/env python3
"""How long the console takes to download a large configuration from the real daemon, and
whether its window stays responsive meanwhile (not run by CI).

Starts the daemon (build/daemon/VortanDaemon) with USERS users, each with 3 IP masks and 3
directory rules, and GROUPS groups, then connects the console's real window (offscreen, through
build/tests/console/console_driver) ROUNDS times and reports for each download its time, the
longest time its window went without serving events, and how often the progress bar moved.
Usage: bench/console_download.py [users=1000] [groups=100] [rounds=3]
"""

import os
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
os.environ.setdefault("VORTAN_CONSOLE_DRIVER", os.path.join(HERE, "..", "build", "tests", "console",
                                                            "console_driver"))
from bench_daemon import harness, start  # noqa: E402
import test_daemon_console  # noqa: E402

HASH = "$y$j9T$Q9BMLT9nHAS5wdcbIvfyp/$C.pnV3gPeAofU.bXvczA1hT2WuuySJ4CXJM32HoZuh5"


def main():
    users = int(sys.argv[1]) if len(sys.argv) > 1 else 1000
    groups = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    root = harness.ROOT_MARK
    group_sections = [{"Name": "group%03d" % g, "IPAccess_1": "1|10.%d.*.*" % (g % 256),
                       "DirAccess_1": "145|%s" % root} for g in range(groups)]
    user_sections = [{"Login": "user%04d" % u, "Password": HASH, "Groups": "group%03d|" % (u % max(groups, 1)),
                      "IPAccess_1": "1|127.0.0.*", "IPAccess_2": "0|10.0.%d.*" % (u % 256),
                      "IPAccess_3": "1|192.168.?.*", "DirAccess_1": "145|%s" % root,
                      "DirAccess_2": "31|%s/a" % root, "DirAccess_3": "1|%s/b" % root}
                     for u in range(users)]

    def make_folders(daemon):
        for sub in ("a", "b"):
            os.makedirs(os.path.join(daemon.root, sub), exist_ok=True)

    daemon = start(groups=group_sections, users=user_sections, before_start=make_folders)
    try:
        times = []
        for n in range(rounds):
            console = test_daemon_console.ConsoleWindow()
            try:
                seen = console.do("connect", timeout=600)
            finally:
                console.close()
            if not seen["connected"] or seen["prompts"]:
                raise RuntimeError("the download failed: %r" % seen.get("prompts"))
            got_users, got_groups = len(seen["users"]), len(seen["groups"])
            if (got_users, got_groups) != (users, groups):
                raise RuntimeError("downloaded %d users and %d groups" % (got_users, got_groups))
            times.append(seen["seconds"])
            print("round %d: %.2f s for %d users and %d groups; window never stalled over %d ms; "
                  "progress moved %d times, at most %d ms apart"
                  % (n + 1, seen["seconds"], users, groups, seen["max_stall_ms"], seen["progress_changes"],
                     seen["max_progress_gap_ms"]), flush=True)
        print("median %.2f s" % statistics.median(times))
    finally:
        daemon.remove()


if __name__ == "__main__":
    main()
