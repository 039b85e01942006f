"""The installed daemon run from a staging root: its main folder and registry store are
<root>/var/lib/vortan, made on its first start for root's eyes only, and it reads its
Vortan.ini and writes its log there, never beside its executable. A real installation's root
is /, so nothing here touches the machine's /var/lib."""

import os
import signal
import unittest

import harness
import staging
from daemon_harness import Daemon
from staging import INSTALLED

USERS = [{"Login": "alice", "Password": "secret", "DirAccess_1": "147|" + harness.ROOT_MARK}]

# The data folder after a first start and its orderly stop, made by the daemon.
FIRST_START = {
    "var/": 0o755,
    "var/lib/": 0o755,
    "var/lib/vortan/": 0o700,
    "var/lib/vortan/registry.db": 0o600,
    "var/lib/vortan/Vortan.ini": 0o600,
    "var/lib/vortan/logs/": 0o750,
    "var/lib/vortan/logs/def_log.txt": 0o640,
}


class InstalledDaemon(unittest.TestCase):
    def setUp(self):
        self.root = staging.staging_root(self)
        staging.install(self.root)
        self.data = os.path.join(self.root, "var/lib/vortan")

    def run_daemon(self, daemon):
        # No VORTAN_REGISTRY: the installed daemon's own registry store is the one in use.
        self.addCleanup(daemon.remove)
        daemon.start(env={"VORTAN_REGISTRY": ""})
        daemon.wait_online()

    def stop(self, daemon):
        daemon.signal(signal.SIGTERM)
        self.assertEqual(daemon.exit_code(), 0)
        daemon.close()

    def test_the_first_start_makes_the_data_folder_and_the_next_reads_its_vortan_ini(self):
        executable = os.path.join(self.root, "usr/sbin/VortanDaemon")
        first = Daemon(executable=executable)
        self.run_daemon(first)
        self.stop(first)
        self.assertEqual(staging.tree(self.root), dict(INSTALLED, **FIRST_START))

        # A data file of the administrator's, on a free port: the daemon serves from it and
        # logs into logs/log.txt beside it.
        second = Daemon(users=USERS, executable=executable)
        os.replace(second.data_file, os.path.join(self.data, "Vortan.ini"))
        self.run_daemon(second)
        self.assertEqual(second.error_line(), "Server has been started on 127.0.0.1:%d." % second.port)
        control = harness.Control(second.port)
        self.addCleanup(control.close)
        self.assertEqual(control.reply(), "220 Server Local Server ready for new user.")
        self.assertEqual(control.ask("USER alice"), "331 User name okay, need password.")
        self.assertEqual(control.ask("PASS secret"), "230 User logged in, proceed.")
        control.close()
        self.stop(second)
        with open(os.path.join(self.data, "logs/log.txt"), "rb") as f:
            self.assertIn(b"alice", f.read())
        with open(os.path.join(self.data, "Vortan.ini"), "rb") as f:
            self.assertNotIn(b"Password=secret", f.read())
        self.assertEqual(staging.tree(os.path.join(self.root, "usr")),
                         {path[len("usr/"):]: mode for path, mode in INSTALLED.items()
                          if path.startswith("usr/") and path != "usr/"})

    def test_a_data_folder_that_cannot_be_made_is_named_and_the_daemon_runs_on(self):
        with open(os.path.join(self.root, "var"), "w"):
            pass  # a file where the folder var/ belongs
        daemon = Daemon(executable=os.path.join(self.root, "usr/sbin/VortanDaemon"))
        self.addCleanup(daemon.remove)
        daemon.start(env={"VORTAN_REGISTRY": ""})
        self.assertEqual(daemon.lines(3), [
            "Initialization...",
            "Can not create the main folder %s. Error 183" % self.data,
            "Administrative server is online."])
        self.stop(daemon)
        self.assertTrue(os.path.isfile(os.path.join(self.root, "var")))


if __name__ == "__main__":
    unittest.main()
