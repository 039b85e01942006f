#!/usr/bin/env python3
"""Short sessions per second of the daemon beside pure-ftpd, in one run (not run by CI).

Every session is what a new user's client does for one file: connect, greeting, USER anonymous
(PASS x when asked), TYPE I, PASV, RETR of a 4 KiB file, 226, QUIT, 221. CONCURRENCY client
threads spread over PROCESSES worker processes run sessions back to back until SESSIONS are
done; each process has a loopback source address of its own (127.0.0.10 and up), so that the
runs do not run out of ephemeral ports. The servers take turns: in every round each one serves
SESSIONS sessions (after a short warm-up), the one that goes first changing every round.
For each server and round it prints sessions per second, the p50 and p99 of one session's time
from connect to 221, the errors, the server's CPU seconds per 1000 sessions (pure-ftpd's
session processes included), and how busy the busiest client process was (near 100% means the
client, not the server, set the pace). Then the median of the rounds.

The daemon (build/daemon/VortanDaemon) runs with its default logging (general and transfer
lines into its log file) and a user "anonymous" without a password whose start folder holds
the file, AllowAnonymous on, MaxUsers 0, no bandwidth limits. pure-ftpd runs in the foreground
on its own port of 127.0.0.1: anonymous only (-e), no logging (-f none), no reverse lookups
(-H), at most 10000 clients; its anonymous root is the home folder of an "ftp" account that
exists only in pure-ftpd's own mount namespace (a copy of /etc/passwd bound over the real
one), so the machine's accounts stay as they are.
pure-ftpd is not installed by scripts/setup.sh; as root: apt-get install pure-ftpd (Debian
does not start its service inside a container; elsewhere stop it with
`systemctl disable --now pure-ftpd`: this benchmark starts its own process).

Usage: bench/sessions.py [--sessions 2000] [--concurrency 200] [--processes 32] [--rounds 3]
                         [--warmup 200] [--no-peer] [--wrapper COMMAND]
"""

import argparse
import multiprocessing
import os
import re
import resource
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_daemon import (adopt_orphans, harness, percentile, server_cpu,  # noqa: E402
                          start)

PURE_FTPD = "/usr/sbin/pure-ftpd"
FILE_NAME = "small.bin"
FILE_SIZE = 4096
TIMEOUT = 60.0
PASSIVE = re.compile(r"\((\d+),(\d+),(\d+),(\d+),(\d+),(\d+)\)")


class Replies:
    """The replies of one control connection, multi-line ones read to their last line."""

    def __init__(self, sock):
        self.sock = sock
        self.buffer = b""

    def line(self):
        while b"\r\n" not in self.buffer:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise EOFError("control connection closed; pending %r" % self.buffer)
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\r\n", 1)
        return line.decode("latin-1")

    def reply(self):
        first = self.line()
        if first[3:4] == "-":
            while True:
                line = self.line()
                if line[:3] == first[:3] and line[3:4] == " ":
                    break
        return first

    def ask(self, command, expected):
        self.sock.sendall(command.encode() + b"\r\n")
        return self.expect(expected, command)

    def expect(self, expected, after=""):
        reply = self.reply()
        if not reply.startswith(expected):
            raise RuntimeError("%s answered %r" % (after or "connect", reply))
        return reply


def received_bytes(data):
    """Reads a data connection to its end: the number of bytes it carried."""
    received = 0
    while True:
        chunk = data.recv(65536)
        if not chunk:
            return received
        received += len(chunk)


def one_session(port, source):
    """One whole session; raises on anything a client would call a failure."""
    with socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT,
                                  source_address=(source, 0)) as control:
        replies = Replies(control)
        replies.expect("220")
        if replies.ask("USER anonymous", ("230", "331")).startswith("331"):
            replies.ask("PASS x", "230")
        replies.ask("TYPE I", "200")
        numbers = PASSIVE.search(replies.ask("PASV", "227"))
        if numbers is None:
            raise RuntimeError("PASV reply without an address")
        parts = [int(n) for n in numbers.groups()]
        address = ".".join(str(n) for n in parts[:4])
        with socket.create_connection((address, parts[4] * 256 + parts[5]), timeout=TIMEOUT,
                                      source_address=(source, 0)) as data:
            replies.ask("RETR " + FILE_NAME, ("150", "125"))
            received = received_bytes(data)
        replies.expect("226", "RETR")
        if received != FILE_SIZE:
            raise RuntimeError("received %d bytes" % received)
        replies.ask("QUIT", "221")


