"""End-to-end fixture: the FTP server thread in its test program, on a temporary main folder.

A test writes the data file (Vortan.ini) from dictionaries, starts the program, talks FTP on
127.0.0.1 with real clients, and reads the log and the saved data file afterwards.
"""

import os
import random
import shutil
import socket
import subprocess
import tempfile
import time

SERVER = os.environ.get("VORTAN_TEST_SERVER", "")
# How many times slower than a plain build the programs run (a sanitizer build's ctest run
# sets it). The waits for something that must come are stretched by it; a wait that shows
# that something does not come keeps its length.
SLOWDOWN = float(os.environ.get("VORTAN_TEST_SLOWDOWN", "1"))


def free_port():
    """A port that nothing holds, from below the range the system hands out to outgoing
    connections and to passive listeners: a port from that range could be taken by a parallel
    test's connection between this check and the server's own bind."""
    with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
        handed_out_from = int(f.read().split()[0])
    for _ in range(1000):
        port = random.randrange(10000, max(handed_out_from, 10001))
        with socket.socket() as s:
            try:
                s.bind(("127.0.0.1", port))
            except OSError:
                continue
            return port
    raise RuntimeError("no free port below %d" % handed_out_from)


# Stands in a data file value for the root folder, which is known only once the run exists.
ROOT_MARK = "@ROOT@"


# Shared by the transfer tests: a date in the past for modification times, the replies that
# end a transfer, and file contents that show a lost, doubled or shifted block.
OLD = time.mktime((2003, 3, 17, 12, 0, 0, 0, 0, -1))
K226 = "226 Closing data connection."
K426 = "426 Connection closed; transfer aborted."


