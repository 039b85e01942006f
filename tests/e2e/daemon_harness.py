"""End-to-end fixture for the real daemon: the executable copied into a temporary main folder
(its directory is the default main folder), a temporary registry file, its standard output
and its standard error read line by line, each on its own, and an administration console on
127.0.0.1:44406."""

import ctypes
import fcntl
import os
import queue
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import threading
import time

import harness

DAEMON = os.environ.get("VORTAN_DAEMON", "")

CLONE_NEWNET = 0x40000000
SIOCGIFFLAGS = 0x8913
SIOCSIFFLAGS = 0x8914
IFF_UP = 0x1


def private_network():
    """As root, this test process and every daemon it starts get a network namespace of their
    own (with its loopback up), so that the fixed administration port is theirs whatever else
    runs on the machine. Elsewhere the ctest resource lock keeps these tests apart."""
    if os.geteuid() != 0:
        return False
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(CLONE_NEWNET) != 0:
        return False
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        request = struct.pack("16sH14x", b"lo", 0)
        flags = struct.unpack("16sH14x", fcntl.ioctl(s, SIOCGIFFLAGS, request))[1]
        fcntl.ioctl(s, SIOCSIFFLAGS, struct.pack("16sH14x", b"lo", flags | IFF_UP))
    return True


# Before any thread or socket exists: both inherit the namespace from here on.
PRIVATE_NETWORK = private_network()
ADMIN_PORT = 44406
VERSION = "1.0.1.51"
GREETING = "220 Server Local Server ready for new user."
GOING_DOWN = "421 Server is going down now.  Closing control connection."
OFFLINE = "421 Service is going down.  Closing control connection."


# A sanitizer build's own lines on the daemon's standard error: single banners and warnings,
# and reports, which begin with a rule of "=" or a "runtime error" line and, as the sanitizer
# ends the program with them, take every line after them.
SANITIZER_NOTE = re.compile(r"==\d+==|(WARNING: )?ThreadSanitizer: |\*+ Running under ThreadSanitizer|"
                            r"False positive error reports may follow$|For details see https://github.com/google/sanitizers/")
SANITIZER_REPORT = re.compile(r"=+$|\S+: runtime error: ")


class Daemon(harness.Server):
    """One daemon process on its own main folder; the data file is written as in harness."""

    def __init__(self, general=None, groups=(), users=(), executable=None):
        """`executable`: run that one where it lies (its main folder is its own affair)
        instead of a copy in the temporary folder."""
        super().__init__(general, groups, users)
        if executable is None:
            executable = os.path.join(self.folder, "VortanDaemon")
            shutil.copy(DAEMON, executable)
        self.executable = executable
        self.output = queue.Queue()
        self.errors = queue.Queue()
        self.seen = []
        self.seen_errors = []

    def start(self, stdin=subprocess.DEVNULL, env=None, wrapper=()):
        environment = dict(os.environ, VORTAN_REGISTRY=os.path.join(self.folder, "registry.db"))
        environment.pop("NOTIFY_SOCKET", None)
        environment.update(env or {})
        # Standard error apart: it carries the server's state lines, which come at times of
        # their own, while the start-up texts on standard output keep their order. Each run
        # reads its own streams: the last one's ended with its process.
        self.output = queue.Queue()
        self.errors = queue.Queue()
        self.process = subprocess.Popen(list(wrapper) + [self.executable], stdin=stdin,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        env=environment, cwd=self.folder)
        for stream, lines, errors in ((self.process.stdout, self.output, False),
                                      (self.process.stderr, self.errors, True)):
            threading.Thread(target=self._read, args=(stream, lines, errors), daemon=True).start()

    @staticmethod
    def _read(stream, lines, errors):
        """The lines of one stream. A sanitizer's lines on standard error go on to this test's
        own, where the ctest run of a sanitizer build fails the test on a report, rather than
        among the daemon's lines."""
        report = False
        for raw in stream:
            text = raw.decode("latin-1").rstrip("\n")
            if errors:
                report = report or bool(SANITIZER_REPORT.match(text))
                if report or SANITIZER_NOTE.match(text):
                    sys.stderr.write("VortanDaemon: %s\n" % text)
                    continue
            lines.put(text)
        lines.put(None)

    def _next(self, lines, seen, what, timeout):
        timeout *= harness.SLOWDOWN
        try:
            text = lines.get(timeout=timeout)
        except queue.Empty:
            raise AssertionError("no line on %s within %ss; so far output %r, standard error %r"
                                 % (what, timeout, self.seen, self.seen_errors))
        if text is not None:
            seen.append(text)
        return text

    def line(self, timeout=10):
        """The next line of standard output; None at its end."""
        return self._next(self.output, self.seen, "standard output", timeout)

    def lines(self, count, timeout=10):
        return [self.line(timeout) for _ in range(count)]

    def error_line(self, timeout=10):
        """The next line of standard error; None at its end."""
        return self._next(self.errors, self.seen_errors, "standard error", timeout)

    def error_lines(self, count, timeout=10):
        return [self.error_line(timeout) for _ in range(count)]

    def wait_online(self):
        expected = ["Initialization...", "Administrative server is online."]
        got = self.lines(2)
        if got != expected:
            raise AssertionError("start-up lines %r" % got)

    def signal(self, number):
        self.process.send_signal(number)

    def exit_code(self, timeout=60):
        return self.process.wait(timeout=timeout)

    def close(self):
        if self.process is None:
            return
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=60)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()
        self.process.stderr.close()
        if self.process.stdin is not None:
            self.process.stdin.close()
        self.process = None

    def saved(self):
        """True once the daemon has written the data file itself: it holds every general
        option, also those that the test did not write."""
        return "ListingMask=" in self.data_file_bytes().decode("latin-1")


