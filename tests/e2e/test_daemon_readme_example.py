"""The README's first FTP user, as an administrator follows it: the daemon started on exactly
the Vortan.ini shown there, and the curl commands shown there, run as they stand. Both are
read from README.md between their marker lines, so that the text and this test cannot drift.

The example serves C:/srv/ftp, a folder of the machine's own. The daemon gets a private mount
namespace in which a temporary folder stands at /srv, so that the test neither needs nor
touches the machine's /srv."""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import unittest

from daemon_harness import Console, Daemon

README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")


def fenced_block(name):
    """The text of the fenced block between <!-- name --> and <!-- /name --> in README.md."""
    with open(README, encoding="utf-8") as f:
        text = f.read()
    found = re.search(r"^<!-- %s -->\n```[a-z]*\n(.*?)^```\n<!-- /%s -->$" % (name, name), text,
                      re.S | re.M)
    if found is None:
        raise AssertionError("README.md has no fenced block between the %s markers" % name)
    return found.group(1)


INI = fenced_block("first-user-ini")
COMMANDS = [line for line in fenced_block("first-user-commands").splitlines()
            if line.strip() and not line.lstrip().startswith("#")]


def ini_value(section, key):
    values = {}
    current = None
    for line in INI.splitlines():
        if line.startswith("["):
            current = line.strip("[]")
        elif "=" in line and current == section:
            name, value = line.split("=", 1)
            values[name] = value
    return values[key]


def mount_wrapper():
    """How a process gets /srv replaced in a mount namespace of its own: as root directly,
    otherwise in a user namespace of its own. None when the system allows neither."""
    unshare = ["unshare", "-m"] if os.geteuid() == 0 else ["unshare", "-Urm"]
    if shutil.which("unshare") is None or not os.path.isdir("/srv"):
        return None
    probe = tempfile.mkdtemp(prefix="vortanSrv")
    try:
        result = subprocess.run(unshare + ["mount", "--bind", probe, "/srv"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    finally:
        os.rmdir(probe)
    return unshare if result.returncode == 0 else None


UNSHARE = mount_wrapper()


@unittest.skipIf(UNSHARE is None, "needs a private mount namespace (unshare -m or -Urm)")
class ReadmeFirstUser(unittest.TestCase):
    def setUp(self):
        self.assertEqual(len(COMMANDS), 2, "one command that lists, one that uploads")
        self.list_command, self.upload_command = COMMANDS
        start_path = ini_value("User_1", "StartPath")
        self.assertTrue(start_path.startswith("C:/srv/"), start_path)
        self.srv = tempfile.mkdtemp(prefix="vortanSrv")
        self.addCleanup(shutil.rmtree, self.srv, True)
        self.served = os.path.join(self.srv, start_path[len("C:/srv/"):])
        os.makedirs(self.served)
        with open(os.path.join(self.served, "welcome.txt"), "w") as f:
            f.write("hello\n")
        # Where the administrator stands: notes.txt is the file the upload command names.
        self.here = tempfile.mkdtemp(prefix="vortanClient")
        self.addCleanup(shutil.rmtree, self.here, True)
        with open(os.path.join(self.here, "notes.txt"), "w") as f:
            f.write("notes of the day\n")

        self.daemon = Daemon()
        self.addCleanup(self.daemon.remove)
        with open(self.daemon.data_file, "w") as f:
            f.write(INI)

    def start(self):
        wrapper = UNSHARE + ["sh", "-c", 'mount --bind "$0" /srv && exec "$1"', self.srv]
        self.daemon.start(wrapper=wrapper)
        self.daemon.wait_online()
        # The example leaves IP out: every local address.
        self.assertEqual(self.daemon.error_line(),
                         "Server has been started on every local address, port 2121.")

    def run_command(self, command):
        done = subprocess.run(["bash", "-c", command], cwd=self.here, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(done.returncode, 0, "%s: %s" % (command, done.stderr.decode()))
        return done.stdout.decode()

    def listed_names(self):
        """The names of the list command's output, without the listing's own "." and ".."."""
        names = [line.split(" ")[-1] for line in self.run_command(self.list_command).splitlines()]
        return sorted(name for name in names if name not in (".", ".."))

    def test_the_example_serves_the_folder_to_its_user_for_listing_and_upload(self):
        self.start()
        self.assertEqual(self.listed_names(), ["welcome.txt"])
        self.run_command(self.upload_command)
        with open(os.path.join(self.served, "notes.txt")) as f:
            self.assertEqual(f.read(), "notes of the day\n")
        self.assertEqual(self.listed_names(), ["notes.txt", "welcome.txt"])
        # The log is where the README says: logs/log.txt in the main folder.
        self.assertIn("Server has been started.", self.daemon.log_text())

        self.daemon.signal(signal.SIGTERM)
        self.assertEqual(self.daemon.exit_code(), 0)
        self.assertEqual(self.daemon.error_line(), "Server has been stopped.")
        saved = self.daemon.data_file_bytes().decode("latin-1")
        password = ini_value("User_1", "Password")
        self.assertNotIn("Password=%s\r\n" % password, saved)
        self.assertRegex(saved, r"Password=\$[^\r\n]+\r\n")
        self.daemon.close()

        # The hash written back lets the same user in after the next start.
        self.start()
        self.assertEqual(self.listed_names(), ["notes.txt", "welcome.txt"])

    def test_without_the_file_the_limits_are_20_kb_per_second(self):
        os.remove(self.daemon.data_file)
        self.daemon.start()
        self.daemon.wait_online()
        console = Console()
        self.addCleanup(console.close)
        for option in ("MaxDownSpeed", "MaxUpSpeed"):
            self.assertEqual(console.exchange("SOPT GET " + option), ["POSITIVE 20"])
        self.assertEqual(console.exchange('USER ADD 0 User "bob"'), ["POSITIVE 1"])
        for option in ("MaxDownSpeed", "MaxUpSpeed"):
            self.assertEqual(console.exchange("USER GET 1 " + option), ["POSITIVE 20"])


if __name__ == "__main__":
    unittest.main()