def pattern(size):
    return bytes((i * 7 + i // 251) % 256 for i in range(size))


def end_process(process):
    """Closes a child's input, which tells it to end, and waits for it (killed after 30 s)."""
    try:
        process.stdin.close()
    except BrokenPipeError:
        pass
    try:
        process.wait(timeout=30)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    process.stdout.close()


def drive_path(host_path):
    """The daemon's drive form of a host path: C: is the Linux root."""
    return "C:" + host_path


class Server:
    """One server run on its own main folder. `general`, `groups` and `users` become the data
    file's sections; every value is written as given. `drives` maps further drive letters to
    folders below the main folder ({"D": "d"}: D: is <folder>/d), made here and handed to the
    program through VORTAN_DRIVES."""

    def __init__(self, general=None, groups=(), users=(), drives=None):
        self.folder = tempfile.mkdtemp(prefix="vortanE2E")
        self.root = os.path.join(self.folder, "root")
        os.mkdir(self.root)
        self.drives = {letter: os.path.join(self.folder, sub)
                       for letter, sub in (drives or {}).items()}
        for host in self.drives.values():
            os.makedirs(host, exist_ok=True)
        self.port = free_port()
        base = {
            "DataLocation": "0",
            "ServerName": "Local Server",
            "Port": str(self.port),
            "IP": "127.0.0.1",
            "MaxUsers": "0",
            "SessionTimeOut": "1",
            "EnableLogging": "1",
            "LogInfo": "15",
            "AutoStart": "1",
            "IPAccess_1": "1|*.*.*.*",
        }
        base.update(general or {})
        sections = [("General", base)]
        for n, group in enumerate(groups, 1):
            sections.append(("Group_%d" % n, group))
        for n, user in enumerate(users, 1):
            values = {"StartPath": drive_path(self.root), "MaxUsers": "0", "MaxUsersPerIP": "0",
                      "SessionTimeOut": "0", "IdleTimeOut": "0", "Disabled": "0",
                      "IPAccess_1": "1|*.*.*.*"}
            values.update(user)
            sections.append(("User_%d" % n, values))
        self.write_data_file(sections)
        self.process = None

    def write_data_file(self, sections):
        """Every ROOT_MARK in a value becomes the drive path of this run's root folder."""
        root = drive_path(self.root)
        lines = []
        for name, values in sections:
            lines.append("[%s]" % name)
            lines.extend("%s=%s" % (key, value.replace(ROOT_MARK, root))
                         for key, value in values.items())
        with open(self.data_file, "wb") as f:
            f.write(("\r\n".join(lines) + "\r\n").encode())

    @property
    def data_file(self):
        return os.path.join(self.folder, "Vortan.ini")

    def data_file_bytes(self):
        with open(self.data_file, "rb") as f:
            return f.read()

    def start(self):
        env = dict(os.environ, VORTAN_REGISTRY=os.path.join(self.folder, "registry.db"))
        if self.drives:
            env["VORTAN_DRIVES"] = ";".join("%s=%s" % item for item in sorted(self.drives.items()))
        self.process = subprocess.Popen([SERVER, self.folder], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, env=env, text=True, bufsize=1)
        started = self.process.stdout.readline().strip()
        return started

    def command(self, word):
        self.process.stdin.write(word + "\n")
        self.process.stdin.flush()
        return self.process.stdout.readline().strip()

    def close(self):
        if self.process is not None:
            end_process(self.process)
            self.process = None

    def remove(self):
        self.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def log_text(self):
        path = os.path.join(self.folder, "logs", "log.txt")
        with open(path, "rb") as f:
            return f.read().decode("latin-1")

    def log_lines(self):
        return self.log_text().split("\r\n")[:-1]


class LineConnection:
    """A TCP connection to a local port that sends and reads CR LF lines."""

    def __init__(self, port, source="127.0.0.1", timeout=10, receive_buffer=None):
        self.sock = socket.socket()
        if receive_buffer:
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
        self.sock.settimeout(timeout)
        self.sock.bind((source, 0))
        self.sock.connect(("127.0.0.1", port))
        self.buffer = b""

    def send(self, line):
        self.sock.sendall(line.encode("latin-1") + b"\r\n")

    def send_raw(self, data):
        self.sock.sendall(data)

    def _line(self):
        while b"\r\n" not in self.buffer:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise EOFError("connection closed by the server; pending %r" % self.buffer)
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\r\n", 1)
        return line.decode("latin-1")

    def closed_by_server(self, timeout=10):
        """True when the server closes the connection (after any pending bytes)."""
        self.sock.settimeout(timeout)
        try:
            while True:
                chunk = self.sock.recv(65536)
                if not chunk:
                    return True
                self.buffer += chunk
        except ConnectionResetError:
            return True
        except socket.timeout:
            return False

    def close(self):
        self.sock.close()


class Control(LineConnection):
    """A raw FTP control connection that reads whole replies, multi-line ones included."""

    def reply(self):
        """The next reply; a multi-line reply comes back with its lines joined by CR LF."""
        first = self._line()
        if len(first) >= 4 and first[3] == "-":
            lines = [first]
            while True:
                line = self._line()
                lines.append(line)
                if line[:3] == first[:3] and line[3:4] == " ":
                    return "\r\n".join(lines)
        return first

    def ask(self, line):
        self.send(line)
        return self.reply()


def wait_until(condition, timeout=10.0):
    deadline = time.monotonic() + timeout * SLOWDOWN
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.02)
    return condition()


class FullUserClients:
    """For a test class whose `server` (a class attribute) has the user full with the password
    pw: its URLs, scratch folders, real clients run as programs, and a logged-in raw control
    connection."""

    @staticmethod
    def full_user_server():
        """A server (not started) with passive mode, no bandwidth limits, and the user full
        with every right on its root folder."""
        user = {"Login": "full", "Password": "pw", "MaxDownSpeed": "0", "MaxUpSpeed": "0",
                "DirAccess_1": "255|" + ROOT_MARK}
        return Server(general={"AllowPasv": "1", "MaxDownSpeed": "0", "MaxUpSpeed": "0"},
                      users=[user])

    @classmethod
    def tearDownClass(cls):
        cls.server.remove()

    def url(self, path=""):
        return "ftp://full:pw@127.0.0.1:%d/%s" % (self.server.port, path)

    def local_dir(self):
        path = tempfile.mkdtemp(prefix="vortanClient")
        self.addCleanup(shutil.rmtree, path, True)
        return path

    def run_client(self, args, umask=None, env=None):
        """The client's exit code, output and error output."""
        result = subprocess.run(args, capture_output=True, timeout=120, env=env,
                                preexec_fn=None if umask is None else lambda: os.umask(umask))
        output = result.stdout.decode(errors="replace")
        return result.returncode, output, result.stderr.decode(errors="replace")

    def lftp(self, commands, **kwargs):
        return self.run_client(["lftp", "-c", "open %s; %s" % (self.url(), commands)], **kwargs)

    def control(self):
        c = Control(self.server.port)
        self.addCleanup(c.close)
        c.reply()
        self.assertEqual(c.ask("USER full"), "331 User name okay, need password.")
        self.assertEqual(c.ask("PASS pw"), "230 User logged in, proceed.")
        return c
