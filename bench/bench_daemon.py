"""The daemon as the benchmarks run it: the built executable in a temporary main folder with
its own registry file, FTP on 127.0.0.1 started from the data file (AutoStart). The
administration port 44406 is the daemon's fixed one: do not run a benchmark beside the tests
(as root the harness gives the benchmark a network namespace of its own)."""

import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
os.environ.setdefault("VORTAN_DAEMON", os.path.join(HERE, "..", "build", "daemon", "VortanDaemon"))
import daemon_harness  # noqa: E402
import harness  # noqa: E402,F401  (re-exported for the benchmarks' clients)


def stat_fields(pid):
    """The fields of /proc/PID/stat after the command name: state first, then the parent."""
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()


def own_cpu(pid):
    """User and system time of one process, its reaped children included."""
    return sum(int(v) for v in stat_fields(pid)[11:15]) / os.sysconf("SC_CLK_TCK")


def children():
    """Every process's children, by parent."""
    found = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                parent = int(stat_fields(int(entry))[1])
            except (OSError, IndexError, ValueError):
                continue
            found.setdefault(parent, []).append(int(entry))
    return found


def cpu_seconds(pid):
    """User and system time of the process and of every process below it, whether living,
    ended and not yet reaped, or reaped: a server that forks per session (vsftpd) may reap
    an ended session late, and its reaped time alone would miss it."""
    while True:
        before = own_cpu(pid)
        tree = children()
        below, todo = 0.0, list(tree.get(pid, []))
        while todo:
            child = todo.pop()
            try:
                below += own_cpu(child)
            except OSError:
                continue  # reaped meanwhile: the check below sees it in the parent
            todo += tree.get(child, [])
        if own_cpu(pid) == before:
            return before + below


def start(general=None, users=(), before_start=None, groups=()):
    """A running daemon whose FTP port greets; `before_start(daemon)` may fill its folder and
    data file first."""
    daemon = daemon_harness.Daemon(general=general, groups=groups, users=users)
    if before_start is not None:
        before_start(daemon)
    daemon.start()
    daemon.wait_online()
    deadline = time.monotonic() + 30
    while not daemon_harness.ftp_state(daemon.port).startswith("220"):
        if time.monotonic() > deadline:
            daemon.remove()
            raise RuntimeError("the daemon's FTP port did not open: %r" % daemon.seen)
        time.sleep(0.1)
    return daemon
