"""Directory and file commands against the server thread: moving through two drives, a
virtual path and links; making, removing, renaming, deleting and measuring; the rights
matrix; and the ways out of the start path that stay shut."""

import ftplib
import os
import socket
import unittest

from harness import Control, Server, wait_until

GREETING = "220 Server Local Server ready for new user."
NO_SUCH_DIR = "550 Requested action not taken. No such directory."
DENIED = "550 Requested action not taken. Access is denied."
IS_FILE = "550 Requested action not taken. Path is a file."
MKD_FAILED = "550 Requested action not taken. Directory cannot be created."
MKD_EXISTS = "550 Requested action not taken. Directory already exists."
REFUSED_NAME = "550 Requested action not taken. Name contains a character that is not allowed."
RNTO_REFUSED_NAME = "553 Requested action not taken. Name contains a character that is not allowed."
NO_FILE = "550 Requested action not taken. File does not exist."
NO_SOURCE = "550 Requested action not taken. No such file or directory."
PATH_BUSY = "553 Requested action not taken. Path is busy or file system access is denied."
PENDING = "350 Requested file action pending further information."
RENAMED = "250 Requested file action okay, completed."
NO_RNFR = "503 Bad sequence of commands. Send RNFR command first."
REMOVED = "250 Directory has been successfully removed."
DELETED = "250 File successfully deleted."


def changed(path):
    return '250 Working directory changed to "%s/".' % path


def current(path):
    return '257 "%s/" is current working directory.' % path


def created(path):
    return '257 "%s/" has been created.' % path


# The rights matrix: every user below is locked in D:/ftp with one DirAccess value there
# (inheriting), and works on its own folder /<login>/ of the tree. Columns: the command, the
# reply when the right holds, the reply when it does not.
COLUMNS = [
    ("PWD", current(""), None),
    ("CWD /{u}/sub", changed("/{u}/sub"), DENIED),
    ("MKD /{u}/new", created("/{u}/new"),
     "550 Requested action not taken. Create access is denied."),
    ("RMD /{u}/old", REMOVED, "550 Requested action not taken. Remove access is denied."),
    ("DELE /{u}/del.txt", DELETED, "550 Requested action not taken. Delete access is denied."),
    ("SIZE /{u}/size.txt", "213 4", "550 Requested action not taken. Read access is denied."),
    ("RNFR /{u}/ren.txt", PENDING, "550 Requested action not taken. Write access is denied."),
    ("RNTO /{u}/renamed.txt", RENAMED, NO_RNFR),
    ("RNFR /{u}/rendir", PENDING, "550 Requested action not taken. Create access is denied."),
    ("RNTO /{u}/renameddir", RENAMED, NO_RNFR),
]
# login: (DirAccess value on D:/ftp, one mark per column: + granted, - refused)
MATRIX = {
    "none":   ("128", "+---------"),  # the inherit bit alone grants nothing
    "list":   ("144", "++--------"),
    "read":   ("145", "++---+----"),
    "write":  ("146", "++----++--"),
    "delete": ("152", "++--+-----"),
    "mkdir":  ("176", "+++-----++"),
    "rmdir":  ("208", "++-+------"),
    "all":    ("255", "++++++++++"),
}

GENERAL = {
    "AllowPasv": "1",
    "Link_1": "1|out|D:/ftp|D:/secret",
    "Link_2": "1|sneak|D:/ftp|D:/ftp/../secret",
    "Link_3": "1|old|D:/ftp|D:/ftpold/x",
    "Link_4": "1|up|D:/ftp/docs|D:/ftp",
    "Link_5": "0|dead|D:/ftp|D:/ftp/docs",
    "Link_6": "1|pubdocs|D:/ftp|E:/pub/docs",
    "VirtPath_1": "1|pub|D:/ftp|E:/pub",
}


def matrix_user(login, rights):
    user = {"Login": login, "Password": "pw", "StartPath": "D:/ftp",
            "DirAccess_1": "%s|D:/ftp" % rights}
    if login == "all":
        user["DirAccess_2"] = "255|E:/pub"
    return user