def hold_admin_port():
    """A listener of the test's own on the administration port."""
    blocker = socket.socket()
    blocker.bind(("127.0.0.1", ADMIN_PORT))
    blocker.listen()
    return blocker


class Console(harness.LineConnection):
    """An administration connection that reads whole lines."""

    def __init__(self, timeout=10, receive_buffer=None):
        super().__init__(ADMIN_PORT, timeout=timeout, receive_buffer=receive_buffer)

    def line(self):
        return self._line()

    def through_reply(self):
        """Every line up to and including the next reply line (INFO lines before it too)."""
        lines = []
        while True:
            lines.append(self.line())
            if not lines[-1].startswith("INFO "):
                return lines

    def exchange(self, request):
        """Everything the daemon sends for one request: INFO lines before its reply, the
        reply, and the INFO lines that follow it (fenced off by a VERSION request)."""
        self.send(request)
        lines = self.through_reply()
        self.send("SERVER VERSION")
        lines += self.through_reply()
        if lines[-1] != "POSITIVE " + VERSION:
            raise AssertionError("fence answered %r" % lines)
        return lines[:-1]

    def closed_by_daemon(self, timeout=10):
        return self.closed_by_server(timeout)


def ftp_state(port):
    """What a new FTP client sees: "closed", or the first reply line."""
    try:
        c = harness.Control(port, timeout=10)
    except OSError:
        return "closed"
    try:
        return c.reply()
    except (EOFError, OSError):
        return "closed"
    finally:
        c.close()


def check_transcripts(test, cases):
    """Each case is a name, the pieces a console sends as separate segments and the replies it
    then reads; after them the daemon answers a VERSION request and nothing more."""
    for name, pieces, replies in cases:
        with test.subTest(name):
            c = Console()
            try:
                for piece in pieces:
                    c.send_raw(piece)
                    time.sleep(0.05)  # separate segments
                test.assertEqual([c.line() for _ in replies], replies)
                test.assertEqual(c.exchange("SERVER VERSION"), ["POSITIVE " + VERSION], "nothing more")
            finally:
                c.close()


def serving_daemon(test, users=(), general=None, wrapper=()):
    """A daemon of the test's own, started, its administration port online and its FTP port
    greeting; removed at the test's end."""
    daemon = Daemon(general=general, users=users)
    test.addCleanup(daemon.remove)
    start_serving(test, daemon, wrapper)
    return daemon


def start_serving(test, daemon, wrapper=()):
    """Starts `daemon` and waits until its administration port is online and its FTP port
    greets."""
    daemon.start(wrapper=wrapper)
    daemon.wait_online()
    test.assertTrue(harness.wait_until(lambda: ftp_state(daemon.port) == GREETING))
