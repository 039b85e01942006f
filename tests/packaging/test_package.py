"""The Debian package CPack makes of the build: the installed tree with root's ownership, the
dependencies dpkg-shlibdeps finds for the linked libraries, and maintainer scripts that leave
/var/lib/vortan to a purge."""

import fnmatch
import glob
import os
import re
import shutil
import subprocess
import unittest

import staging
from daemon_harness import VERSION
from test_daemon_readme_example import fenced_block
from staging import INSTALLED, PACKAGE, UNIT

SCRIPTS = ["postinst", "prerm", "postrm"]


def run(command, **kwargs):
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120,
                          **kwargs)
    if done.returncode != 0:
        raise AssertionError("%s failed:\n%s" % (" ".join(command), done.stdout.decode()))
    return done.stdout.decode()


def mode_bits(text):
    """0o755 for "rwxr-xr-x"."""
    return int("".join("0" if c == "-" else "1" for c in text), 2)


@unittest.skipIf(shutil.which("dpkg-shlibdeps") is None, "needs dpkg-dev")
class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = staging.staging_root(cls)
        run(["cpack", "--config", os.path.join(staging.BUILD, "CPackConfig.cmake"), "-B", cls.folder])
        found = glob.glob(os.path.join(cls.folder, "*.deb"))
        if len(found) != 1:
            raise AssertionError("CPack made %r" % found)
        cls.deb = found[0]

    @classmethod
    def addCleanup(cls, function, *arguments):
        cls.addClassCleanup(function, *arguments)

    def field(self, name):
        return run(["dpkg-deb", "-f", self.deb, name]).strip()

    def test_its_name_version_and_architecture(self):
        architecture = run(["dpkg", "--print-architecture"]).strip()
        self.assertEqual(os.path.basename(self.deb), "%s_%s_%s.deb" % (PACKAGE, VERSION, architecture))
        self.assertEqual([self.field("Package"), self.field("Version"), self.field("Architecture")],
                         [PACKAGE, VERSION, architecture])

    def test_the_readme_installs_this_package_and_starts_its_unit(self):
        build, install, start = fenced_block("install-commands").splitlines()
        self.assertTrue(build.endswith("cmake --build build --target package"), build)
        self.assertTrue(fnmatch.fnmatch("./build/" + os.path.basename(self.deb), install.split()[-1]),
                        install)
        self.assertEqual(start, "systemctl enable --now " + UNIT[:-len(".service")])

    def test_it_holds_the_installed_tree_owned_by_root(self):
        listed = {}
        for line in run(["dpkg-deb", "-c", self.deb]).splitlines():
            permissions, owner, _size, _date, _time, path = line.split(None, 5)
            self.assertEqual(owner, "root/root", path)
            if path != "./":
                listed[path[len("./"):]] = mode_bits(permissions[1:])
        self.assertEqual(listed, INSTALLED)

    def test_it_depends_on_the_packages_of_the_linked_libraries(self):
        depends = {}
        for entry in self.field("Depends").split(", "):
            name, _, version = entry.partition(" ")
            depends[name] = version
        # The console's Qt 6, the registry store's SQLite, the password hashes' libcrypt.
        for name in ["libc6", "libstdc++6", "libsqlite3-0", "libcrypt1", "libqt6core6",
                     "libqt6gui6", "libqt6widgets6", "libqt6network6"]:
            self.assertRegex(depends.get(name, "missing"), r"^\(>= [^)]+\)$", name)

    def test_its_maintainer_scripts_are_executable_shell_scripts(self):
        info = run(["dpkg-deb", "-I", self.deb])
        control = os.path.join(self.folder, "control")
        run(["dpkg-deb", "-e", self.deb, control])
        for name in SCRIPTS:
            with self.subTest(name):
                self.assertRegex(info, r"\n\s+\d+ bytes,\s+\d+ lines\s+\*\s+%s\s+#!/bin/sh\n" % name)
                script = os.path.join(control, name)
                self.assertEqual(os.stat(script).st_mode & 0o777, 0o755)
                run(["sh", "-n", script])


def namespace_wrapper():
    """As root, a private mount namespace in which tmpfs folders stand at /var/lib, /run and
    /etc/systemd/system, so that the scripts meet a data folder of the test's own and no
    running systemd. None elsewhere."""
    if os.geteuid() != 0 or shutil.which("unshare") is None:
        return None
    done = subprocess.run(["unshare", "-m", "mount", "-t", "tmpfs", "none", "/run"],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return ["unshare", "-m"] if done.returncode == 0 else None


UNSHARE = namespace_wrapper()
# Run in that namespace: the data folder and an administrator's `systemctl enable` link, the
# script with its argument, then what is left of both.
SCENE = r'''
set -e
mount -t tmpfs none /var/lib
mount -t tmpfs none /run
mkdir -p /etc/systemd/system
mount -t tmpfs none /etc/systemd/system
mkdir -p /var/lib/vortan/logs /etc/systemd/system/multi-user.target.wants
echo "[General]" > /var/lib/vortan/Vortan.ini
ln -s /usr/lib/systemd/system/%(unit)s /etc/systemd/system/multi-user.target.wants/%(unit)s
sh "$0" "$1"
cd /var/lib && find . | sort
cd /etc/systemd/system && find . | sort
'''


@unittest.skipIf(UNSHARE is None, "needs root and a private mount namespace")
class MaintainerScripts(unittest.TestCase):
    def test_a_removal_keeps_the_data_and_a_purge_removes_it(self):
        scripts = os.path.join(staging.SOURCE, "packaging", "debian")
        kept = [".", "./vortan", "./vortan/Vortan.ini", "./vortan/logs",
                ".", "./multi-user.target.wants", "./multi-user.target.wants/" + UNIT]
        purged = [".", ".", "./multi-user.target.wants"]
        cases = [("prerm", "remove", kept), ("postrm", "remove", kept),
                 ("postrm", "purge", purged), ("prerm", "upgrade", kept),
                 ("postinst", "configure", kept)]
        for script, argument, left in cases:
            with self.subTest(script=script, argument=argument):
                out = run(UNSHARE + ["sh", "-c", SCENE % {"unit": UNIT},
                                     os.path.join(scripts, script), argument])
                self.assertEqual(out.splitlines(), left)


if __name__ == "__main__":
    unittest.main()
