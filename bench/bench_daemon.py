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


def cpu_seconds(pid):
    """User and system time of the process, its reaped children included."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return sum(int(v) for v in fields[11:15]) / os.sysconf("SC_CLK_TCK")


def start(general=None, users=(), before_start=None):
    """A running daemon whose FTP port greets; `before_start(daemon)` may fill its folder and
    data file first."""
    daemon = daemon_harness.Daemon(general=general, users=users)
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
