#!/usr/bin/env python3
"""The daemon side by side with pure-ftpd and vsftpd, all three serving a password user whose
hash is the system's default yescrypt (one hash string for all, so one cost), each from its
own tree on tmpfs, logging off (not run by CI).

Measurements, each in rounds where the servers take turns (the one that goes first changes
every round), every round printed with the load average, then the medians:
  logins   CONCURRENCY clients (in PROCESSES processes) run SESSIONS short sessions: connect,
           USER, PASS, PWD, QUIT; sessions/s, p50 and p99 of one session, errors, the server's
           CPU seconds per 1000 sessions (forked session processes included)
  stor     one upload of SIZE MiB in 1 MiB sends: MB/s and server CPU s/GiB
  list     LIST of a 10,000-entry directory: the median of five, ms from LIST to 226
  small    2000 uploads of 4 KiB into a new directory over one session, then over 16 sessions
           at once (16 processes): seconds for all, server CPU ms per upload
  bigdir   500 uploads of 4 KiB with new names into the 10,000-entry directory, one session:
           server CPU ms per upload (the cost of a new name in a large directory)
  memory   the daemon only, first: resident size idle, with 6000 logged-in idle sessions, and
           idle again once they closed (peers fork per session and keep nothing); at the end,
           its idle size after all the measurements

The peers run in the benchmark's network namespace on their own ports of 127.0.0.1, each in a
mount namespace of its own where a copy of /etc/passwd and /etc/shadow with the user "ftpbench"
(uid 64998, the same yescrypt hash) is bound over the real files, so the machine's accounts stay
as they are. pure-ftpd authenticates against them (-l unix); vsftpd through PAM's pam_unix (a
PAM file of its own bound over the one it names). vsftpd runs without its per-session network
and PID namespaces (isolate=NO, isolate_network=NO), which would otherwise cost it a namespace
per connection.

Setup, as root: apt-get install pure-ftpd. vsftpd conflicts with it as a Debian package; unpack
it beside instead: apt-get download vsftpd && dpkg-deb -x vsftpd_*.deb /opt/vsftpd (the
benchmark looks for /usr/sbin/vsftpd, then /opt/vsftpd/usr/sbin/vsftpd). Run it in a network
namespace of its own:
    unshare -n sh -c 'ip link set lo up && python3 bench/peers.py'

Usage: bench/peers.py [--rounds 3] [--only logins,stor,list,small,bigdir,memory]
                      [--sessions 2000] [--concurrency 200] [--processes 32] [--size-mib 1024]
                      [--daemon PATH] [--peers pure-ftpd,vsftpd]
"""

import argparse
import ctypes
import ftplib
import io
import multiprocessing
import os
import resource
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
parser = argparse.ArgumentParser()
parser.add_argument("--rounds", type=int, default=3)
parser.add_argument("--only", default="logins,stor,list,small,bigdir,memory")
parser.add_argument("--sessions", type=int, default=2000)
parser.add_argument("--concurrency", type=int, default=200)
parser.add_argument("--processes", type=int, default=32)
parser.add_argument("--size-mib", type=int, default=1024)
parser.add_argument("--daemon", default="", help="the daemon executable (default: the build's)")
parser.add_argument("--peers", default="pure-ftpd,vsftpd", help="the peers to run ('' for none)")
ARGS = parser.parse_args() if __name__ == "__main__" else None
if ARGS is not None and ARGS.daemon:
    os.environ["VORTAN_DAEMON"] = os.path.abspath(ARGS.daemon)

from bench_daemon import adopt_orphans, harness, percentile, rss_kib, server_cpu, start  # noqa: E402
from sessions import Replies, end_server, run_clients, uptime, wait_for_greeting  # noqa: E402

USER = "ftpbench"
UID = 64998
PASSWORD = "pw"
PURE_FTPD = "/usr/sbin/pure-ftpd"
VSFTPD_PLACES = ("/usr/sbin/vsftpd", "/opt/vsftpd/usr/sbin/vsftpd")
MIB = 1 << 20
SMALL = 4096
LISTED = 10000
TIMEOUT = 30.0


def yescrypt_hash(clear):
    """The system's default yescrypt hash of `clear` (libcrypt's default cost)."""
    crypt = ctypes.CDLL("libcrypt.so.1")
    crypt.crypt_gensalt.restype = ctypes.c_char_p
    crypt.crypt.restype = ctypes.c_char_p
    setting = crypt.crypt_gensalt(b"$y$", 0, None, 0)
    return crypt.crypt(clear.encode(), setting).decode()


