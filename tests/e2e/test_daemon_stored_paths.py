"""Paths in the stored settings written the Linux way: "/srv/ftp" where the drive form is
expected is the same folder on drive C:, in the data file and in the registry store alike; a
value that still cannot be kept is named on standard error and in the log with its section
and key, and a start path that cannot be kept leaves its user disabled, never served the root."""

import os
import unittest

from harness import Control, drive_path
from daemon_harness import Daemon
from test_registry import SCHEMA, Registry, dword, text

# Followed by where FTP clients find the server.
STARTED = "Server has been started."


def unkept(section, key, value, outcome):
    return ("Section %s, key %s: the value (%s) cannot be kept; %s." %
            (section, key, value, outcome))


class StoredPaths(unittest.TestCase):
    def start(self, daemon):
        """Standard error up to the start line."""
        daemon.start()
        self.addCleanup(daemon.close)
        daemon.wait_online()
        errors = []
        while True:
            line = daemon.error_line()
            self.assertIsNotNone(line, errors)
            if line.startswith(STARTED[:-1]):
                return errors
            errors.append(line)

    def login(self, daemon, login, password="pw"):
        c = Control(daemon.port)
        self.addCleanup(c.close)
        c.reply()
        self.assertEqual(c.ask("USER " + login), "331 User name okay, need password.")
        return c, c.ask("PASS " + password)

    def folders(self, daemon):
        pub = os.path.join(daemon.root, "pub")
        os.mkdir(pub)
        with open(os.path.join(pub, "seen.txt"), "w") as f:
            f.write("x")
        return pub

    def check_served(self, daemon, pub):
        c, reply = self.login(daemon, "ann")
        self.assertEqual(reply, "230 User logged in, proceed.")
        # Locked in pub: the root of what ann sees is pub, and the link leads back into it.
        self.assertEqual(c.ask("SIZE seen.txt"), "213 1")
        self.assertEqual(c.ask("CWD /back")[:3], "250")
        self.assertEqual(c.ask("SIZE seen.txt"), "213 1")
        c, reply = self.login(daemon, "bob")
        self.assertEqual(reply, "530 Account bob is disabled.")

    def test_linux_paths_in_the_data_file_are_read_on_drive_c_and_bad_ones_are_named(self):
        d = Daemon()
        self.addCleanup(d.remove)
        pub = self.folders(d)
        sections = [("General", {"DataLocation": "0", "Port": str(d.port), "IP": "127.0.0.1",
                                 "MaxUsers": "0", "EnableLogging": "1", "LogInfo": "15",
                                 "ServerName": "Local Server", "IPAccess_1": "1|*.*.*.*",
                                 "Link_1": "1|back|%s|%s" % (pub, pub),
                                 "VirtPath_1": "1|v|/x|/y*z"})]
        for n, (login, start, rights) in enumerate((("ann", pub, "147|" + pub),
                                                    ("bob", "/no/such/folder", None)), 1):
            values = {"Login": login, "Password": "pw", "StartPath": start, "MaxUsers": "0",
                      "MaxUsersPerIP": "0", "SessionTimeOut": "0", "IdleTimeOut": "0",
                      "Disabled": "0", "IPAccess_1": "1|*.*.*.*"}
            if rights:
                values.update({"DirAccess_1": rights, "DirAccess_2": "1|/a*b"})
            sections.append(("User_%d" % n, values))
        d.write_data_file(sections)
        expected = [
            unkept("General", "VirtPath_1", "1|v|/x|/y*z", "the entry is left out"),
            unkept("User_1", "DirAccess_2", "1|/a*b", "the entry is left out"),
            unkept("User_2", "StartPath", "/no/such/folder", "the user bob is disabled"),
        ]
        self.assertEqual(self.start(d), expected)
        log = d.log_text()
        for line in expected:
            self.assertIn(line, log)
        self.check_served(d, pub)
        d.close()
        saved = d.data_file_bytes().decode()
        self.assertIn("StartPath=" + drive_path(pub) + "\r\n", saved)
        # Rule and link locations are kept lowered, as every such path is.
        self.assertIn("DirAccess_1=147|" + drive_path(pub).lower() + "\r\n", saved)
        self.assertIn("Link_1=1|back|%s|%s\r\n" % (drive_path(pub).lower(), drive_path(pub)),
                      saved)

    def test_linux_paths_in_the_registry_are_read_on_drive_c_and_bad_ones_are_named(self):
        d = Daemon()
        self.addCleanup(d.remove)
        pub = self.folders(d)
        d.write_data_file([("General", {"DataLocation": "1"})])
        user = {"Password": text("pw"), "MaxDownSpeed": dword(0), "MaxUpSpeed": dword(0),
                "MaxUsers": dword(0), "MaxUsersPerIP": dword(0), "SessionTimeOut": dword(0),
                "IdleTimeOut": dword(0), "Disabled": dword(0)}
        stored = {
            "General": {"LogFile": text(drive_path(d.folder) + "\\logs\\log.txt"),
                        "EnableLogging": dword(1), "LogInfo": dword(15), "IP": text("127.0.0.1"),
                        "ServerName": text("Local Server"), "Port": dword(d.port),
                        "MaxUsers": dword(0), "AutoStart": dword(1)},
            "IPAccess": {"IPAccess_1": text("1|*.*.*.*")},
            "Links": {"Link_1": text("1|back|%s|%s" % (pub, pub))},
            "VirtPaths": {"VirtPath_1": text("1|v|/x|/y*z")},
            "Users\\ann": dict(user, StartPath=text(pub)),
            "Users\\ann\\IPAccess": {"IPAccess_1": text("1|*.*.*.*")},
            "Users\\ann\\DirAccess": {"DirAccess_1": text("147|" + pub),
                                      "DirAccess_2": text("1|/a*b")},
            "Users\\bob": dict(user, StartPath=text("/no/such/folder")),
            "Users\\bob\\IPAccess": {"IPAccess_1": text("1|*.*.*.*")},
        }
        registry = Registry(os.path.join(d.folder, "registry.db"))
        registry.db.executescript(SCHEMA)
        for path, values in stored.items():
            registry.put(path, values)
        registry.close()
        self.assertEqual(self.start(d), [
            unkept("VirtPaths", "VirtPath_1", "1|v|/x|/y*z", "the entry is left out"),
            unkept("Users\\ann\\DirAccess", "DirAccess_2", "1|/a*b", "the entry is left out"),
            unkept("Users\\bob", "StartPath", "/no/such/folder", "the user bob is disabled"),
        ])
        self.check_served(d, pub)


if __name__ == "__main__":
    unittest.main()
