#!/usr/bin/env python3
"""How soon the daemon serves after a start from a data file of USERS users whose passwords
are in the clear (the older form, hashed by the daemon), not run by CI.

Starts the daemon (build/daemon/VortanDaemon) and reports, from the start of its process:
when its FTP port first greets, when its console first answers (SERVER VERSION), when the
last user logs in with its clear password (connect, 220, USER, PASS, 230), and then how long
the first SERVER SAVEDATA takes (it waits for the hashes that are not made yet).
Usage: bench/clear_passwords.py [USERS=3000] [--runs 3]
"""

import argparse
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
os.environ.setdefault("VORTAN_DAEMON",
                      os.path.join(HERE, "..", "build", "daemon", "VortanDaemon"))
import daemon_harness  # noqa: E402
import harness  # noqa: E402


def until(condition):
    while True:
        try:
            if condition():
                return time.monotonic()
        except (OSError, EOFError):
            pass
        time.sleep(0.005)


def console_answers():
    c = daemon_harness.Console(timeout=120)
    try:
        c.send("SERVER VERSION")
        return c.line().startswith("POSITIVE")
    finally:
        c.close()


def logs_in(port, login, password):
    c = harness.Control(port, timeout=120)
    try:
        if not c.reply().startswith("220"):
            return False
        c.ask("USER " + login)
        return c.ask("PASS " + password).startswith("230")
    finally:
        c.close()


def run(users):
    d = daemon_harness.Daemon(users=[{"Login": "u%05d" % n, "Password": "clear-%05d" % n}
                                     for n in range(users)])
    try:
        begun = time.monotonic()
        d.start()
        greets = until(lambda: daemon_harness.ftp_state(d.port).startswith("220"))
        answers = until(console_answers)
        last = until(lambda: logs_in(d.port, "u%05d" % (users - 1), "clear-%05d" % (users - 1)))
        console = daemon_harness.Console(timeout=600)
        saving = time.monotonic()
        console.send("SERVER SAVEDATA")
        assert console.line() == "POSITIVE"
        saved = time.monotonic() - saving
        console.close()
        print("%d clear passwords: FTP greets after %.2f s, console answers after %.2f s, last "
              "user logged in after %.2f s; first save %.2f s"
              % (users, greets - begun, answers - begun, last - begun, saved), flush=True)
    finally:
        d.remove()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("users", nargs="?", type=int, default=3000)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    for _ in range(args.runs):
        with open("/proc/loadavg") as f:
            print("load average:", f.read().strip())
        run(args.users)


if __name__ == "__main__":
    main()