def build_tree(d, e):
    """D: holds the start path ftp/ and what lies beside it; E: holds what the virtual path
    "pub" leads to."""
    dirs = [d + "/ftp/docs/sub", d + "/ftp/empty", d + "/secret", d + "/ftpold/x",
            e + "/pub/docs"]
    files = {d + "/ftp/readme.txt": b"hello", d + "/ftp/docs/a.txt": b"a",
             d + "/secret/s.txt": b"secret", e + "/pub/p.txt": b"pp"}
    for login in MATRIX:
        base = "%s/ftp/%s" % (d, login)
        dirs += [base + "/sub", base + "/old", base + "/rendir"]
        files.update({base + "/del.txt": b"d", base + "/size.txt": b"1234",
                      base + "/ren.txt": b"r"})
    for path in dirs:
        os.makedirs(path)
    for path, content in files.items():
        with open(path, "wb") as f:
            f.write(content)
    os.mkfifo(d + "/ftp/pipe")
    # A local user's link out of the tree: not the daemon's, so not followed.
    os.symlink(d + "/secret", d + "/ftp/evil")
    os.lchown(d + "/ftp/evil", 4321, 4321)


class FileCommands(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        users = [matrix_user(login, rights) for login, (rights, _) in MATRIX.items()]
        cls.server = Server(general=GENERAL, users=users, drives={"D": "d", "E": "e"})
        cls.d = cls.server.drives["D"]
        cls.e = cls.server.drives["E"]
        build_tree(cls.d, cls.e)
        assert cls.server.start() == "OK started"

    @classmethod
    def tearDownClass(cls):
        cls.server.remove()

    def login(self, name="all"):
        c = Control(self.server.port)
        self.addCleanup(c.close)
        self.assertEqual(c.reply(), GREETING)
        self.assertEqual(c.ask("USER " + name), "331 User name okay, need password.")
        self.assertEqual(c.ask("PASS pw"), "230 User logged in, proceed.")
        return c

    def transcript(self, c, steps):
        for line, expected in steps:
            self.assertEqual(c.ask(line), expected, "after %r" % line)

    def test_rights_matrix(self):
        for login, (_, marks) in MATRIX.items():
            with self.subTest(login):
                c = self.login(login)
                for (command, granted, refused), mark in zip(COLUMNS, marks):
                    expected = (granted if mark == "+" else refused).replace("{u}", login)
                    line = command.replace("{u}", login)
                    self.assertEqual(c.ask(line), expected, "%s: %s" % (login, line))

    def test_moving_through_drives_virtual_paths_and_links(self):
        c = self.login()
        self.transcript(c, [
            ("PWD", current("")),
            ("CWD docs", changed("/docs")),
            ("CWD up", changed("")),
            ("CWD pub", changed("/pub")),
            ("PWD", current("/pub")),
            ("CWD docs", changed("/pub/docs")),
            ("CDUP", changed("/pub")),
            ("CDUP", changed("")),
            ("CWD PUB/.", changed("/PUB")),
            ("CWD /", changed("")),
            ("CWD pubdocs", DENIED),  # a link to another drive leaves the start path
            ("CWD dead", NO_SUCH_DIR),
            ("CWD docs\\sub", changed("/docs/sub")),
            ("CWD ../..", changed("")),
            ("CWD readme.txt", IS_FILE),
            ("CWD missing", NO_SUCH_DIR),
            ("SIZE pub/p.txt", "213 2"),
            ("PWD", current("")),
        ])

    def test_escapes_are_refused(self):
        c = self.login()
        self.transcript(c, [
            ("CWD ..", changed("")),
            ("CWD ../../etc", NO_SUCH_DIR),
            ("SIZE ../../etc/passwd", NO_FILE),
            ("RNFR ../../etc/passwd", NO_SOURCE),
            ("CWD out", DENIED),
            ("CWD sneak", DENIED),
            ("CWD old", DENIED),
            ("SIZE out/s.txt", NO_FILE),
            ("DELE sneak/s.txt", NO_FILE),
            ("RNFR out", NO_SOURCE),
            ("RMD out", DENIED),
            ("CWD evil", NO_SUCH_DIR),
            ("SIZE evil/s.txt", NO_FILE),
            ("DELE evil/s.txt", NO_FILE),
            ("RNFR evil", NO_SOURCE),
            ("RMD evil", NO_SUCH_DIR),
            ("CWD pipe", NO_SUCH_DIR),
            ("SIZE pipe", NO_FILE),
            ("DELE pipe", NO_FILE),
            ("RNFR pipe", NO_SOURCE),
            ("MKD pipe", MKD_FAILED),
            ("RMD pipe", NO_SUCH_DIR),
            ("RNFR readme.txt", PENDING),
            ("RNTO pipe", PATH_BUSY),
            ("RNFR readme.txt", PENDING),
            ("RNTO evil", PATH_BUSY),
            ("PWD", current("")),
        ])
        self.assertTrue(os.path.exists(self.d + "/secret/s.txt"))
        self.assertTrue(os.path.exists(self.d + "/ftp/pipe"))
        self.assertTrue(os.path.islink(self.d + "/ftp/evil"))
        self.assertTrue(os.path.exists(self.d + "/ftp/readme.txt"))

    def test_new_names_only_where_the_path_ends(self):
        c = self.login()
        self.transcript(c, [
            ("MKD gap/b/c", MKD_FAILED),
            ("MKD docs/gap/c", MKD_FAILED),
            ("MKD readme.txt/x", MKD_FAILED),
            ("MKD bad*name", REFUSED_NAME),
            ("MKD bad\x01name", REFUSED_NAME),
            ("MKD bad\nname", REFUSED_NAME),
            ("MKD docs", MKD_EXISTS),
            ("RNFR readme.txt", PENDING),
            ("RNTO gap/b", PATH_BUSY),
            ("RNFR readme.txt", PENDING),
            ("RNTO readme.txt/x", PATH_BUSY),
            ("RNFR readme.txt", PENDING),
            ("RNTO bad\nname", RNTO_REFUSED_NAME),
            ("RNFR readme.txt", PENDING),
            ("RNTO docs/a.txt", "553 Requested action not taken. File already exists."),
            ("RNTO x", NO_RNFR),
            ("SIZE readme.txt", "213 5"),
            ("CWD gap", NO_SUCH_DIR),
            ("MKD pub/made", created("/pub/made")),
            ("RMD pub/made", REMOVED),
            ("RMD docs", "550 Requested action not taken. Directory is busy."),
            ("RMD readme.txt", "550 Requested action not taken. Directory is busy."),
        ])
        self.assertEqual(sorted(os.listdir(self.d + "/ftp/docs")), ["a.txt", "sub"])

    def test_python_ftplib_client(self):
        with open(self.d + "/ftp/client.txt", "wb") as f:
            f.write(b"0123456789")
        ftp = ftplib.FTP()
        ftp.connect("127.0.0.1", self.server.port, timeout=10)
        self.addCleanup(ftp.close)
        ftp.login("all", "pw")
        self.assertEqual(ftp.pwd(), "/")
        self.assertEqual(ftp.mkd("client_dir"), "/client_dir/")
        ftp.cwd("client_dir")
        self.assertEqual(ftp.pwd(), "/client_dir/")
        ftp.cwd("..")
        ftp.rename("client_dir", "client_dir2")
        ftp.rmd("client_dir2")
        self.assertEqual(ftp.size("client.txt"), 10)
        ftp.rename("client.txt", "empty/client.txt")
        ftp.delete("empty/client.txt")
        with self.assertRaises(ftplib.error_perm):
            ftp.size("client.txt")
        with self.assertRaises(ftplib.error_perm):
            ftp.cwd("client_dir2")
        ftp.quit()
        self.assertEqual(os.listdir(self.d + "/ftp/empty"), [])

    def test_size_of_a_file_being_downloaded_answers_and_being_uploaded_is_busy(self):
        path = self.d + "/ftp/big.bin"
        with open(path, "wb") as f:
            f.truncate(256 << 20)
        self.addCleanup(os.remove, path)
        size = "213 %d" % (256 << 20)
        c = self.login()
        data = self.passive(c)
        data.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        c.send("RETR big.bin")
        self.assertEqual(c.reply()[:4], "150 ")
        data.recv(1)  # the download has begun, and stalls on the unread data
        other = self.login()
        self.assertEqual(other.ask("SIZE big.bin"), size)
        self.assertEqual(c.ask("SIZE big.bin"), size)
        data.close()
        self.assertIn(c.reply()[:4], ("426 ", "226 "))

        upload = self.passive(c)
        c.send("STOR up.bin")
        self.assertEqual(c.reply()[:4], "150 ")
        self.addCleanup(lambda: os.path.exists(self.d + "/ftp/up.bin")
                        and os.remove(self.d + "/ftp/up.bin"))
        upload.sendall(b"0123")
        self.assertEqual(other.ask("SIZE up.bin"), "550 Requested action not taken. File is busy.")
        upload.close()
        self.assertEqual(c.reply(), "226 Closing data connection.")
        # The upload thread lets the file go as it ends.
        self.assertTrue(wait_until(lambda: other.ask("SIZE up.bin") == "213 4"))

    def passive(self, c):
        pasv = c.ask("PASV")
        self.assertTrue(pasv.startswith("227 Entering Passive Mode (127,0,0,1,"), pasv)
        numbers = pasv[pasv.index("(") + 1:pasv.index(")")].split(",")
        data = socket.create_connection(("127.0.0.1", int(numbers[4]) * 256 + int(numbers[5])),
                                        timeout=10)
        self.addCleanup(data.close)
        return data

if __name__ == "__main__":
    unittest.main()
