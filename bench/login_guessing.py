#!/usr/bin/env python3
"""What password guessing gets a guesser, and what it costs everybody else (not run by CI).

Starts the FTP server thread in its test program (build/tests/e2e/vortan_test_server), then
for SECONDS each:
  1. quiet: one genuine client logs in again and again (connect, 220, USER, PASS with the right
     password, QUIT) from 127.0.0.2, each login timed from the connect to the 230;
  2. guessing: WORKERS guessers loop USER/PASS with wrong passwords, each connecting again
     whenever the server ends its connection, while the genuine client goes on as in 1.
Reports the wrong-password answers per second that all guessers together got, the
connections refused meanwhile, the server's CPU in % of one core, and the genuine login's
median and p99 in both phases. Guessers come from addresses of their own (127.0.4.1 and up),
or all from 127.0.0.3 with --one-address.
Usage: bench/login_guessing.py [WORKERS=16] [SECONDS=10] [--one-address]
"""

import argparse
import os
import socket
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
os.environ.setdefault("VORTAN_TEST_SERVER",
                      os.path.join(HERE, "..", "build", "tests", "e2e", "vortan_test_server"))
import harness  # noqa: E402

sys.path.insert(0, HERE)
from bench_daemon import cpu_seconds, percentile  # noqa: E402


def genuine_logins(port, stop, times):
    while not stop.is_set():
        begun = time.perf_counter()
        c = harness.Control(port, source="127.0.0.2", timeout=60)
        try:
            assert c.reply().startswith("220")
            assert c.ask("USER login").startswith("331")
            assert c.ask("PASS pw").startswith("230")
            times.append(time.perf_counter() - begun)
            c.ask("QUIT")
        finally:
            c.close()


def guess(port, source, stop, answers, refused):
    while not stop.is_set():
        try:
            c = harness.Control(port, source=source, timeout=60)
        except OSError:
            refused.append(1)
            continue
        try:
            if not c.reply().startswith("220"):
                refused.append(1)
                # Refused at once: without a pause the guessers would only use up the client
                # ports of their one address.
                stop.wait(0.01)
                continue
            while not stop.is_set():
                c.send("USER victim")
                if not c.reply().startswith("331"):
                    break
                c.send("PASS wrong")
                if not c.reply().startswith("530"):
                    break
                answers.append(1)
        except (EOFError, OSError):
            pass
        finally:
            c.close()


def phase(port, pid, seconds, workers, one_address):
    stop = threading.Event()
    answers, refused, logins = [], [], []
    threads = [threading.Thread(target=guess, args=(
        port, "127.0.0.3" if one_address else "127.0.4.%d" % (1 + n), stop, answers, refused))
        for n in range(workers)]
    for t in threads:
        t.start()
    time.sleep(1.0 if workers else 0)
    cpu_before = cpu_seconds(pid)
    answers_before, refused_before = len(answers), len(refused)
    begun = time.monotonic()
    genuine = threading.Thread(target=genuine_logins, args=(port, stop, logins))
    genuine.start()
    time.sleep(seconds)
    # Counted before the CPU, whose walk of /proc takes a while on a busy machine.
    got, turned_away = len(answers) - answers_before, len(refused) - refused_before
    took = time.monotonic() - begun
    cpu = cpu_seconds(pid) - cpu_before
    stop.set()
    genuine.join()
    for t in threads:
        t.join()
    ms = [t * 1000 for t in logins]
    print("%-30s %7.1f wrong-password answers/s  %7.1f refused connects/s  server CPU %5.1f %%"
          "  genuine login: %d, median %6.1f ms, p99 %6.1f ms"
          % ("%d guessers%s" % (workers, " (one address)" if one_address and workers else ""),
             got / took, turned_away / took, 100 * cpu / took, len(ms), percentile(ms, 0.5),
             percentile(ms, 0.99)), flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("workers", nargs="?", type=int, default=16)
    parser.add_argument("seconds", nargs="?", type=float, default=10.0)
    parser.add_argument("--one-address", action="store_true")
    args = parser.parse_args()
    with open("/proc/loadavg") as f:
        print("load average before:", f.read().strip())
    server = harness.Server(users=[{"Login": "victim", "Password": "secret"},
                                   {"Login": "login", "Password": "pw"}])
    try:
        assert server.start() == "OK started"
        phase(server.port, server.process.pid, args.seconds, 0, False)
        phase(server.port, server.process.pid, args.seconds, args.workers, args.one_address)
    finally:
        server.remove()
    with open("/proc/loadavg") as f:
        print("load average after:", f.read().strip())


if __name__ == "__main__":
    main()
