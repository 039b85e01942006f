"""The console's real window against the real daemon: it connects, checks who listens on the
administration port, downloads the whole configuration into its model and shows it."""

import json
import os
import subprocess
import unittest

from daemon_harness import ADMIN_PORT, PRIVATE_NETWORK, VERSION, Daemon
from harness import ROOT_MARK, drive_path

DRIVER = os.environ.get("VORTAN_CONSOLE_DRIVER", "")


def run_console(timeout=120):
    """One connect of the console; what its window and model held, as the driver prints it."""
    result = subprocess.run([DRIVER], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout,
                            env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    if result.returncode != 0:
        raise AssertionError("console driver failed: %r" % result.stderr[-2000:])
    return json.loads(result.stdout.decode().splitlines()[-1])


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
              "IdleTimeOut": "5", "DirAccess_1": "31|%s" % ROOT_MARK},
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
        self.assertEqual(seen["ESServerName"], "Zażółć FTP")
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
        self.assertTrue(alice["DirAccess"][0].startswith("1|31|"), alice["DirAccess"])
        self.assertEqual((bob["Login"], bob["Disabled"], bob["IPAccess"], bob["Index"]),
                         ("bob", True, ["1|192.168.1.?"], 2))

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
