#!/usr/bin/env python3
"""How much password checks slow down the other sessions of the server.

Starts the FTP server thread in its test program (build/tests/e2e/vortan_test_server, no
administration port), logs one client in, then measures that client's NOOP round trips while
W other clients loop USER/PASS with a wrong password, and once with nobody else busy; each
phase sends NOOPs one after the other for the given time.
Usage: bench/login_lock.py [workers=8] [seconds=5]
"""

import os
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
os.environ.setdefault("VORTAN_TEST_SERVER",
                      os.path.join(HERE, "..", "build", "tests", "e2e", "vortan_test_server"))
import harness  # noqa: E402


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def noop_times(client, seconds):
    times = []
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        start = time.perf_counter()
        reply = client.ask("NOOP")
        times.append(time.perf_counter() - start)
        assert reply.startswith("200"), reply
    return times


def guess_passwords(port, stop, checks):
    c = harness.Control(port, timeout=60)
    c.reply()
    try:
        while not stop.is_set():
            assert c.ask("USER victim").startswith("331")
            assert c.ask("PASS wrong").startswith("530")
            checks.append(1)
    finally:
        c.close()


def report(label, times, seconds=None, checks=None):
    ms = [t * 1000 for t in times]
    line = "%-34s NOOP median %7.2f ms  p99 %7.2f ms  max %7.2f ms" % (
        label, percentile(ms, 0.5), percentile(ms, 0.99), max(ms))
    if checks is not None:
        line += "  (%d password checks, %.0f/s)" % (checks, checks / seconds)
    print(line)


def main():
    workers = int(sys.argv[1]) if len(sys.argv) > 1 else 8
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 5.0
    server = harness.Server(users=[{"Login": "victim", "Password": "secret"},
                                   {"Login": "bystander", "Password": "", "IdleTimeOut": "0"}])
    try:
        assert server.start() == "OK started"
        client = harness.Control(server.port, timeout=60)
        client.reply()
        assert client.ask("USER bystander").startswith("230")
        report("quiet server", noop_times(client, seconds))

        stop = threading.Event()
        checks = []
        threads = [threading.Thread(target=guess_passwords, args=(server.port, stop, checks))
                   for _ in range(workers)]
        for t in threads:
            t.start()
        time.sleep(1.0)
        begun, before = time.monotonic(), len(checks)
        times = noop_times(client, seconds)
        took, done = time.monotonic() - begun, len(checks) - before
        stop.set()
        for t in threads:
            t.join()
        report("%d clients guessing passwords" % workers, times, took, done)
        client.close()
    finally:
        server.remove()


if __name__ == "__main__":
    main()