def client_thread(port, source, count, latencies, errors, session):
    for _ in range(count):
        begun = time.perf_counter()
        try:
            session(port, source)
        except Exception as e:  # noqa: BLE001 - every failure is one error of the run
            errors.append("%s: %s" % (type(e).__name__, e))
            continue
        latencies.append(time.perf_counter() - begun)


def client_process(port, source, counts, go, results, session):
    latencies, errors = [], []
    workers = [threading.Thread(target=client_thread,
                                args=(port, source, count, latencies, errors, session))
               for count in counts]
    go.wait()
    cpu0 = sum(resource.getrusage(resource.RUSAGE_SELF)[:2])
    begun = time.monotonic()
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    ended = time.monotonic()
    cpu = sum(resource.getrusage(resource.RUSAGE_SELF)[:2]) - cpu0
    results.put((latencies, errors, ended, cpu / max(ended - begun, 1e-9)))


def spread(total, parts):
    """`total` in `parts` counts that differ by at most one."""
    return [total // parts + (1 if i < total % parts else 0) for i in range(parts)]


def run_clients(port, sessions, concurrency, processes, session=one_session):
    """Sessions per second, latencies, errors and the busiest client process's CPU share;
    each session is `session(port, source_address)`, which raises on a failure. Every client
    thread runs its own share of the sessions: a shared counter would be one more lock that
    every session of every process takes."""
    context = multiprocessing.get_context("fork")
    go = context.Event()
    results = context.Queue()
    processes = max(1, min(processes, concurrency))
    counts = spread(sessions, concurrency)
    groups, start = [], 0
    for threads in spread(concurrency, processes):
        groups.append(counts[start:start + threads])
        start += threads
    # Daemonic: a benchmark that is stopped takes its clients along.
    children = [context.Process(target=client_process,
                                args=(port, "127.0.0.%d" % (10 + i), group, go, results,
                                      session),
                                daemon=True)
                for i, group in enumerate(groups)]
    for child in children:
        child.start()
    time.sleep(0.2)  # every process waits at the start line
    begun = time.monotonic()
    go.set()
    latencies, errors, ended, busiest = [], [], begun, 0.0
    for _ in children:
        got = results.get()
        latencies += got[0]
        errors += got[1]
        ended = max(ended, got[2])
        busiest = max(busiest, got[3])
    for child in children:
        child.join()
    return len(latencies) / (ended - begun), latencies, errors, busiest


class PureFtpd:
    """pure-ftpd in the foreground on its own port, anonymous only; compared with, never read."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="pureftpdBench")
        self.root = os.path.join(self.folder, "root")
        os.mkdir(self.root)
        os.chmod(self.folder, 0o755)
        os.chmod(self.root, 0o755)
        passwd = os.path.join(self.folder, "passwd")
        with open("/etc/passwd") as real, open(passwd, "w") as own:
            own.writelines(line for line in real if not line.startswith("ftp:"))
            own.write("ftp:x:64999:65534::%s:/usr/sbin/nologin\n" % self.root)
        self.port = harness.free_port()
        # unshare and sh exec what follows them: the process stays pure-ftpd's.
        self.process = subprocess.Popen(
            ["unshare", "--mount", "sh", "-c", 'mount --bind "$0" /etc/passwd && exec "$@"',
             passwd, PURE_FTPD, "-S", "127.0.0.1,%d" % self.port, "-e", "-f", "none", "-H",
             "-c", "10000", "-C", "10000"],
            stdin=subprocess.DEVNULL)
        if not wait_for_greeting(self.port):
            self.close()
            raise RuntimeError("pure-ftpd did not greet on port %d" % self.port)

    def close(self):
        end_server(self.process)
        shutil.rmtree(self.folder, ignore_errors=True)


def end_server(process):
    """Asks a peer server to end, then kills it after 10 s."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def wait_for_greeting(port, timeout=10.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=2) as s:
                if Replies(s).reply().startswith("220"):
                    return True
        except (OSError, EOFError):
            time.sleep(0.05)
    return False


def start_daemon(content, wrapper=(), writable=False):
    def prepare(daemon):
        with open(os.path.join(daemon.root, FILE_NAME), "wb") as f:
            f.write(content)

    # The harness's LogInfo 15 (commands and replies too) is no default: a new server logs
    # general and transfer lines.
    return start(general={"MaxUsers": "0", "AllowAnonymous": "1", "AllowPasv": "1",
                          "MaxDownSpeed": "0", "MaxUpSpeed": "0", "EnableLogging": "1",
                          "LogInfo": "3"},
                 users=[{"Login": "anonymous", "Password": "", "MaxDownSpeed": "0",
                         "MaxUpSpeed": "0",
                         "DirAccess_1": "%d|%s" % (147 if writable else 145, harness.ROOT_MARK)}],
                 before_start=prepare, wrapper=wrapper)


def measure(label, port, pid, args):
    run_clients(port, args.warmup, min(args.concurrency, args.warmup), args.processes)
    time.sleep(0.5)  # the warm-up's session processes end
    cpu0 = server_cpu(pid)
    rate, latencies, errors, busiest = run_clients(port, args.sessions, args.concurrency,
                                                   args.processes)
    time.sleep(0.5)
    cpu = server_cpu(pid) - cpu0
    ms = [t * 1000 for t in latencies] or [float("nan")]
    row = {"label": label, "rate": rate, "p50": percentile(ms, 0.5), "p99": percentile(ms, 0.99),
           "errors": len(errors), "cpu": cpu * 1000 / args.sessions, "client": busiest * 100}
    print("%-9s %8.0f sessions/s   p50 %7.1f ms   p99 %7.1f ms   errors %4d   "
          "%6.2f CPU s/1000 sessions   busiest client process %3.0f%%"
          % (label, row["rate"], row["p50"], row["p99"], row["errors"], row["cpu"],
             row["client"]), flush=True)
    for text in sorted(set(errors))[:5]:
        print("          error: %s (%d times)" % (text, errors.count(text)), flush=True)
    return row


def uptime():
    with open("/proc/loadavg") as f:
        return "load average " + " ".join(f.read().split()[:3])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sessions", type=int, default=2000)
    parser.add_argument("--concurrency", type=int, default=200)
    parser.add_argument("--processes", type=int, default=32)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--warmup", type=int, default=200)
    parser.add_argument("--no-peer", action="store_true")
    parser.add_argument("--wrapper", default="",
                        help="a command line that execs the daemon, such as 'taskset -c 0-3'")
    args = parser.parse_args()
    # A stop (timeout, kill) still ends both servers and removes their folders.
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit(1))
    # Each client process holds up to its threads' share of connections, twice over.
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    adopt_orphans()
    content = os.urandom(FILE_SIZE)
    daemon = start_daemon(content, args.wrapper.split())
    peer = None
    try:
        servers = [("vortan", daemon.port, daemon.process.pid)]
        if not args.no_peer:
            peer = PureFtpd()
            with open(os.path.join(peer.root, FILE_NAME), "wb") as f:
                f.write(content)
            servers.append(("pure-ftpd", peer.port, peer.process.pid))
        print("%d sessions per server and round, %d concurrent clients in %d processes, %s"
              % (args.sessions, args.concurrency, args.processes, uptime()), flush=True)
        rows = {}
        for number in range(args.rounds):
            print("round %d (%s)" % (number + 1, uptime()), flush=True)
            turn = number % len(servers)
            for label, port, pid in servers[turn:] + servers[:turn]:
                rows.setdefault(label, []).append(measure(label, port, pid, args))
        print("median of %d rounds (%s)" % (args.rounds, uptime()))
        for label, _, _ in servers:
            got = rows[label]
            print("%-9s %8.0f sessions/s   p50 %7.1f ms   p99 %7.1f ms   errors %4d   "
                  "%6.2f CPU s/1000 sessions"
                  % (label, *(percentile([r[key] for r in got], 0.5)
                              for key in ("rate", "p50", "p99")),
                     sum(r["errors"] for r in got), percentile([r["cpu"] for r in got], 0.5)))
        if peer is not None:
            ours = percentile([r["rate"] for r in rows["vortan"]], 0.5)
            theirs = percentile([r["rate"] for r in rows["pure-ftpd"]], 0.5)
            print("vortan / pure-ftpd sessions per second: %.2f" % (ours / theirs))
    finally:
        if peer is not None:
            peer.close()
        daemon.remove()


if __name__ == "__main__":
    main()
