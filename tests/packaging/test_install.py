"""`cmake --install build --prefix /usr` into a staging root: every file where a Linux server
keeps it with its mode, the systemd unit as systemd reads it, the menu entry and its icon."""

import os
import shutil
import subprocess
import unittest

import staging
from staging import INSTALLED, PACKAGE, UNIT


def unit_lines(root, prefix="/usr"):
    with open(os.path.join(root, prefix.lstrip("/"), "lib/systemd/system", UNIT)) as f:
        return f.read().splitlines()


class Install(unittest.TestCase):
    def setUp(self):
        self.root = staging.staging_root(self)
        staging.install(self.root)

    def test_every_installed_file_has_its_place_and_mode(self):
        self.assertEqual(staging.tree(self.root), INSTALLED)
        with open(os.path.join(staging.SOURCE, "README.md"), "rb") as source, \
                open(os.path.join(self.root, "usr/share/doc", PACKAGE, "README.md"), "rb") as installed:
            self.assertEqual(installed.read(), source.read())

    @unittest.skipIf(shutil.which("systemd-analyze") is None, "needs systemd-analyze")
    def test_systemd_accepts_the_unit_and_finds_its_executable_in_the_tree(self):
        # --root: the unit's ExecStart is looked for in the staging root, not on this machine;
        # the targets it is wanted by are not part of that tree, hence no recursive errors.
        done = subprocess.run(["systemd-analyze", "verify", "--recursive-errors=no",
                               "--root=" + self.root, UNIT],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
        self.assertEqual((done.returncode, done.stdout.decode()), (0, ""))

    def test_the_unit_is_a_notify_service_with_its_limits_and_hardening(self):
        lines = unit_lines(self.root)
        service = lines[lines.index("[Service]") + 1:lines.index("[Install]")]
        for line in ['Type=notify', 'ExecStart="/usr/sbin/VortanDaemon"', 'TimeoutStopSec=300',
                     'Restart=no', 'LimitNOFILE=1048576', 'NoNewPrivileges=yes',
                     'ProtectSystem=full', 'PrivateTmp=yes']:
            self.assertIn(line, service)
        self.assertEqual(lines[lines.index("[Install]") + 1:], ["WantedBy=multi-user.target"])

    def test_the_menu_entry_starts_the_installed_console_with_the_installed_icon(self):
        entry = os.path.join(self.root, "usr/share/applications/vortanmon.desktop")
        with open(entry) as f:
            values = dict(line.split("=", 1) for line in f.read().splitlines() if "=" in line)
        self.assertEqual(values["Type"], "Application")
        self.assertTrue(os.access(os.path.join(self.root, "usr/bin", values["Exec"]), os.X_OK))
        self.assertTrue(os.path.isfile(os.path.join(
            self.root, "usr/share/icons/hicolor/scalable/apps", values["Icon"] + ".svg")))
        if shutil.which("desktop-file-validate"):
            done = subprocess.run(["desktop-file-validate", entry], stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, timeout=60)
            self.assertEqual((done.returncode, done.stdout.decode()), (0, ""))


class InstallPrefix(unittest.TestCase):
    def test_the_unit_names_the_daemon_where_the_given_prefix_puts_it(self):
        # The prefix of `cmake --install --prefix`, not the one configured, is where it lands.
        for prefix in ["/usr", "/usr/local", "/opt/vortan"]:
            with self.subTest(prefix):
                root = staging.staging_root(self)
                staging.install(root, prefix)
                self.assertIn('ExecStart="%s/sbin/VortanDaemon"' % prefix, unit_lines(root, prefix))
                self.assertTrue(os.access(os.path.join(root, prefix.lstrip("/"), "sbin/VortanDaemon"),
                                          os.X_OK))


if __name__ == "__main__":
    unittest.main()
