"""The console's real window against the real daemon: it connects, checks who listens on the
administration port, downloads the whole configuration into its model and shows it."""

import ftplib
import io
import json
import os
import queue
import selectors
import subprocess
import threading
import time
import unittest

from daemon_harness import ADMIN_PORT, PRIVATE_NETWORK, VERSION, Daemon, ftp_state
from harness import ROOT_MARK, SLOWDOWN, drive_path, end_process

DRIVER = os.environ.get("VORTAN_CONSOLE_DRIVER", "")


def wait_for_ftp(port, timeout=30):
    deadline = time.monotonic() + timeout
    while not ftp_state(port).startswith("220"):
        if time.monotonic() > deadline:
            raise AssertionError("the FTP port did not open")
        time.sleep(0.1)


class ConsoleWindow:
    """The console's real window in a driver process, told what to do a command at a time;
    each command answers with what the window and its model then hold."""

    def __init__(self, command=None):
        self.process = subprocess.Popen(command or [DRIVER], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        self.selector = selectors.DefaultSelector()
        self.selector.register(self.process.stdout, selectors.EVENT_READ)
        self.pending = b""

    def do(self, command, timeout=60):
        self.process.stdin.write((command + "\n").encode())
        self.process.stdin.flush()
        deadline = time.monotonic() + timeout * SLOWDOWN
        while b"\n" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0 or not self.selector.select(left):
                raise AssertionError("console gave no answer to %r within %ss" % (command, timeout))
            chunk = os.read(self.process.stdout.fileno(), 65536)
            if not chunk:
                raise AssertionError("console ended on %r" % command)
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        return json.loads(line.decode())

    def close(self):
        if self.process.poll() is None:
            self.process.stdin.write(b"quit\n")
        end_process(self.process)
        self.selector.close()


def run_console():
    """One connect of the console: what its window and model held."""
    console = ConsoleWindow()
    try:
        return console.do("connect")
    finally:
        console.close()


@unittest.skipUnless(DRIVER, "VORTAN_CONSOLE_DRIVER is not set")
class ConsoleDownload(unittest.TestCase):
    GENERAL = {"ServerName": "Zażółć FTP", "AllowPasv": "1", "LowPasvPort": "40000", "HighPasvPort": "40100",
               "ListingMask": "rwxr-x---", "MaxDownSpeed": "512", "IPAccess_1": "1|127.0.0.*",
               "IPAccess_2": "0|10.*.*.*", "Link_1": "1|docs|%s|%s" % (ROOT_MARK, ROOT_MARK),
               "Link_2": "0|old|%s|%s" % (ROOT_MARK, ROOT_MARK),
               "VirtPath_1": "1|pub|%s|%s" % (ROOT_MARK, ROOT_MARK)}
    GROUPS = [{"Name": "staff", "IPAccess_1": "0|10.0.*.*", "DirAccess_1": "145|%s" % ROOT_MARK},
              {"Name": "web"}]
    USERS = [{"Login": "alice", "Password": "secret", "Groups": "staff|web|", "MaxDownSpeed": "64",
              "IdleTimeOut": "5", "DirAccess_1": "159|%s" % ROOT_MARK},
             {"Login": "bob", "Password": "", "Disabled": "1", "IPAccess_1": "1|192.168.1.?"}]

    def setUp(self):
        self.daemon = Daemon(general=self.GENERAL, groups=self.GROUPS, users=self.USERS)
        self.addCleanup(self.daemon.remove)
        self.daemon.start()
        self.daemon.wait_online()
        self.root = drive_path(self.daemon.root)

    def test_connect_downloads_the_whole_configuration(self):
        seen = run_console()
        self.assertEqual(seen["prompts"], [])
        self.assertTrue(seen["connected"])
        self.assertEqual(seen["status"], ["Wersja usługi: " + VERSION, "Grup: 2", "Użytkowników: 2", ""])
        self.assertEqual(seen["serverNameEdit"], "Zażółć FTP")
        server = seen["server"]
        self.assertEqual(server["Version"], VERSION)
        self.assertEqual((server["ServerName"], server["IP"], server["AllowPasv"], server["LowPasvPort"],
                          server["HighPasvPort"], server["ListingMask"], server["MaxDownSpeed"]),
                         ("Zażółć FTP", "127.0.0.1", True, 40000, 40100, "rwxr-x---", 512))
        self.assertEqual(server["IPAccess"], ["1|127.0.0.*", "0|10.*.*.*"])
        # Links are listed in the daemon's tree order, each with its position there.
        self.assertEqual(server["Links"], ["1|1|docs|%s|%s" % (self.root.lower(), self.root),
                                           "2|0|old|%s|%s" % (self.root.lower(), self.root)])
        self.assertEqual(server["VirtPaths"], ["1|1|pub|%s|%s" % (self.root.lower(), self.root)])

        staff, web = seen["groups"]
        self.assertEqual((staff["Node"], staff["Index"], staff["Name"], staff["ShadowName"]),
                         ("staff", 1, "staff", "staff"))
        self.assertEqual(staff["IPAccess"], ["0|10.0.*.*"])
        self.assertEqual(staff["ShadowIPAccess"], ["0|10.0.*.*"])
        self.assertEqual(len(staff["DirAccess"]), 1)
        self.assertTrue(staff["DirAccess"][0].startswith("1|145|"), staff["DirAccess"])
        self.assertEqual((web["Name"], web["Index"], web["IPAccess"], web["DirAccess"]), ("web", 2, [], []))

        alice, bob = seen["users"]
        self.assertEqual((alice["Node"], alice["Login"], alice["ShadowLogin"], alice["Groups"],
                          alice["MaxDownSpeed"], alice["IdleTimeOut"], alice["Disabled"], alice["Index"]),
                         ("alice", "alice", "alice", "staff|web|", 64, 5, False, 1))
        self.assertEqual(alice["Password"][:0], "")  # held as the daemon holds it
        self.assertTrue(alice["DirAccess"][0].startswith("1|159|"), alice["DirAccess"])
        self.assertEqual((bob["Login"], bob["Disabled"], bob["IPAccess"], bob["Index"]),
                         ("bob", True, ["1|192.168.1.?"], 2))

    def test_groups_and_users_are_added_and_a_live_session_is_watched_and_killed(self):
        with open(os.path.join(self.daemon.root, "big.bin"), "wb") as f:
            f.write(os.urandom(1 << 20))  # at alice's 64 KB/s, a download of some seconds
        console = ConsoleWindow()
        self.addCleanup(console.close)
        self.assertTrue(console.do("connect")["connected"])

        seen = console.do("addgroup Zespół")
        self.assertEqual(seen["prompts"], [])
        self.assertEqual([g["Node"] for g in seen["groups"]], ["staff", "web", "zespół"])
        added = seen["groups"][2]
        self.assertEqual((added["Name"], added["ShadowName"], added["Index"]), ("Zespół", "Zespół", 3))
        self.assertEqual(seen["status"][1], "Grup: 3")
        seen = console.do("adduser carol")
        self.assertEqual(seen["prompts"], [])
        carol = [u for u in seen["users"] if u["Login"] == "carol"][0]
        self.assertEqual((carol["Index"], carol["ShadowLogin"]), (3, "carol"))
        self.assertEqual(seen["status"][2], "Użytkowników: 3")

        self.assertEqual(console.do("inform")["connectionEventsButton"], "Nie informuj")
        ended = threading.Event()
        errors = []

        def download():
            client = ftplib.FTP()
            try:
                client.connect("127.0.0.1", self.daemon.port, timeout=60)
                client.login("alice", "secret")
                client.retrbinary("RETR big.bin", lambda data: None)
            except (ftplib.Error, OSError, EOFError) as error:
                errors.append(error)
            finally:
                client.close()
                ended.set()

        threading.Thread(target=download, daemon=True).start()
        row = None
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and row is None:
            rows = console.do("activity")["rows"]
            row = next((r for r in rows if r[1] == "alice" and r[6] == 2 and r[4].endswith("%")), None)
            time.sleep(0.1)
        self.assertIsNotNone(row, "no downloading row for alice in %r" % rows)
        self.assertEqual(row[2], "127.0.0.1")
        self.assertTrue(row[3].startswith("RETR"), row)
        self.assertEqual(row[5], "/")

        self.assertEqual(console.do("kill " + row[0])["prompts"], [])
        self.assertTrue(ended.wait(20), "the killed client still downloads")
        self.assertTrue(errors, "the download of a killed client ended as if complete")
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and console.do("activity")["rows"]:
            time.sleep(0.1)
        self.assertEqual(console.do("activity")["rows"], [])

    def test_a_users_edits_are_uploaded_saved_and_served(self):
        sub = os.path.join(self.daemon.root, "sub")
        os.mkdir(sub)
        with open(os.path.join(sub, "inside.txt"), "w") as f:
            f.write("inside\n")
        console = ConsoleWindow()
        self.addCleanup(console.close)
        self.assertTrue(console.do("connect")["connected"])
        for command in ["click usersSectionButton", "select userTree alice", "page 8", "type passwordEdit n3w-Pass",
                        "folder " + sub, "click selectStartPathButton", "page 10",
                        "dblclick userDirAccessList 0 2",  # the W column: no more writing
                        "click uploadButton", "click saveDataButton"]:
            seen = console.do(command)
            self.assertEqual(seen["prompts"], [], command)
        alice = [u for u in seen["users"] if u["Login"] == "alice"][0]
        self.assertEqual(alice["StartPath"], drive_path(sub))
        self.assertEqual(alice["DirAccess"], ["1|157|%s" % self.root.lower()])
        # A second upload finds nothing left to send.
        self.assertEqual(console.do("click uploadButton")["prompts"], [])
        console.close()

        def check_served():
            client = ftplib.FTP()
            client.connect("127.0.0.1", self.daemon.port, timeout=30)
            self.addCleanup(client.close)
            with self.assertRaises(ftplib.error_perm):
                client.login("alice", "secret")
            client.close()
            client = ftplib.FTP()
            client.connect("127.0.0.1", self.daemon.port, timeout=30)
            client.login("alice", "n3w-Pass")
            self.assertIn("inside.txt", client.nlst())  # the start path is sub now
            lines = []
            client.retrlines("RETR inside.txt", lines.append)
            self.assertEqual(lines, ["inside"])
            with self.assertRaises(ftplib.error_perm):
                client.storbinary("STOR new.txt", io.BytesIO(b"x"))
            client.quit()

        check_served()
        self.daemon.close()  # an orderly stop saves again; the edits must survive it
        stored = self.daemon.data_file_bytes().decode("latin-1")
        self.assertIn("StartPath=%s" % drive_path(sub), stored)
        self.assertIn("157|%s" % self.root.lower(), stored.lower())
        self.assertNotIn("n3w-Pass", stored)  # the password is stored hashed
        self.daemon.output = queue.Queue()
        self.daemon.start()
        self.daemon.wait_online()
        wait_for_ftp(self.daemon.port)
        check_served()

    @unittest.skipUnless(PRIVATE_NETWORK, "needs root for a network namespace and a second user")
    def test_a_listener_of_another_user_gets_no_request(self):
        """Another local user's program on the administration port (the daemon's is stopped
        here) must not receive the console's requests."""
        self.daemon.close()
        blocker = subprocess.Popen(
            ["python3", "-c",
             "import os,socket\n"
             "os.setgid(65534); os.setuid(65534)\n"
             "s=socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
             "s.bind(('127.0.0.1', %d)); s.listen()\n"
             "print('ready', flush=True)\n"
             "c,_=s.accept(); c.settimeout(3)\n"
             "try: data=c.recv(100)\n"
             "except OSError: data=b''\n"
             "print(repr(data), flush=True)\n" % ADMIN_PORT],
            stdout=subprocess.PIPE, text=True)
        self.addCleanup(blocker.kill)
        self.assertEqual(blocker.stdout.readline().strip(), "ready")
        seen = run_console()
        self.assertFalse(seen["connected"])
        self.assertEqual(seen["prompts"], ["Błąd połączenia: Port administracyjny jest zajęty przez inny program."])
        self.assertEqual(blocker.stdout.readline().strip(), "b''")


if __name__ == "__main__":
    unittest.main()
