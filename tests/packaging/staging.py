"""The installed tree: `cmake --install` of this build into a staging root (DESTDIR), and what
every file in it must be. The package and the installed daemon's tests stage theirs the same
way; none of them writes outside its temporary folder."""

import os
import shutil
import stat
import subprocess
import tempfile

BUILD = os.environ["VORTAN_BUILD_DIR"]
SOURCE = os.environ["VORTAN_SOURCE_DIR"]
UNIT = "Vortan_FTP_Vezudi_Service.service"
PACKAGE = "vortan-ftp-vezudi"

# Every folder (its name ends in "/") and file that the installation with the prefix /usr
# makes, with its mode; nothing else may be there. The data folder /var/lib/vortan is made by
# the daemon, never by the installation.
INSTALLED = {
    "usr/": 0o755,
    "usr/sbin/": 0o755,
    "usr/sbin/VortanDaemon": 0o755,
    "usr/bin/": 0o755,
    "usr/bin/VortanMon": 0o755,
    "usr/lib/": 0o755,
    "usr/lib/systemd/": 0o755,
    "usr/lib/systemd/system/": 0o755,
    "usr/lib/systemd/system/" + UNIT: 0o644,
    "usr/share/": 0o755,
    "usr/share/applications/": 0o755,
    "usr/share/applications/vortanmon.desktop": 0o644,
    "usr/share/icons/": 0o755,
    "usr/share/icons/hicolor/": 0o755,
    "usr/share/icons/hicolor/scalable/": 0o755,
    "usr/share/icons/hicolor/scalable/apps/": 0o755,
    "usr/share/icons/hicolor/scalable/apps/vortanmon.svg": 0o644,
    "usr/share/doc/": 0o755,
    "usr/share/doc/%s/" % PACKAGE: 0o755,
    "usr/share/doc/%s/README.md" % PACKAGE: 0o644,
}


def staging_root(test):
    """A new empty folder, removed after the test."""
    root = tempfile.mkdtemp(prefix="vortanStage")
    test.addCleanup(shutil.rmtree, root, True)
    return root


def install(root, prefix="/usr"):
    """`cmake --install` of the build below `root`; its output on failure."""
    done = subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix],
                          env=dict(os.environ, DESTDIR=root), stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=120)
    if done.returncode != 0:
        raise AssertionError("cmake --install failed:\n" + done.stdout.decode())


def tree(root):
    """{path relative to root: permission bits} of every folder, file and link below it, in
    the form of INSTALLED (a link's name ends in "@")."""
    found = {}
    for folder, folders, files in os.walk(root):
        for name in folders + files:
            path = os.path.join(folder, name)
            status = os.lstat(path)
            relative = os.path.relpath(path, root)
            kind = "/" if stat.S_ISDIR(status.st_mode) else "@" if stat.S_ISLNK(status.st_mode) else ""
            found[relative + kind] = stat.S_IMODE(status.st_mode)
    return found
