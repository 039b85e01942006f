#!/usr/bin/env python3
"""How much CPU the server spends on idle logged-in connections.

Starts the server thread's test program (build/tests/e2e/vortan_test_server) with one user,
logs N connections in, then samples the process's CPU time over a quiet period.
Usage: bench/idle_sessions.py [connections=200] [seconds=10]
"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
os.environ.setdefault("VORTAN_TEST_SERVER", os.path.join(os.path.dirname(__file__), "..", "build",
                                                         "tests", "e2e", "vortan_test_server"))
import harness  # noqa: E402


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 200
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
    server = harness.Server(general={"MaxUsers": "0"},
                            users=[{"Login": "idle", "Password": "", "IdleTimeOut": "0"}])
    try:
        assert server.start() == "OK started"
        clients = []
        for _ in range(count):
            c = harness.Control(server.port, timeout=30)
            c.reply()
            assert c.ask("USER idle").startswith("230")
            clients.append(c)
        time.sleep(1.0)
        before = cpu_seconds(server.process.pid)
        time.sleep(seconds)
        used = cpu_seconds(server.process.pid) - before
        print("%d idle logged-in connections: %.3f s CPU in %.0f s (%.2f%% of one core)"
              % (count, used, seconds, 100.0 * used / seconds))
        for c in clients:
            c.close()
    finally:
        server.remove()


if __name__ == "__main__":
    main()