def make_tree(root):
    """The served tree: the 10,000-entry directory, owned by the benchmark user (the peers
    serve it as that user)."""
    os.makedirs(os.path.join(root, "many"))
    for i in range(LISTED):
        open(os.path.join(root, "many", "file%05d.txt" % i), "wb").close()
    for folder, _, files in os.walk(root):
        os.chown(folder, UID, UID)
        for name in files:
            os.chown(os.path.join(folder, name), UID, UID)


class Peer:
    """A peer server in a mount namespace of its own, in the foreground; compared with, never
    read."""

    def __init__(self, label, folder, password_hash):
        self.label = label
        self.folder = folder
        self.root = os.path.join(folder, "root")
        os.makedirs(self.root)
        make_tree(self.root)
        os.chown(self.root, UID, UID)
        self.port = harness.free_port()
        binds = []
        for name, line in (("passwd", "%s:x:%d:%d::%s:/bin/sh\n" % (USER, UID, UID, self.root)),
                           ("shadow", "%s:%s:19000:0:99999:7:::\n" % (USER, password_hash))):
            copy = os.path.join(folder, name)
            with open("/etc/" + name) as real, open(copy, "w") as own:
                own.writelines(l for l in real if not l.startswith(USER + ":"))
                own.write(line)
            os.chmod(copy, 0o644 if name == "passwd" else 0o600)
            binds.append((copy, "/etc/" + name))
        command = self.command(binds)
        script = " && ".join('mount --bind "%s" "%s"' % pair for pair in binds)
        # unshare and sh exec what follows them: the process stays the server's.
        self.process = subprocess.Popen(["unshare", "--mount", "sh", "-c", script + ' && exec "$@"',
                                         "sh"] + command, stdin=subprocess.DEVNULL)
        if not wait_for_greeting(self.port):
            self.close()
            raise RuntimeError("%s did not greet on port %d" % (label, self.port))

    def close(self):
        end_server(self.process)


class PureFtpd(Peer):
    def command(self, binds):
        # Unix accounts, no anonymous, no logging, no reverse lookups; a listing of up to
        # 20000 entries (its default stops at 10000).
        return [PURE_FTPD, "-S", "127.0.0.1,%d" % self.port, "-l", "unix", "-E", "-f", "none",
                "-H", "-c", "10000", "-C", "10000", "-L", "20000:8", "-u", "1"]


class Vsftpd(Peer):
    def command(self, binds):
        pam = os.path.join(self.folder, "pam")
        with open(pam, "w") as f:
            f.write("auth required pam_unix.so\naccount required pam_permit.so\n"
                    "session required pam_permit.so\n")
        # The PAM file it names must exist to be bound over: pure-ftpd's, from its package.
        binds.append((pam, "/etc/pam.d/pure-ftpd"))
        empty = os.path.join(self.folder, "empty")
        os.mkdir(empty)
        config = os.path.join(self.folder, "vsftpd.conf")
        with open(config, "w") as f:
            f.write("\n".join([
                "listen=YES", "listen_ipv6=NO", "listen_address=127.0.0.1",
                "listen_port=%d" % self.port, "background=NO", "anonymous_enable=NO",
                "local_enable=YES", "write_enable=YES", "local_umask=022",
                "pam_service_name=pure-ftpd", "seccomp_sandbox=NO", "isolate=NO",
                "isolate_network=NO", "secure_chroot_dir=" + empty, "pasv_enable=YES",
                "pasv_address=127.0.0.1", "use_sendfile=YES", "xferlog_enable=NO",
                "dirmessage_enable=NO", "max_clients=0", "max_per_ip=0", ""]))
        return [self.binary, config]


def vsftpd_binary():
    for place in VSFTPD_PLACES:
        if os.path.exists(place):
            return place
    return None


def start_daemon(root, password_hash):
    make_tree(root)
    return start(general={"MaxUsers": "0", "AllowPasv": "1", "MaxDownSpeed": "0",
                          "MaxUpSpeed": "0", "EnableLogging": "0", "LogInfo": "0",
                          "AllowAnonymous": "1", "SessionTimeOut": "0"},
                 users=[{"Login": USER, "Password": password_hash, "MaxDownSpeed": "0",
                         "MaxUpSpeed": "0", "StartPath": harness.drive_path(root),
                         "DirAccess_1": "255|" + harness.drive_path(root)},
                        {"Login": "anonymous", "Password": "", "MaxDownSpeed": "0",
                         "MaxUpSpeed": "0", "StartPath": harness.drive_path(root),
                         "DirAccess_1": "145|" + harness.drive_path(root)}])


