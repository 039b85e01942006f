#!/usr/bin/env python3
"""How much the password checks and the settings saves of the server slow its other clients
down (not run by CI).

Password case: starts the FTP server thread in its test program
(build/tests/e2e/vortan_test_server, no administration port), logs one client in, then
measures that client's NOOP round trips while W other clients loop USER/PASS with a wrong
password, and once with nobody else busy; each phase sends NOOPs one after the other for the
given time. Goal: a p99 under 5 ms.
Save case (--save): starts the daemon (build/daemon/VortanDaemon) with USERS users whose
passwords are stored hashes (as bench/settings_save.py does) and one user "login" with a
password, stores the settings in the registry store, then times new FTP logins (connect,
220, USER, PASS) one after the other: on a quiet server, and while the administration sends
"SERVER SAVEDATA" back to back. Goal: every login under 100 ms during the saves.
Usage: bench/login_lock.py [workers=8] [seconds=5]             (password case)
       bench/login_lock.py --save [--users 3000] [--seconds 10] (save case)
"""

import argparse
import os
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
os.environ.setdefault("VORTAN_TEST_SERVER",
                      os.path.join(HERE, "..", "build", "tests", "e2e", "vortan_test_server"))
import harness  # noqa: E402

sys.path.insert(0, HERE)
from bench_daemon import daemon_harness, percentile, start  # noqa: E402
from settings_save import HASH, timed_save  # noqa: E402


def noop_times(client, seconds):
    times = []
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        begun = time.perf_counter()
        reply = client.ask("NOOP")
        times.append(time.perf_counter() - begun)
        assert reply.startswith("200"), reply
    return times


def guess_passwords(port, stop, checks, source):
    """Connects again whenever the server ends the connection (the third wrong password)."""
    while not stop.is_set():
        c = harness.Control(port, source=source, timeout=60)
        try:
            c.reply()
            while not stop.is_set():
                if not c.ask("USER victim").startswith("331"):
                    break  # the 421 that followed the third 530
                assert c.ask("PASS wrong").startswith("530")
                checks.append(1)
        except EOFError:
            pass
        finally:
            c.close()


def report(label, times, seconds=None, checks=None):
    ms = [t * 1000 for t in times]
    line = "%-34s NOOP median %7.2f ms  p99 %7.2f ms  max %7.2f ms" % (
        label, percentile(ms, 0.5), percentile(ms, 0.99), max(ms))
    if checks is not None:
        line += "  (%d password checks, %.0f/s)" % (checks, checks / seconds)
    print(line)


def password_case(workers, seconds):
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
        # Each from an address of its own: connections not logged in are bounded per address.
        threads = [threading.Thread(target=guess_passwords,
                                    args=(server.port, stop, checks, "127.0.4.%d" % (1 + n)))
                   for n in range(workers)]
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


def timed_login(port):
    begun = time.perf_counter()
    c = harness.Control(port, timeout=60)
    try:
        assert c.reply().startswith("220")
        assert c.ask("USER login").startswith("331")
        assert c.ask("PASS pw").startswith("230")
        took = time.perf_counter() - begun
        c.ask("QUIT")
    finally:
        c.close()
    return took


def report_logins(label, times):
    ms = [t * 1000 for t in times]
    print("%-30s %4d logins   median %7.1f ms   p99 %7.1f ms   max %7.1f ms"
          % (label, len(ms), percentile(ms, 0.5), percentile(ms, 0.99), max(ms)), flush=True)
    return max(ms)


def save_case(users, seconds):
    server = start(users=[{"Login": "u%05d" % i, "Password": HASH, "IPAccess_1": "1|*.*.*.*"}
                          for i in range(users)] + [{"Login": "login", "Password": "pw"}])
    try:
        console = daemon_harness.Console(timeout=600)
        assert console.exchange('SOPT SET DataLocation "1"')[-1].startswith("POSITIVE")
        first = timed_save(console)  # the first save to the registry store creates its keys
        print("%d users with password hashes in the registry store; the first save took %.2f s"
              % (users, first), flush=True)
        end = time.monotonic() + seconds
        quiet = []
        while time.monotonic() < end:
            quiet.append(timed_login(server.port))
        report_logins("quiet server", quiet)

        stop = threading.Event()
        saves = []

        def save_back_to_back():
            while not stop.is_set():
                saves.append(timed_save(console))

        saver = threading.Thread(target=save_back_to_back)
        saver.start()
        during = []
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            during.append(timed_login(server.port))
        stop.set()
        saver.join()
        worst = report_logins("during SERVER SAVEDATA", during)
        print("%d saves meanwhile: median %.2f s, max %.2f s; slowest login %s 100 ms"
              % (len(saves), percentile(saves, 0.5), max(saves),
                 "under" if worst < 100 else "NOT under"))
        console.close()
    finally:
        server.remove()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("workers", nargs="?", type=int, default=8)
    parser.add_argument("duration", nargs="?", type=float, default=5.0)
    parser.add_argument("--save", action="store_true")
    parser.add_argument("--users", type=int, default=3000)
    parser.add_argument("--seconds", type=float, default=10.0)
    args = parser.parse_args()
    if args.save:
        save_case(args.users, args.seconds)
    else:
        password_case(args.workers, args.duration)


if __name__ == "__main__":
    main()
