#!/usr/bin/env python3
"""How much CPU the server spends on idle logged-in connections.

Starts the daemon (build/daemon/VortanDaemon) with one user, logs N connections in, then
samples the process's CPU time over a quiet period.
Usage: bench/idle_sessions.py [connections=200] [seconds=10]
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_daemon import cpu_seconds, harness, start  # noqa: E402


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 200
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
    server = start(general={"MaxUsers": "0"},
                   users=[{"Login": "idle", "Password": "", "IdleTimeOut": "0"}])
    try:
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