# --- The measurements: each takes (port, pid, root) and returns a row of figures ---

def login_session(port, source):
    with socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT,
                                  source_address=(source, 0)) as control:
        replies = Replies(control)
        replies.expect("220")
        replies.ask("USER " + USER, "331")
        replies.ask("PASS " + PASSWORD, "230")
        replies.ask("PWD", "257")
        replies.ask("QUIT", "221")


def measure_logins(port, pid, root):
    warmup = min(200, ARGS.sessions)
    run_clients(port, warmup, min(ARGS.concurrency, warmup), ARGS.processes, login_session)
    time.sleep(0.5)
    cpu0 = server_cpu(pid)
    rate, latencies, errors, busiest = run_clients(port, ARGS.sessions, ARGS.concurrency,
                                                   ARGS.processes, login_session)
    time.sleep(0.5)
    cpu = server_cpu(pid) - cpu0
    ms = [t * 1000 for t in latencies] or [float("nan")]
    for text in sorted(set(errors))[:3]:
        print("    error: %s (%d times)" % (text, errors.count(text)))
    return {"sessions/s": rate, "p50 ms": percentile(ms, 0.5), "p99 ms": percentile(ms, 0.99),
            "errors": len(errors), "CPU s/1000": cpu * 1000 / ARGS.sessions,
            "client %": busiest * 100}


def connect(port, source=None):
    """`source`: the client's own loopback address. ftplib binds every data connection to it
    too, and a bind to a free port searches past the thousands of connections in TIME-WAIT
    that a run leaves; without one, connect picks the port at no such cost."""
    ftp = ftplib.FTP()
    ftp.connect("127.0.0.1", port, timeout=TIMEOUT,
                source_address=None if source is None else (source, 0))
    ftp.login(USER, PASSWORD)
    ftp.voidcmd("TYPE I")
    return ftp


def measure_stor(port, pid, root):
    size = ARGS.size_mib * MIB
    block = memoryview(os.urandom(MIB))
    ftp = connect(port)
    cpu0, t0 = server_cpu(pid), time.monotonic()
    conn = ftp.transfercmd("STOR big.bin")
    for _ in range(size // MIB):
        conn.sendall(block)
    conn.close()
    ftp.voidresp()
    seconds = time.monotonic() - t0
    time.sleep(0.3)
    cpu = server_cpu(pid) - cpu0
    ftp.quit()
    os.unlink(os.path.join(root, "big.bin"))
    return {"MB/s": size / seconds / 1e6, "CPU s/GiB": cpu / (size / (1 << 30))}


def measure_list(port, pid, root):
    times = []
    lines = []
    ftp = connect(port)
    for _ in range(5):
        lines = []
        t0 = time.monotonic()
        ftp.retrlines("LIST many", lines.append)
        times.append((time.monotonic() - t0) * 1000)
    ftp.quit()
    if len(lines) < LISTED:
        raise RuntimeError("LIST gave %d lines" % len(lines))
    return {"ms": percentile(times, 0.5)}


def upload_many(port, folder, first, count, go=None, source=None):
    # A source address of its own per client, as clients on different machines have (the
    # daemon bounds the connections not logged in yet from one address).
    ftp = connect(port, source)
    if go is not None:
        go.wait()
    content = bytes(SMALL)
    for i in range(first, first + count):
        ftp.storbinary("STOR %s/f%05d.bin" % (folder, i), io.BytesIO(content))
    ftp.quit()


def timed_uploads(port, pid, root, folder, clients, total, fresh=True):
    if fresh:
        ftp = connect(port)
        ftp.mkd(folder)
        ftp.quit()
    share = total // clients
    cpu0 = server_cpu(pid)
    if clients == 1:
        t0 = time.monotonic()
        upload_many(port, folder, 0, total)
    else:
        context = multiprocessing.get_context("fork")
        go = context.Event()
        workers = [context.Process(target=upload_many,
                                   args=(port, folder, n * share, share, go, "127.0.0.%d" % (10 + n)),
                                   daemon=True) for n in range(clients)]
        for w in workers:
            w.start()
        time.sleep(0.5)  # every client has logged in
        t0 = time.monotonic()
        go.set()
        for w in workers:
            w.join()
    seconds = time.monotonic() - t0
    time.sleep(0.3)
    cpu = server_cpu(pid) - cpu0
    made = len([n for n in os.listdir(os.path.join(root, folder)) if n.startswith("f")])
    if fresh:
        shutil.rmtree(os.path.join(root, folder))
    else:
        for i in range(total):
            os.unlink(os.path.join(root, folder, "f%05d.bin" % i))
    if made < total:
        raise RuntimeError("%d of %d uploads arrived" % (made, total))
    return seconds, cpu * 1000 / total


def measure_small(port, pid, root):
    one, one_cpu = timed_uploads(port, pid, root, "up1", 1, 2000)
    many, many_cpu = timed_uploads(port, pid, root, "up16", 16, 2000)
    return {"1 session s": one, "CPU ms/upload": one_cpu, "16 sessions s": many,
            "16: CPU ms/upload": many_cpu}


def measure_bigdir(port, pid, root):
    seconds, cpu = timed_uploads(port, pid, root, "many", 1, 500, fresh=False)
    return {"s": seconds, "CPU ms/upload": cpu}


def hold_sessions(port, count):
    held = []
    for _ in range(count):
        s = socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT)
        r = Replies(s)
        r.expect("220")
        r.ask("USER anonymous", "230")
        held.append(s)
    return held


