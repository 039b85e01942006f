"""The daemon as the benchmarks run it: the built executable in a temporary main folder with
its own registry file, FTP on 127.0.0.1 started from the data file (AutoStart). The
administration port 44406 is the daemon's fixed one: do not run a benchmark beside the tests
(as root the harness gives the benchmark a network namespace of its own)."""

import ctypes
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


PR_SET_CHILD_SUBREAPER = 36


def adopt_orphans():
    """A forking server's session process may end before the process that did the transfer;
    made our child, that orphan stays countable (as a zombie) instead of going to an init that
    may never reap it."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)


def command_name(pid):
    with open("/proc/%d/comm" % pid) as f:
        return f.read().strip()


# The CPU time of the orphans reaped so far, by command name.
reaped = {}


def server_cpu(pid):
    """The server's CPU time with that of the orphans of its name. Orphans come only from a
    forking server's sessions; each is counted, then reaped, so that a long run does not hold
    a process id for every session. Between two readings of one server they change only if
    that server's sessions ended meanwhile."""
    name = command_name(pid)
    for child in children().get(os.getpid(), []):
        try:
            # A zombie has no children left: its own entry holds all of its time.
            if child == pid or stat_fields(child)[0] != "Z" or command_name(child) != name:
                continue
            cpu = own_cpu(child)
            os.waitpid(child, 0)
        except OSError:
            continue
        reaped[name] = reaped.get(name, 0.0) + cpu
    return cpu_seconds(pid) + reaped.get(name, 0.0)


def status_kib(pid, field="VmRSS"):
    """A size field of /proc/PID/status in KiB (resident memory by default), 0 when absent."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def rss_kib(pid):
    return status_kib(pid, "VmRSS")


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def start(general=None, users=(), before_start=None, groups=(), wrapper=()):
    """A running daemon whose FTP port greets; `before_start(daemon)` may fill its folder and
    data file first. `wrapper` runs before the executable and must exec it (prlimit, taskset),
    so that the process's id stays the daemon's."""
    daemon = daemon_harness.Daemon(general=general, groups=groups, users=users)
    if before_start is not None:
        before_start(daemon)
    daemon.start(wrapper=wrapper)
    daemon.wait_online()
    deadline = time.monotonic() + 30
    while not daemon_harness.ftp_state(daemon.port).startswith("220"):
        if time.monotonic() > deadline:
            daemon.remove()
            raise RuntimeError("the daemon's FTP port did not open: %r" % daemon.seen)
        time.sleep(0.1)
    return daemon
