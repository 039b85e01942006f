"""What everyday clients ask of the server thread and must get: wget's recursive fetch, lftp's
listings with ls options, its mirror that copies the listed modes and its rmdir, curl's SIZE
before a download that another client is reading, and ftplib's ABOR with the data side closed
at once."""

import ftplib
import hashlib
import os
import socket
import stat
import unittest

from harness import K226, K426, OLD, FullUserClients, pattern

NOT_REMOVABLE = "550 Requested action not taken. Directory is busy."
FILE_LINE = "-rw-rw-rw-   1 group    user     "
DIR_LINE = "drwxrwxrwx   1 group    user     "


# tree/ is what the clients copy: two levels of subdirectories, a file at each level.
TREE = {
    "tree/a.txt": b"alpha\n",
    "tree/sub/b.txt": b"bravo\n",
    "tree/sub/deeper/c.bin": pattern(70000),
}


class CommonClients(FullUserClients, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = cls.full_user_server()
        root = cls.server.root
        for name, content in TREE.items():
            os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
            with open(os.path.join(root, name), "wb") as f:
                f.write(content)
        os.makedirs(os.path.join(root, "full"))
        with open(os.path.join(root, "full", "kept.txt"), "wb") as f:
            f.write(b"kept")
        # Far more than the socket buffers hold: a download that is not read stays running.
        cls.big = pattern(32 << 20)
        with open(os.path.join(root, "big.bin"), "wb") as f:
            f.write(cls.big)
        for name in ("tree", "tree/a.txt", "tree/sub", "full", "big.bin"):
            os.utime(os.path.join(root, name), (OLD, OLD))
        assert cls.server.start() == "OK started"

    def commands_logged(self, command):
        """The log lines of `command` received, its argument included."""
        return [line for line in self.server.log_lines()
                if " -::- " in line and line.split(" -::- ", 1)[1].rstrip(" ") == command]

    def assert_tree_copied(self, copy):
        for name, content in TREE.items():
            with open(os.path.join(copy, os.path.relpath(name, "tree")), "rb") as f:
                self.assertEqual(f.read(), content, name)

    # ---- listings with ls options ----

    def test_wget_fetches_a_tree_recursively(self):
        # wget lists every directory with "LIST -a" and gives up when that is refused.
        out = self.local_dir()
        code, _, err = self.run_client(["wget", "-r", "-nv", "-nH", "-P", out, self.url("tree/")])
        self.assertEqual(code, 0, err)
        self.assert_tree_copied(os.path.join(out, "tree"))

    def test_lftp_ls_la_lists_the_current_directory_and_a_named_one(self):
        code, out, err = self.lftp("ls -la; ls -la tree")
        self.assertEqual(code, 0, err)
        lines = out.splitlines()
        names = [line.split()[-1] for line in lines]
        # Two listings, each from its "." on: the start directory, then tree.
        second = names.index(".", 1)
        self.assertEqual(names[:second], [".", "..", "big.bin", "full", "tree"], out)
        self.assertIn(DIR_LINE + "0 Mar 17  2003 tree", lines[:second])
        self.assertEqual(names[second:second + 2], [".", ".."], out)
        self.assertEqual(lines[second + 2:], [FILE_LINE + "6 Mar 17  2003 a.txt",
                                              DIR_LINE + "0 Mar 17  2003 sub"], out)

    def test_lftp_cls_la_shows_directories_that_can_be_entered(self):
        code, out, err = self.lftp("cls -la")
        self.assertEqual(code, 0, err)
        modes = {line.split()[-1]: line.split()[0] for line in out.splitlines()}
        self.assertEqual(modes["tree/"], "drwxrwxrwx", out)
        self.assertEqual(modes["full/"], "drwxrwxrwx", out)
        self.assertEqual(modes["big.bin"], "-rw-rw-rw-", out)

    def test_a_name_beginning_with_a_dash_is_listed_through_a_path(self):
        with open(os.path.join(self.server.root, "-dash.txt"), "wb") as f:
            f.write(b"d")
        self.addCleanup(os.remove, os.path.join(self.server.root, "-dash.txt"))
        code, out, err = self.lftp("cls -1 ./-dash.txt; ls -la ./-dash.txt")
        self.assertEqual(code, 0, err)
        lines = out.splitlines()
        self.assertEqual(lines[0], "./-dash.txt", out)
        self.assertTrue(lines[1].startswith(FILE_LINE + "1 "), out)
        self.assertTrue(lines[1].endswith(" -dash.txt"), out)

    # ---- mirror and rmdir ----

    def test_lftp_mirror_makes_usable_copies(self):
        out = self.local_dir()
        copy = os.path.join(out, "copy")
        code, _, err = self.lftp("mirror tree %s" % copy, umask=0o022)
        self.assertEqual(code, 0, err)
        self.assert_tree_copied(copy)
        modes = {}
        for top, dirs, files in os.walk(copy):
            for name in dirs + files:
                path = os.path.join(top, name)
                modes[os.path.relpath(path, copy)] = stat.S_IMODE(os.stat(path).st_mode)
        self.assertEqual(modes, {"a.txt": 0o644, "sub": 0o755, "sub/b.txt": 0o644,
                                 "sub/deeper": 0o755, "sub/deeper/c.bin": 0o644})

    def test_lftp_rmdir_of_a_directory_with_entries_fails_at_once(self):
        before = len(self.commands_logged("RMD full"))
        # lftp retries a refusal that it takes as temporary: one retry is allowed, soon.
        code, _, err = self.lftp("set net:max-retries 2; set net:reconnect-interval-base 1; "
                                 "rmdir full")
        self.assertNotEqual(code, 0)
        self.assertIn(NOT_REMOVABLE, err)
        self.assertEqual(len(self.commands_logged("RMD full")) - before, 1)
        self.assertEqual(os.listdir(os.path.join(self.server.root, "full")), ["kept.txt"])

    # ---- a file that another client is reading ----

    def test_curl_fetches_a_file_that_another_client_is_downloading(self):
        c = self.control()
        reply = c.ask("PASV")
        fields = reply[reply.index("(") + 1:reply.index(")")].split(",")
        data = socket.socket()
        self.addCleanup(data.close)
        data.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        data.settimeout(20)
        data.connect(("127.0.0.1", int(fields[4]) * 256 + int(fields[5])))
        self.assertEqual(c.ask("RETR big.bin")[:4], "150 ")
        self.assertTrue(data.recv(1))  # begun, and held by the bytes that are not read
        target = os.path.join(self.local_dir(), "big.bin")
        # curl asks SIZE before its RETR.
        code, _, err = self.run_client(["curl", "-sS", "-o", target, self.url("big.bin")])
        self.assertEqual(code, 0, err)
        with open(target, "rb") as f:
            self.assertEqual(hashlib.sha256(f.read()).digest(), hashlib.sha256(self.big).digest())
        self.assertEqual(c.ask("SIZE big.bin"), "213 %d" % len(self.big))
        data.close()
        self.assertIn(c.reply(), (K426, K226))

    # ---- ABOR ----

    def pin_to_one_cpu(self):
        """The server's threads and this client on one CPU, as on a busy machine: the client
        then runs the moment the 426 leaves, and its close of the data side races the rest of
        ABOR, which is what must not matter."""
        cpu = {min(os.sched_getaffinity(0))}
        tasks = "/proc/%d/task" % self.server.process.pid

        def set_all(mask):
            for tid in os.listdir(tasks):
                try:
                    os.sched_setaffinity(int(tid), mask)
                except ProcessLookupError:
                    pass  # a thread that ended meanwhile
            os.sched_setaffinity(0, mask)

        every = os.sched_getaffinity(0)
        set_all(cpu)
        self.addCleanup(set_all, every)

    def test_abor_with_the_data_side_closed_at_once_gets_426_then_226(self):
        self.pin_to_one_cpu()
        ftp = ftplib.FTP()
        ftp.connect("127.0.0.1", self.server.port, timeout=20)
        self.addCleanup(ftp.close)
        ftp.login("full", "pw")
        ftp.voidcmd("TYPE I")
        logged_before = len(self.server.log_lines())
        for attempt in range(20):
            conn = ftp.transfercmd("RETR big.bin")
            self.assertTrue(conn.recv(1024))
            self.assertEqual(ftp.abort(), K426, "attempt %d" % attempt)
            conn.close()
            self.assertEqual(ftp.getline(), K226, "attempt %d" % attempt)
            # Nothing more was answered: the next reply is NOOP's own.
            self.assertEqual(ftp.sendcmd("NOOP"), "200 Command okay.", "attempt %d" % attempt)
        logged = self.server.log_lines()[logged_before:]
        self.assertEqual(sum(line.endswith(" -::- ABOR ") for line in logged), 20)
        self.assertEqual([line for line in logged if "Transfer aborted." in line], [])


if __name__ == "__main__":
    unittest.main()