def measure_memory(daemon):
    """On the fresh daemon, before the other measurements."""
    pid = daemon.process.pid
    time.sleep(1)
    before = rss_kib(pid)
    held = hold_sessions(daemon.port, 6000)
    time.sleep(1)
    loaded = rss_kib(pid)
    for s in held:
        s.close()
    time.sleep(3)
    after = rss_kib(pid)
    print("vortan     memory: idle %d KiB, 6000 idle sessions %d KiB (%.1f KiB each), idle "
          "after they closed %d KiB (%.2fx)   %s"
          % (before, loaded, (loaded - before) / 6000, after, after / before, uptime()),
          flush=True)


def show(label, name, row):
    print("%-10s %-7s %s   %s" % (label, name, "   ".join(
        "%s %s" % (("%.3f" if abs(v) < 1 else "%.2f" if abs(v) < 100 else "%.0f") % v, k)
        for k, v in row.items()),
        uptime()), flush=True)


MEASUREMENTS = [("logins", measure_logins), ("stor", measure_stor), ("list", measure_list),
                ("small", measure_small), ("bigdir", measure_bigdir)]


def main():
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit(1))
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    adopt_orphans()
    wanted = ARGS.only.split(",")
    password_hash = yescrypt_hash(PASSWORD)
    folder = tempfile.mkdtemp(prefix="vortanPeers", dir="/dev/shm")
    os.chmod(folder, 0o755)
    daemon = None
    peers = []
    try:
        os.mkdir(os.path.join(folder, "vortan"))
        daemon = start_daemon(os.path.join(folder, "vortan"), password_hash)
        servers = [("vortan", daemon.port, daemon.process.pid, os.path.join(folder, "vortan"))]
        chosen = ARGS.peers.split(",")
        if "pure-ftpd" in chosen:
            peers.append(PureFtpd("pure-ftpd", os.path.join(folder, "pure-ftpd"), password_hash))
        if "vsftpd" in chosen:
            binary = vsftpd_binary()
            if binary is not None:
                Vsftpd.binary = binary
                peers.append(Vsftpd("vsftpd", os.path.join(folder, "vsftpd"), password_hash))
        for peer in peers:
            servers.append((peer.label, peer.port, peer.process.pid, peer.root))
        print("%s, hash %s..., %s" % (", ".join(s[0] for s in servers), password_hash[:7],
                                       uptime()), flush=True)
        if "memory" in wanted:
            measure_memory(daemon)
        results = {}
        for name, measure in MEASUREMENTS:
            if name not in wanted:
                continue
            for number in range(ARGS.rounds):
                turn = number % len(servers)
                for label, port, pid, root in servers[turn:] + servers[:turn]:
                    row = measure(port, pid, root)
                    show(label, name, row)
                    results.setdefault((name, label), []).append(row)
        print("medians of %d rounds (%s)" % (ARGS.rounds, uptime()))
        for (name, label), rows in results.items():
            show(label, name, {k: percentile([r[k] for r in rows], 0.5) for k in rows[0]})
        time.sleep(3)
        print("vortan     memory: idle after all of the above %d KiB" % rss_kib(daemon.process.pid))
    finally:
        for peer in peers:
            peer.close()
        if daemon is not None:
            daemon.remove()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
