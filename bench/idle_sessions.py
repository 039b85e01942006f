#!/usr/bin/env python3
"""Idle logged-in sessions: what each costs the daemon, and how many it holds (not run by CI).

Starts the daemon (build/daemon/VortanDaemon) as bench/sessions.py configures it (a user
"anonymous" without a password whose folder holds a 4 KiB file, MaxUsers 0), with a soft limit
of SOFT open descriptors, as a service gets by default (the daemon raises it to the hard limit
itself). Logs COUNT connections in, leaves them idle and reports:
  - whether every one was greeted and logged in, and still answers a NOOP after the idle time;
  - how long a new client takes to log in and download the file while they are open;
  - the growth of the daemon's resident memory, descriptors, threads and memory mappings per
    idle session (from /proc/PID before and after);
  - the daemon's CPU over SECONDS of idling, in % of one core.
With --find-limit it then opens more sessions until one is not served within 5 s (or CEILING
are open), and shows which limit of the machine the daemon met first: its descriptors (the
hard limit), threads (kernel.threads-max, kernel.pid_max), memory mappings (vm.max_map_count)
or memory, each with the count of sessions at which it would be met.
The client spreads its connections over source addresses 127.0.0.10 and up, 5000 on each, and
raises its own descriptor limit (as root, past the hard limit the daemon gets).
With --transfer each session downloads the file once before it idles, so what a session keeps
after its first transfer (its transfer thread) is counted too; with --transfer upload it uploads
a 4 KiB file of its own instead, which is received on the session's own thread.
Usage: bench/idle_sessions.py [COUNT=200] [SECONDS=10] [--soft-limit 1024] [--find-limit]
                              [--ceiling 30000] [--transfer [download|upload]]
"""

import argparse
import os
import resource
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_daemon import cpu_seconds, harness, status_kib  # noqa: E402
from sessions import (FILE_NAME, FILE_SIZE, PASSIVE, one_session, received_bytes,  # noqa: E402
                      start_daemon, uptime)
import socket  # noqa: E402

PER_SOURCE = 5000
FIND_TIMEOUT = 5.0


def proc_count(pid, what):
    return len(os.listdir("/proc/%d/%s" % (pid, what)))


def mappings(pid):
    with open("/proc/%d/maps" % pid) as f:
        return sum(1 for _ in f)


def open_files_limit(pid):
    """The process's soft and hard limits of open descriptors."""
    with open("/proc/%d/limits" % pid) as f:
        for line in f:
            if line.startswith("Max open files"):
                soft, hard = line.split()[3:5]
                return int(soft), int(hard)
    return 0, 0


def sysctl(name):
    with open("/proc/sys/" + name.replace(".", "/")) as f:
        return int(f.read().split()[0])


def tasks_on_machine():
    """Every thread of every process: the fourth field of /proc/loadavg counts them."""
    with open("/proc/loadavg") as f:
        return int(f.read().split()[3].split("/")[1])


def available_kib():
    with open("/proc/meminfo") as f:
        for line in f:
            if line.startswith("MemAvailable:"):
                return int(line.split()[1])
    return 0


class Snapshot:
    def __init__(self, pid):
        self.rss = status_kib(pid, "VmRSS")
        self.threads = status_kib(pid, "Threads")
        self.fds = proc_count(pid, "fd")
        self.maps = mappings(pid)


def passive_connection(c, source, timeout):
    """TYPE I and PASV on the session `c`, and a data connection to the port it names."""
    if not c.ask("TYPE I").startswith("200"):
        raise RuntimeError("TYPE I refused")
    numbers = PASSIVE.search(c.ask("PASV"))
    if numbers is None:
        raise RuntimeError("PASV answered without an address")
    parts = [int(n) for n in numbers.groups()]
    return socket.create_connection((".".join(map(str, parts[:4])), parts[4] * 256 + parts[5]),
                                    timeout=timeout, source_address=(source, 0))


def download_once(c, source, timeout, number):
    """RETR of the file over a passive data connection of the session `c`."""
    with passive_connection(c, source, timeout) as data:
        if not c.ask("RETR " + FILE_NAME).startswith("150"):
            raise RuntimeError("RETR refused")
        received = received_bytes(data)
    if not c.reply().startswith("226") or received != FILE_SIZE:
        raise RuntimeError("download of %d bytes not completed" % received)


def upload_once(c, source, timeout, number):
    """STOR of FILE_SIZE bytes under a name of the session's own, as a client sends them after
    the 150."""
    with passive_connection(c, source, timeout) as data:
        if not c.ask("STOR up%05d.bin" % number).startswith("150"):
            raise RuntimeError("STOR refused")
        data.sendall(os.urandom(FILE_SIZE))
    if not c.reply().startswith("226"):
        raise RuntimeError("upload not completed")


TRANSFERS = {"download": download_once, "upload": upload_once}


