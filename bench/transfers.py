#!/usr/bin/env python3
"""Transfer figures of the server over loopback (not run by CI).

Starts the daemon (build/daemon/VortanDaemon) and measures:
  - RETR and STOR of a 1 GiB file: MB/s and the daemon's CPU seconds per GiB, with a Python
    client, and RETR with curl;
  - LIST of a 10,000-entry directory: ms (median of five);
  - 200 concurrent clients each logging in, fetching a 4 KiB file and quitting: sessions per
    second and the p99 latency of one session;
  - the server's resident memory per idle logged-in session.
When vsftpd is installed it runs side by side on another port (anonymous, with upload) for the
RETR and STOR comparison. Each figure is the median of alternating rounds: on a shared
machine single runs vary by 10-20%. For the transfers the client runs on one CPU and both servers
on another: left to the scheduler, where the two ends land moves a server's figure by 10% either
way from one round to the next. With --twin a second, identical vsftpd takes part in every
round: how far apart the two land is how far apart two equal servers land in this run.
Usage: bench/transfers.py [--size-mib 1024] [--rounds 15] [--clients 200] [--no-peer]
                          [--twin] [--pin CLIENT_CPU,SERVER_CPU | --pin none]
"""

import argparse
import ftplib
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# Children count: vsftpd serves each session in a child process that ends at QUIT.
from bench_daemon import adopt_orphans, harness, rss_kib, server_cpu, start  # noqa: E402

MIB = 1 << 20
VSFTPD = "/usr/sbin/vsftpd"


def settled_cpu(pid, cpu0):
    time.sleep(0.3)  # lets a session process end
    return server_cpu(pid) - cpu0


def pin(pid, cpus):
    """Every thread of the process; threads and children it starts later inherit it."""
    for task in os.listdir("/proc/%d/task" % pid):
        os.sched_setaffinity(int(task), cpus)


