#!/usr/bin/env python3
"""How long root's console waits for its answer behind COUNT connections that a local user of
another uid holds pending on the administration port (not run by CI; run as root).

The daemon is stopped (SIGSTOP) while a child that runs as uid 65534 opens COUNT connections
and keeps them open, so that all of them wait in the port's accept queue; root's console then
connects behind them and sends "SERVER VERSION". The time runs from the daemon's SIGCONT to
the answer: every foreign connection is accepted and refused before root's is reached.
Usage: bench/admin_flood.py [count=3000] [rounds=3]
"""

import os
import resource
import signal
import socket
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_daemon import daemon_harness, start  # noqa: E402

NOBODY = 65534
ANSWER_TIMEOUT = 600


def hold_pending(count, pipes):
    """In a child of uid NOBODY: opens `count` connections, reports on the ready pipe and keeps
    them until the release pipe ends. `pipes`: (ready_r, ready_w, release_r, release_w)."""
    ready_r, ready, release, release_w = pipes
    pid = os.fork()
    if pid != 0:
        return pid
    try:
        # Only the parent may hold the release pipe's write end, or it would never end.
        os.close(release_w)
        os.close(ready_r)
        resource.setrlimit(resource.RLIMIT_NOFILE, (count + 64, count + 64))
        os.setgroups([])
        os.setgid(NOBODY)
        os.setuid(NOBODY)
        held = []
        for _ in range(count):
            s = socket.socket()
            s.connect(("127.0.0.1", daemon_harness.ADMIN_PORT))
            held.append(s)
        os.write(ready, b"x")
        os.read(release, 1)
        os._exit(0)
    except BaseException as e:  # noqa: BLE001  (the child must never return into the bench)
        os.write(2, ("flood child: %r\n" % e).encode())
        os._exit(1)


def one_round(server, count):
    ready_r, ready_w = os.pipe()
    release_r, release_w = os.pipe()
    server.signal(signal.SIGSTOP)
    child = hold_pending(count, (ready_r, ready_w, release_r, release_w))
    os.close(ready_w)
    os.close(release_r)
    try:
        if os.read(ready_r, 1) != b"x":
            raise RuntimeError("the flooding child did not open its connections")
        console = daemon_harness.Console(timeout=ANSWER_TIMEOUT)
        try:
            console.send("SERVER VERSION")
            t0 = time.monotonic()
            server.signal(signal.SIGCONT)
            reply = console.line()
            elapsed = time.monotonic() - t0
        finally:
            console.close()
        if reply != "POSITIVE " + daemon_harness.VERSION:
            raise RuntimeError("SERVER VERSION answered %r" % reply)
        return elapsed
    finally:
        server.signal(signal.SIGCONT)
        os.close(release_w)
        os.close(ready_r)
        os.waitpid(child, 0)


def main():
    if os.geteuid() != 0:
        sys.exit("run as root: the flood comes from another uid")
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 3000
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    server = start()
    try:
        times = [one_round(server, count) for _ in range(rounds)]
    finally:
        server.remove()
    print("%d pending foreign connections: root's console answered after %s s (median %.3f s)"
          % (count, ", ".join("%.3f" % t for t in times), statistics.median(times)))


if __name__ == "__main__":
    main()