def logged_in(port, number, timeout, transfer=None):
    """A connection greeted and logged in, from the source address of its number."""
    source = "127.0.0.%d" % (10 + number // PER_SOURCE)
    c = harness.Control(port, source=source, timeout=timeout)
    try:
        greeting = c.reply()
        if not greeting.startswith("220"):
            raise RuntimeError("greeting %r" % greeting)
        login = c.ask("USER anonymous")
        if not login.startswith("230"):
            raise RuntimeError("USER answered %r" % login)
        if transfer:
            TRANSFERS[transfer](c, source, timeout, number)
    except BaseException:
        c.close()
        raise
    return c


def timed_new_client(port):
    begun = time.perf_counter()
    one_session(port, "127.0.0.9")
    return time.perf_counter() - begun


def find_limit(server, held, ceiling, before):
    """Opens sessions until one is not served; returns the reason."""
    pid = server.process.pid
    while len(held) < ceiling:
        try:
            held.append(logged_in(server.port, len(held), FIND_TIMEOUT))
        except (OSError, EOFError, RuntimeError) as e:
            return "%s: %s" % (type(e).__name__, e)
        if len(held) % 2000 == 0:
            now = Snapshot(pid)
            print("  %6d sessions: %6d descriptors, %6d threads, %7d KiB resident, %6d mappings"
                  % (len(held), now.fds, now.threads, now.rss, now.maps), flush=True)
    return None


def report_limits(server, held, reason, before):
    pid = server.process.pid
    now = Snapshot(pid)
    soft, hard = open_files_limit(pid)
    count = len(held)
    print("%s after %d sessions (%s)" % ("stopped" if reason else "ceiling reached", count,
                                         reason or "all served"))
    print("  daemon: %d descriptors of %d, %d threads, %d mappings of %d, %d KiB resident"
          % (now.fds, soft, now.threads, now.maps, sysctl("vm.max_map_count"), now.rss))
    print("  machine: %d threads of kernel.threads-max %d and kernel.pid_max %d, %d KiB available"
          % (tasks_on_machine(), sysctl("kernel.threads-max"), sysctl("kernel.pid_max"),
             available_kib()))
    logs = os.path.join(server.folder, "logs")
    for name in sorted(os.listdir(logs)) if os.path.isdir(logs) else []:
        with open(os.path.join(logs, name), "rb") as f:
            refusals = [line for line in f.read().decode("latin-1").split("\r\n")
                        if "could not accept" in line]
        for line in refusals[:1]:
            print("  daemon log: %s" % line.split(" -::- ", 1)[-1])
    per = lambda a, b: (a - b) / max(count, 1)  # noqa: E731
    projections = [
        ("descriptors", (soft - before.fds) / max(per(now.fds, before.fds), 1e-9)),
        ("threads (kernel.pid_max)",
         (min(sysctl("kernel.pid_max"), sysctl("kernel.threads-max")) - tasks_on_machine()
          + now.threads - before.threads) / max(per(now.threads, before.threads), 1e-9)),
        ("memory mappings", (sysctl("vm.max_map_count") - before.maps)
         / max(per(now.maps, before.maps), 1e-9)),
        ("memory", (available_kib() + now.rss - before.rss) / max(per(now.rss, before.rss), 1e-9)),
    ]
    print("  at these costs per session, each limit is met at about:")
    for name, sessions in sorted(projections, key=lambda p: p[1]):
        print("    %-26s %9.0f sessions" % (name, sessions))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("count", nargs="?", type=int, default=200)
    parser.add_argument("seconds", nargs="?", type=float, default=10.0)
    parser.add_argument("--soft-limit", type=int, default=1024)
    parser.add_argument("--find-limit", action="store_true")
    parser.add_argument("--ceiling", type=int, default=30000)
    parser.add_argument("--transfer", nargs="?", const="download", choices=sorted(TRANSFERS))
    args = parser.parse_args()
    hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
    # The client's own connections, beyond the daemon's limit when the daemon is to reach it.
    want = max(args.count, args.ceiling if args.find_limit else 0) + 1000
    try:
        resource.setrlimit(resource.RLIMIT_NOFILE, (want, max(want, hard)))
    except (ValueError, OSError):
        resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    server = start_daemon(os.urandom(FILE_SIZE),
                          ["prlimit", "--nofile=%d:%d" % (args.soft_limit, hard), "--"],
                          writable=args.transfer == "upload")
    held = []
    try:
        pid = server.process.pid
        soft, daemon_hard = open_files_limit(pid)
        print("daemon started with a soft limit of %d descriptors, now %d of hard %d; %s"
              % (args.soft_limit, soft, daemon_hard, uptime()), flush=True)
        time.sleep(1.0)
        before = Snapshot(pid)
        begun = time.monotonic()
        failures = []
        for number in range(args.count):
            try:
                held.append(logged_in(server.port, number, 30, args.transfer))
            except (OSError, EOFError, RuntimeError) as e:
                failures.append("%s: %s" % (type(e).__name__, e))
        opened = time.monotonic() - begun
        time.sleep(1.0)
        after = Snapshot(pid)
        served = len(held)
        print("%d of %d connections greeted and logged in (%.1f s); %d failed%s"
              % (served, args.count, opened, len(failures),
                 (": " + failures[0]) if failures else ""))
        cpu0 = cpu_seconds(pid)
        time.sleep(args.seconds)
        idle = cpu_seconds(pid) - cpu0
        print("idle for %.0f s: %.3f s CPU (%.2f%% of one core)"
              % (args.seconds, idle, 100.0 * idle / args.seconds))
        times = [timed_new_client(server.port) for _ in range(3)]
        print("a new client's login and 4 KiB download meanwhile: %s ms"
              % " ".join("%.1f" % (t * 1000) for t in times))
        alive = sum(1 for c in held if c.ask("NOOP").startswith("200"))
        print("%d of %d idle sessions answer NOOP after the idle time" % (alive, served))
        n = max(served, 1)
        print("per idle session: %.1f KiB resident, %.2f descriptors, %.2f threads, "
              "%.2f mappings (daemon before: %d KiB, %d descriptors, %d threads; after: %d KiB, "
              "%d descriptors, %d threads)"
              % ((after.rss - before.rss) / n, (after.fds - before.fds) / n,
                 (after.threads - before.threads) / n, (after.maps - before.maps) / n,
                 before.rss, before.fds, before.threads, after.rss, after.fds, after.threads))
        if args.find_limit:
            reason = find_limit(server, held, args.ceiling, before)
            report_limits(server, held, reason, before)
    finally:
        for c in held:
            c.close()
        server.remove()


if __name__ == "__main__":
    main()