def write_big_file(path, size):
    block = os.urandom(MIB)
    with open(path, "wb") as f:
        for _ in range(size // MIB):
            f.write(block)
        # Written back before measuring: write-back running under the first rounds slows
        # whichever server happens to go first.
        f.flush()
        os.fsync(f.fileno())


def connect(port, user, password):
    ftp = ftplib.FTP()
    ftp.connect("127.0.0.1", port, timeout=120)
    ftp.login(user, password)
    ftp.voidcmd("TYPE I")
    return ftp


def timed_retr(port, user, password, name, pid):
    ftp = connect(port, user, password)
    buffer = bytearray(MIB)
    view = memoryview(buffer)
    cpu0, t0 = server_cpu(pid), time.monotonic()
    conn = ftp.transfercmd("RETR " + name)
    total = 0
    while True:
        n = conn.recv_into(view)
        if n == 0:
            break
        total += n
    conn.close()
    ftp.voidresp()
    seconds = time.monotonic() - t0
    ftp.quit()
    return total, seconds, settled_cpu(pid, cpu0)


def timed_stor(port, user, password, name, size, pid):
    ftp = connect(port, user, password)
    block = memoryview(os.urandom(MIB))
    cpu0, t0 = server_cpu(pid), time.monotonic()
    conn = ftp.transfercmd("STOR " + name)
    for _ in range(size // MIB):
        conn.sendall(block)
    conn.close()
    ftp.voidresp()
    seconds = time.monotonic() - t0
    ftp.quit()
    return size, seconds, settled_cpu(pid, cpu0)


def timed_curl_retr(port, user, password, name, pid):
    """curl's own figure: the bytes over the whole session, login and replies included."""
    cpu0 = server_cpu(pid)
    out = subprocess.run(["curl", "-s", "-o", "/dev/null", "-w", "%{size_download} %{time_total}",
                          "ftp://%s:%s@127.0.0.1:%d/%s" % (user, password, port, name)],
                         capture_output=True, text=True, check=True).stdout.split()
    return int(out[0]), float(out[1]), settled_cpu(pid, cpu0)


def report_transfer(label, runs):
    """The median round, and the middle half of the rounds' rates: two servers whose middle
    halves overlap widely are level on this machine, whatever their medians say."""
    runs = sorted(runs, key=lambda r: r[1])
    total, seconds, cpu = runs[len(runs) // 2]
    rates = sorted(t / s / 1e6 for t, s, _ in runs)
    gib = total / (1 << 30)
    print("%-22s %8.0f MB/s   %6.3f CPU s/GiB   (%.2f s for %d MiB; middle half %.0f-%.0f MB/s)"
          % (label, total / seconds / 1e6, cpu / gib, seconds, total // MIB,
             rates[len(rates) // 4], rates[(3 * len(rates)) // 4]))


def list_ms(port, directory):
    times = []
    for _ in range(5):
        ftp = connect(port, "bench", "pw")
        lines = []
        t0 = time.monotonic()
        ftp.retrlines("LIST " + directory, lines.append)
        times.append((time.monotonic() - t0) * 1000)
        ftp.quit()
    times.sort()
    return times[len(times) // 2], len(lines)


def one_session(port, user, latencies, errors):
    t0 = time.monotonic()
    try:
        ftp = ftplib.FTP()
        ftp.connect("127.0.0.1", port, timeout=60)
        ftp.login(user, "pw" if user == "bench" else "")
        got = []
        ftp.retrbinary("RETR small.bin", got.append)
        ftp.quit()
        if sum(len(b) for b in got) != 4096:
            errors.append("short")
    except (OSError, ftplib.Error) as e:
        errors.append(str(e))
    latencies.append(time.monotonic() - t0)


def concurrent_sessions(port, user, clients):
    latencies, errors = [], []
    threads = [threading.Thread(target=one_session, args=(port, user, latencies, errors))
               for _ in range(clients)]
    t0 = time.monotonic()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    wall = time.monotonic() - t0
    latencies.sort()
    p99 = latencies[min(len(latencies) - 1, int(len(latencies) * 0.99))]
    return clients / wall, p99 * 1000, errors


def idle_memory(server, clients):
    time.sleep(0.5)
    before = rss_kib(server.process.pid)
    held = []
    for _ in range(clients):
        c = harness.Control(server.port, timeout=30)
        c.reply()
        c.ask("USER bench")
        assert c.ask("PASS pw").startswith("230")
        held.append(c)
    time.sleep(0.5)
    after = rss_kib(server.process.pid)
    for c in held:
        c.close()
    return (after - before) / clients


class Vsftpd:
    """vsftpd on its own port with an anonymous root holding the test file and an upload
    folder; compared with, never read."""

    def __init__(self, big_file):
        self.folder = tempfile.mkdtemp(prefix="vsftpdBench")
        self.root = os.path.join(self.folder, "root")
        os.mkdir(self.root)
        os.chmod(self.folder, 0o755)
        os.chmod(self.root, 0o755)
        os.link(big_file, os.path.join(self.root, "big.bin"))
        upload = os.path.join(self.root, "up")
        os.mkdir(upload)
        shutil.chown(upload, "ftp", "ftp")
        self.port = harness.free_port()
        config = os.path.join(self.folder, "vsftpd.conf")
        with open(config, "w") as f:
            f.write("\n".join([
                "listen=YES", "listen_ipv6=NO", "listen_address=127.0.0.1",
                "listen_port=%d" % self.port, "background=NO", "anonymous_enable=YES",
                "no_anon_password=YES", "anon_root=" + self.root, "write_enable=YES",
                "anon_upload_enable=YES", "local_enable=NO", "seccomp_sandbox=NO",
                "pasv_enable=YES", "pasv_address=127.0.0.1", "use_sendfile=YES",
                "xferlog_enable=NO", "dirmessage_enable=NO", ""]))
        self.process = subprocess.Popen([VSFTPD, config])
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                break
            except OSError:
                time.sleep(0.05)

    def close(self):
        self.process.terminate()
        self.process.wait(10)
        shutil.rmtree(self.folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--size-mib", type=int, default=1024)
    parser.add_argument("--clients", type=int, default=200)
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--no-peer", action="store_true")
    parser.add_argument("--twin", action="store_true")
    parser.add_argument("--pin", default="1,2" if (os.cpu_count() or 1) >= 3 else "none")
    args = parser.parse_args()
    size = args.size_mib * MIB
    adopt_orphans()

    def prepare(daemon):
        big = os.path.join(daemon.root, "big.bin")
        write_big_file(big, size)
        with open(os.path.join(daemon.root, "small.bin"), "wb") as f:
            f.write(os.urandom(4096))
        many = os.path.join(daemon.root, "many")
        os.mkdir(many)
        for i in range(10000):
            open(os.path.join(many, "file%05d.txt" % i), "wb").close()

    server = start(
        general={"MaxUsers": "0", "AllowPasv": "1", "MaxDownSpeed": "0", "MaxUpSpeed": "0",
                 "LogInfo": "0", "EnableLogging": "0"},
        users=[{"Login": "bench", "Password": "pw", "MaxDownSpeed": "0", "MaxUpSpeed": "0",
                "IdleTimeOut": "0", "MaxUsers": "0", "MaxUsersPerIP": "0",
                "DirAccess_1": "255|" + harness.ROOT_MARK},
               {"Login": "open", "Password": "", "MaxDownSpeed": "0", "MaxUpSpeed": "0",
                "IdleTimeOut": "0", "MaxUsers": "0", "MaxUsersPerIP": "0",
                "DirAccess_1": "255|" + harness.ROOT_MARK}],
        before_start=prepare)
    peers = []
    try:
        big = os.path.join(server.root, "big.bin")
        pid = server.process.pid
        if not args.no_peer and os.path.exists(VSFTPD):
            peers = [Vsftpd(big) for _ in range(2 if args.twin else 1)]

        print("Transfers over loopback, %d MiB file, median of %d alternating rounds"
              % (args.size_mib, args.rounds))
        every_cpu = os.sched_getaffinity(0)
        owners = [pid] + [peer.process.pid for peer in peers]
        if args.pin != "none":
            client_core, server_core = (int(c) for c in args.pin.split(","))
            for owner in owners:
                pin(owner, {server_core})
            os.sched_setaffinity(0, {client_core})
            print("client on CPU %d, servers on CPU %d" % (client_core, server_core))
        # (label, port, user, password, user without password, upload folder, root, pid)
        servers = [("vortan", server.port, "bench", "pw", "open", "", server.root, pid)]
        for label, peer in zip(("vsftpd", "vsftpd-twin"), peers):
            servers.append((label, peer.port, "anonymous", "", "anonymous", "up/", peer.root,
                            peer.process.pid))
        # Each measurement in its own alternating rounds, downloads first: the write-back of
        # an upload would otherwise slow whichever download comes next.
        measurements = [
            ("RETR", lambda port, user, password, anonymous, upload, owner:
                timed_retr(port, user, password, "big.bin", owner)),
            # Both log in without a password hash: curl's figure includes the login.
            ("RETR curl", lambda port, user, password, anonymous, upload, owner:
                timed_curl_retr(port, anonymous, "", "big.bin", owner)),
            # Every upload writes a new file: truncating the last one is not measured.
            ("STOR", lambda port, user, password, anonymous, upload, owner:
                timed_stor(port, user, password, upload + "up.bin", size, owner)),
        ]
        results = {}
        for name, measure in measurements:
            for round_number in range(args.rounds):
                # Who goes first changes every round: the second of a pair tends to be faster.
                turn = round_number % len(servers)
                order = servers[turn:] + servers[:turn]
                for label, port, user, password, anonymous, upload, root, owner in order:
                    results.setdefault(label + " " + name, []).append(
                        measure(port, user, password, anonymous, upload, owner))
                    if name == "STOR":
                        os.unlink(os.path.join(root, upload, "up.bin"))
        for owner in owners:
            pin(owner, every_cpu)
        os.sched_setaffinity(0, every_cpu)
        for label in sorted(results, key=lambda k: (k.split(" ", 1)[1], k)):
            report_transfer(label, results[label])

        ms, lines = list_ms(server.port, "many")
        print("LIST of %d entries: %.1f ms (median of 5), %d lines" % (10000, ms, lines))
        for user, kind in (("bench", "password"), ("open", "no password")):
            rate, p99, errors = concurrent_sessions(server.port, user, args.clients)
            print("%d concurrent login (%s)+RETR 4 KiB+QUIT: %.0f sessions/s, p99 %.0f ms, "
                  "%d errors" % (args.clients, kind, rate, p99, len(errors)))
        print("memory per idle logged-in session: %.1f KiB"
              % idle_memory(server, args.clients))
    finally:
        for peer in peers:
            peer.close()
        server.remove()


if __name__ == "__main__":
    main()
