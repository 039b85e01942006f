"""Data connections and transfers against the server thread: curl, lftp, ftplib and ftputil
over PASV and PORT, REST, STOR, APPE, resume, ABOR, exact listing lines and bandwidth shares."""

import ftplib
import io
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from harness import (K226, K426, OLD, ROOT_MARK as ROOT, Control, FullUserClients, Server, pattern,
                     wait_until)

try:
    import ftputil
except ImportError:  # the Debian package, when the interpreter is not the system one
    sys.path.append("/usr/lib/python3/dist-packages")
    import ftputil

MASK = "rw-rw-rw-   1 group    user     "
DIR_MASK = "rwxrwxrwx   1 group    user     "
K150 = "150 File status okay; about to open data connection."


def login(port, user="full"):
    ftp = ftplib.FTP()
    ftp.connect("127.0.0.1", port, timeout=20)
    ftp.login(user, "pw")
    return ftp


class Transfers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        listed = ROOT + "/listed"
        general = {"AllowPasv": "1", "MaxDownSpeed": "0", "MaxUpSpeed": "0",
                   "Link_1": "1|docs|%s|%s" % (listed, ROOT),
                   "Link_2": "0|off|%s|%s" % (listed, ROOT),
                   "VirtPath_1": "1|vp|%s|%s/other" % (listed, ROOT)}
        base = {"Password": "pw", "MaxDownSpeed": "0", "MaxUpSpeed": "0",
                "DirAccess_1": "255|" + ROOT}
        users = [dict(base, Login="full", HideHidden="1"),
                 dict(base, Login="shows", HideHidden="0"),
                 dict(base, Login="slow", MaxDownSpeed="4", HideHidden="1")]
        cls.server = Server(general=general, users=users)
        root = cls.server.root
        cls.other = os.path.join(root, "other")
        os.mkdir(cls.other)
        listed = os.path.join(root, "listed")
        os.makedirs(os.path.join(listed, "pub"))
        with open(os.path.join(listed, "readme.txt"), "wb") as f:
            f.write(b"r" * 512)
        with open(os.path.join(listed, ".hidden"), "wb") as f:
            f.write(b"h")
        for path in (os.path.join(listed, "pub"), os.path.join(listed, "readme.txt"),
                     os.path.join(listed, ".hidden"), cls.other):
            os.utime(path, (OLD, OLD))
        cls.content = pattern(300000)
        with open(os.path.join(root, "data.bin"), "wb") as f:
            f.write(cls.content)
        with open(os.path.join(root, "big.bin"), "wb") as f:
            f.write(pattern(1 << 20))
        assert cls.server.start() == "OK started"
        cls.tmp = tempfile.mkdtemp(prefix="vortanClient")

    @classmethod
    def tearDownClass(cls):
        cls.server.remove()
        subprocess.run(["rm", "-rf", cls.tmp])

    def local(self, name):
        return os.path.join(self.tmp, name)

    def url(self, path=""):
        return "ftp://full:pw@127.0.0.1:%d/%s" % (self.server.port, path)

    def control(self, user="full"):
        c = Control(self.server.port)
        self.addCleanup(c.close)
        c.reply()
        self.assertEqual(c.ask("USER " + user), "331 User name okay, need password.")
        self.assertEqual(c.ask("PASS pw"), "230 User logged in, proceed.")
        return c

    def passive(self, c):
        reply = c.ask("PASV")
        self.assertTrue(reply.startswith("227 Entering Passive Mode (127,0,0,1,"), reply)
        fields = reply[reply.index("(") + 1:reply.index(")")].split(",")
        data = socket.create_connection(("127.0.0.1", int(fields[4]) * 256 + int(fields[5])),
                                        timeout=20)
        self.addCleanup(data.close)
        return data

    @staticmethod
    def read_all(data):
        chunks = []
        while True:
            chunk = data.recv(65536)
            if not chunk:
                return b"".join(chunks)
            chunks.append(chunk)

    # ---- real clients ----

    def run_client(self, args):
        result = subprocess.run(args, capture_output=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
        return result.stdout.decode(errors="replace")

    def test_curl_downloads_uploads_and_lists_through_pasv_and_port(self):
        for mode, extra in (("pasv", []), ("port", ["--disable-eprt", "-P", "127.0.0.1"])):
            with self.subTest(mode=mode):
                out = self.local("curl_%s.bin" % mode)
                self.run_client(["curl", "-sS"] + extra + ["-o", out, self.url("data.bin")])
                with open(out, "rb") as f:
                    self.assertEqual(f.read(), self.content)
                self.run_client(["curl", "-sS"] + extra + ["-T", out, self.url("curl_%s.up" % mode)])
                with open(os.path.join(self.server.root, "curl_%s.up" % mode), "rb") as f:
                    self.assertEqual(f.read(), self.content)
                # curl turns the listing's CR LF into LF.
                listing = self.run_client(["curl", "-sS"] + extra + [self.url("listed/")])
                self.assertIn("\n-" + MASK + "512 Mar 17  2003 readme.txt\n", listing)
                names = self.run_client(["curl", "-sS", "-l"] + extra + [self.url("listed/")])
                self.assertIn("\nreadme.txt\n", names)

    def test_lftp_downloads_uploads_and_lists_through_pasv_and_port(self):
        for passive in ("on", "off"):
            with self.subTest(passive=passive):
                out = self.local("lftp_%s.bin" % passive)
                script = ("set ftp:passive-mode %s; set ftp:prefer-epsv no; set net:max-retries 1; "
                          "open %s; get data.bin -o %s; put %s -o lftp_%s.up; cls -1 listed/"
                          % (passive, self.url(), out, out, passive))
                listing = self.run_client(["lftp", "-c", script])
                with open(out, "rb") as f:
                    self.assertEqual(f.read(), self.content)
                with open(os.path.join(self.server.root, "lftp_%s.up" % passive), "rb") as f:
                    self.assertEqual(f.read(), self.content)
                self.assertIn("readme.txt", listing)

    def test_ftputil_parses_every_listing_line(self):
        factory = ftputil.session.session_factory(port=self.server.port)
        with ftputil.FTPHost("127.0.0.1", "shows", "pw", session_factory=factory) as host:
            names = host.listdir("/listed")
            self.assertEqual(sorted(names), [".hidden", "docs", "pub", "readme.txt", "vp"])
            for name in names:
                host.lstat("/listed/" + name)
            self.assertEqual(host.lstat("/listed/readme.txt").st_size, 512)
            self.assertTrue(host.path.isdir("/listed/pub"))

    # ---- ftplib: offsets, uploads, resume ----

    def test_retr_with_and_without_rest(self):
        ftp = login(self.server.port)
        self.addCleanup(ftp.close)
        got = io.BytesIO()
        ftp.retrbinary("RETR data.bin", got.write, rest=1000)
        self.assertEqual(got.getvalue(), self.content[1000:])
        got = io.BytesIO()
        ftp.retrbinary("RETR data.bin", got.write)
        self.assertEqual(got.getvalue(), self.content)

    def test_retr_from_past_the_end_sends_nothing_and_completes(self):
        # 2**44 is beyond the largest file position ext4 allows.
        for user in ("full", "slow"):
            for offset in (len(self.content), len(self.content) + 1000, 1 << 44, (1 << 63) - 1):
                with self.subTest(user=user, offset=offset):
                    c = self.control(user)
                    self.assertTrue(c.ask("REST %d" % offset).startswith("350 "))
                    data = self.passive(c)
                    self.assertEqual(c.ask("RETR data.bin"), K150)
                    self.assertEqual(data.recv(10), b"")
                    self.assertEqual(c.reply(), K226)

    def test_stor_appe_and_resumed_stor(self):
        ftp = login(self.server.port)
        self.addCleanup(ftp.close)
        target = os.path.join(self.server.root, "up.bin")
        ftp.storbinary("STOR up.bin", io.BytesIO(b"0123456789"))
        ftp.storbinary("APPE up.bin", io.BytesIO(b"abc"))
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b"0123456789abc")
        ftp.storbinary("STOR up.bin", io.BytesIO(b"XY"), rest=4)
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b"0123XY6789abc")
        ftp.storbinary("STOR up.bin", io.BytesIO(b"new"))
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b"new")

    def test_two_uploads_that_both_found_the_name_free_leave_the_second_busy(self):
        target = os.path.join(self.server.root, "raced.bin")
        self.addCleanup(lambda: os.path.exists(target) and os.remove(target))
        first = self.control()
        second = self.control()
        reply = second.ask("PASV")
        fields = reply[reply.index("(") + 1:reply.index(")")].split(",")
        # The second STOR passes its checks while the name is free; its thread then waits for
        # the data connection. NOOP's answer shows the command is through.
        second.send("STOR raced.bin")
        self.assertEqual(second.ask("NOOP"), "200 Command okay.")
        data = self.passive(first)
        self.assertEqual(first.ask("STOR raced.bin"), K150)
        late = socket.create_connection(("127.0.0.1", int(fields[4]) * 256 + int(fields[5])),
                                        timeout=20)
        self.addCleanup(late.close)
        self.assertEqual(second.reply(), "450 Requested file action not taken. File is busy.")
        self.assertEqual(late.recv(1), b"")
        data.sendall(b"first")
        data.close()
        self.assertEqual(first.reply(), K226)
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b"first")

    def test_upload_refusals_for_paths_through_files_and_missing_directories(self):
        c = self.control()
        for line in ("STOR data.bin/x", "APPE nodir/x"):
            self.passive(c)
            self.assertEqual(c.ask(line), "550 Requested action not taken. "
                             "Access is denied to the directory containing specified file.")

    # ---- ABOR ----

    def test_abor_before_during_and_after_a_transfer(self):
        c = self.control("slow")
        self.assertEqual(c.ask("ABOR"), K226)
        data = self.passive(c)
        self.assertEqual(c.ask("RETR big.bin"), K150)
        data.recv(1024)
        self.assertEqual(c.ask("ABOR"), K426)
        self.assertEqual(c.reply(), K226)
        data.settimeout(10)
        while data.recv(65536):
            pass
        small = self.passive(c)
        self.assertEqual(c.ask("RETR listed/readme.txt"), K150)
        self.assertEqual(self.read_all(small), b"r" * 512)
        self.assertEqual(c.reply(), K226)
        self.assertEqual(c.ask("ABOR"), K226)
        self.assertEqual(c.ask("NOOP"), "200 Command okay.")

    # ---- listings ----

    def listing(self, user, command):
        c = self.control(user)
        os.utime(os.path.join(self.server.root, "listed"), (OLD, OLD))
        os.utime(self.server.root, (OLD, OLD))
        data = self.passive(c)
        self.assertEqual(c.ask(command), K150)
        text = self.read_all(data).decode()
        self.assertEqual(c.reply(), K226)
        return text

    def test_list_and_nlst_line_texts(self):
        d = "d" + DIR_MASK + "0 Mar 17  2003 "
        lines = [d + ".", d + "..", d + "pub", "-" + MASK + "512 Mar 17  2003 readme.txt",
                 "l" + MASK + "0 Jan  1  1980 docs -> ", d + "vp"]
        self.assertEqual(self.listing("full", "LIST listed"), "\r\n".join(lines) + "\r\n")
        self.assertEqual(self.listing("shows", "LIST listed").split("\r\n")[2],
                         "-" + MASK + "1 Mar 17  2003 .hidden")
        self.assertEqual(self.listing("full", "NLST listed"),
                         "pub\r\nreadme.txt\r\ndocs\r\nvp\r\n")
        self.assertEqual(self.listing("full", "LIST listed/readme.txt"),
                         "-" + MASK + "512 Mar 17  2003 readme.txt\r\n")
        self.assertEqual(self.listing("full", "NLST listed/pub"), "")

    def test_a_listing_of_many_sends_arrives_whole_and_in_order(self):
        many = os.path.join(self.server.root, "many")
        os.mkdir(many)
        names = ["entry%05d.txt" % i for i in range(6000)]
        for name in names:
            open(os.path.join(many, name), "wb").close()
        self.assertEqual(self.listing("full", "NLST many"), "".join(n + "\r\n" for n in names))
        lines = self.listing("full", "LIST many").split("\r\n")
        self.assertEqual(lines[-1], "")
        self.assertEqual([line.rsplit(" ", 1)[1] for line in lines[:-1]], [".", ".."] + names)
        self.assertTrue(lines[2].startswith("-" + MASK + "0 "), lines[2])


class Bandwidth(unittest.TestCase):
    """Server limits 256 KB/s each way. Three downloads start one after the other: the last
    start divides the download limit by three (85 KB/s, a user capped at 32 keeps 32); then an
    upload starts as the fourth transferring session and gets 256 / 4 = 64. The running
    downloads keep their shares: an upload's computation only rewrites upload shares."""

    WINDOW = (1.2, 5.5)

    def setUp(self):
        general = {"AllowPasv": "1", "MaxDownSpeed": "256", "MaxUpSpeed": "256"}
        base = {"Password": "pw", "MaxDownSpeed": "0", "MaxUpSpeed": "0",
                "DirAccess_1": "255|" + ROOT}
        self.server = Server(general=general, users=[dict(base, Login="full"),
                                                     dict(base, Login="capped", MaxDownSpeed="32")])
        self.addCleanup(self.server.remove)
        for name in ("a.bin", "b.bin", "c.bin"):
            with open(os.path.join(self.server.root, name), "wb") as f:
                f.write(b"\0" * (4 << 20))
        self.assertEqual(self.server.start(), "OK started")

    def download(self, user, name, samples, stop):
        ftp = login(self.server.port, user)
        ftp.voidcmd("TYPE I")
        conn = ftp.transfercmd("RETR " + name)
        conn.settimeout(5)
        start = time.monotonic()
        total = 0
        while not stop.is_set():
            chunk = conn.recv(65536)
            if not chunk:
                break
            total += len(chunk)
            samples.append((time.monotonic() - start, total))
        conn.close()
        ftp.close()

    def upload(self, samples, stop):
        ftp = login(self.server.port, "full")
        ftp.voidcmd("TYPE I")
        conn = ftp.transfercmd("STOR up.bin")
        conn.settimeout(1)
        start = time.monotonic()
        path = os.path.join(self.server.root, "up.bin")

        def sample():
            # What the server has written, looked at often enough to see each burst begin.
            while not stop.is_set():
                samples.append((time.monotonic() - start, os.path.getsize(path)))
                time.sleep(0.005)

        sampler = threading.Thread(target=sample)
        sampler.start()
        block = b"\0" * 8192
        while not stop.is_set():
            try:
                conn.send(block)
            except socket.timeout:
                pass
        sampler.join()
        conn.close()
        ftp.close()

    def rate(self, samples, window=WINDOW):
        """KB/s between the first and the last burst that begin inside the window: a paced
        transfer moves one second's budget at once and then waits for the second's end."""
        bursts = []
        last_change, last_bytes = None, 0
        for t, count in samples:
            if count == last_bytes:
                continue
            if t > window[1]:
                break
            if last_change is not None and t - last_change >= 0.3 and t >= window[0]:
                bursts.append((t, last_bytes))
            last_change, last_bytes = t, count
        self.assertGreaterEqual(len(bursts), 3, samples[-5:])
        (t0, b0), (t1, b1) = bursts[0], bursts[-1]
        return (b1 - b0) / (t1 - t0) / 1024

    def test_each_transfer_keeps_to_its_share(self):
        stop = threading.Event()
        runs = {"a": [], "b": [], "capped": [], "up": []}
        threads = [threading.Thread(target=self.download, args=("full", "a.bin", runs["a"], stop)),
                   threading.Thread(target=self.download, args=("full", "b.bin", runs["b"], stop)),
                   threading.Thread(target=self.download,
                                    args=("capped", "c.bin", runs["capped"], stop)),
                   threading.Thread(target=self.upload, args=(runs["up"], stop))]
        for t, run in zip(threads, (runs["a"], runs["b"], runs["capped"], runs["up"])):
            t.start()
            self.assertTrue(wait_until(lambda: len(run) > 0))
        time.sleep(self.WINDOW[1] + 0.2)
        stop.set()
        for t in threads:
            t.join(30)
        shares = {"a": 85, "b": 85, "capped": 32, "up": 64}
        for name, share in shares.items():
            measured = self.rate(runs[name])
            self.assertLess(abs(measured - share) / share, 0.10, "%s: %.1f KB/s, share %d"
                            % (name, measured, share))

    # How the second transfer ends; each returns the control connection still to close.
    def end_upload_by_closing_its_data(self, ftp, conn, feeder, stop):
        stop.set()
        feeder.join(10)
        conn.close()
        ftp.voidresp()  # 226: the upload ended complete
        return ftp

    def end_download_by_abor(self, ftp, conn, reader, stop):
        ftp.putcmd("ABOR")
        self.assertEqual(ftp.getline()[:3], "426")
        self.assertEqual(ftp.getline()[:3], "226")
        stop.set()
        reader.join(10)
        conn.close()
        return ftp

    def end_by_dropping_the_connection(self, ftp, conn, worker, stop):
        # The control connection alone: the server stops the transfer and closes its data.
        ftp.close()
        worker.join(10)
        stop.set()
        conn.close()
        return None

    def test_an_ended_transfer_gives_its_part_to_the_transfers_still_running(self):
        """A download shares the limit with a second transfer, which then ends: by its own
        end in the other direction, by ABOR, or with its connection. The download then has the
        whole limit of 256 KB/s."""
        cases = [("STOR up.bin", self.end_upload_by_closing_its_data),
                 ("RETR b.bin", self.end_download_by_abor),
                 ("RETR b.bin", self.end_by_dropping_the_connection)]
        for command, end in cases:
            with self.subTest(end.__name__):
                stop, second_stop = threading.Event(), threading.Event()
                samples = []
                start = time.monotonic()
                if command.startswith("STOR"):
                    # An upload first, so that the download's start divides by two.
                    ftp, conn, worker = self.second_transfer(command, second_stop)
                downloader = threading.Thread(target=self.download,
                                              args=("full", "a.bin", samples, stop))
                downloader.start()
                self.assertTrue(wait_until(lambda: len(samples) > 0))
                if not command.startswith("STOR"):
                    ftp, conn, worker = self.second_transfer(command, second_stop)
                time.sleep(1.5)
                left = end(ftp, conn, worker, second_stop)
                ended = time.monotonic() - start
                # A running transfer paces each second by the share it read in the second
                # before: the new share shows within two seconds.
                time.sleep(5.8)
                stop.set()
                downloader.join(30)
                if left is not None:
                    left.close()
                measured = self.rate(samples, (ended + 2.1, ended + 5.6))
                self.assertLess(abs(measured - 256) / 256, 0.10, "%.1f KB/s" % measured)

    def second_transfer(self, command, stop):
        ftp = login(self.server.port)
        ftp.voidcmd("TYPE I")
        conn = ftp.transfercmd(command)
        conn.settimeout(0.2)

        def move():
            block = b"\0" * 8192
            while not stop.is_set():
                try:
                    if command.startswith("STOR"):
                        # Slower than its share, so that nothing waits in the socket buffers
                        # when the upload ends.
                        conn.send(block)
                        time.sleep(0.05)
                    elif not conn.recv(65536):
                        break
                except socket.timeout:
                    pass
                except OSError:
                    break

        worker = threading.Thread(target=move)
        worker.start()
        return ftp, conn, worker


class TransferThreads(FullUserClients, unittest.TestCase):
    """A session's transfer thread starts only for work handed to it, as the server's count of
    threads shows: small uploads and downloads moved whole on the session's own thread leave it
    with its one thread; a download whose client does not read at once, a listing, an
    active-mode upload, one whose data connection comes after the command, or one that a
    command interrupts start the one transfer thread the session then keeps for further
    transfers, and that ends with the session. Threads are told apart by their ids, so that one
    of the server's own that ends meanwhile does not count."""

    @classmethod
    def setUpClass(cls):
        cls.server = cls.full_user_server()
        with open(os.path.join(cls.server.root, "small.txt"), "wb") as f:
            f.write(b"abc")
        # Far more than the socket buffers hold.
        cls.big = pattern(32 << 20)
        with open(os.path.join(cls.server.root, "big.bin"), "wb") as f:
            f.write(cls.big)
        assert cls.server.start() == "OK started"
        # However slow the machine, a small transfer is then moved whole where it began, unless
        # a command, a full data connection or a later one hands it over.
        assert cls.server.command("HEREMS 60000") == "OK"

    def threads(self):
        return set(os.listdir("/proc/%d/task" % self.server.process.pid))

    def passive_port(self, c):
        reply = c.ask("PASV")
        fields = reply[reply.index("(") + 1:reply.index(")")].split(",")
        return int(fields[4]) * 256 + int(fields[5])

    def passive(self, c):
        data = socket.create_connection(("127.0.0.1", self.passive_port(c)), timeout=20)
        self.addCleanup(data.close)
        return data

    def send_after_150(self, c, data, content):
        self.assertEqual(c.reply(), K150)
        data.sendall(content)
        data.close()
        self.assertEqual(c.reply(), K226)

    def upload(self, c, command, content=b"x" * 4096):
        data = self.passive(c)
        c.send(command)
        self.send_after_150(c, data, content)

    def received(self, c, command, expected):
        data = self.passive(c)
        self.assertEqual(c.ask(command), K150)
        self.assertEqual(Transfers.read_all(data), expected)
        self.assertEqual(c.reply(), K226)

    def small_transfers(self, c):
        self.upload(c, "STOR up.bin")
        self.upload(c, "STOR up.bin")
        self.upload(c, "APPE up.bin", b"tail")
        self.assertEqual(c.ask("REST 2"), "350 Requested file action pending further information.")
        self.upload(c, "STOR up.bin", b"XY")
        self.received(c, "RETR small.txt", b"abc")
        self.assertEqual(c.ask("REST 1"), "350 Requested file action pending further information.")
        self.received(c, "RETR up.bin", b"xXY" + b"x" * 4092 + b"tail")

    def unread_download(self, c):
        session = self.threads()
        data = self.passive(c)
        self.assertEqual(c.ask("RETR big.bin"), K150)
        # Handed over once the client's side is full, which it stays until read from here on.
        self.assertTrue(wait_until(lambda: len(self.threads() - session) == 1))
        self.assertEqual(Transfers.read_all(data), self.big)
        self.assertEqual(c.reply(), K226)

    def listing(self, c):
        self.received(c, "NLST small.txt", b"small.txt\r\n")

    def active_upload(self, c):
        listener = socket.create_server(("127.0.0.1", 0))
        self.addCleanup(listener.close)
        port = listener.getsockname()[1]
        self.assertEqual(c.ask("PORT 127,0,0,1,%d,%d" % (port // 256, port % 256)),
                         "200 Command okay.")
        c.send("STOR active.bin")
        data, _ = listener.accept()
        self.send_after_150(c, data, b"active")

    def late_data_connection(self, c):
        port = self.passive_port(c)
        # NOOP's answer shows that STOR is through and found no data connection.
        c.send("STOR late.bin")
        self.assertEqual(c.ask("NOOP"), "200 Command okay.")
        self.send_after_150(c, socket.create_connection(("127.0.0.1", port), timeout=20), b"late")

    def interrupted_upload(self, c):
        data = self.passive(c)
        self.assertEqual(c.ask("STOR paused.bin"), K150)
        data.sendall(b"first ")
        self.assertEqual(c.ask("NOOP"), "200 Command okay.")
        data.sendall(b"second")
        data.close()
        self.assertEqual(c.reply(), K226)
        with open(os.path.join(self.server.root, "paused.bin"), "rb") as f:
            self.assertEqual(f.read(), b"first second")

    def test_only_work_handed_over_starts_the_transfer_thread(self):
        cases = [("small passive uploads and downloads", self.small_transfers, 0),
                 ("a download whose client does not read at once", self.unread_download, 1),
                 ("a listing", self.listing, 1),
                 ("an active-mode upload", self.active_upload, 1),
                 ("an upload whose data connection comes later", self.late_data_connection, 1),
                 ("an upload that a command interrupts", self.interrupted_upload, 1)]
        for name, transfers, started in cases:
            with self.subTest(name):
                before = self.threads()
                c = self.control()
                session = self.threads()
                self.assertEqual(len(session - before), 1)  # its connection thread
                transfers(c)
                self.assertEqual(len(self.threads() - session), started)
                # A thread once started is kept; no further one comes.
                self.small_transfers(c)
                self.assertEqual(len(self.threads() - session), started)
                ended = self.threads() - before
                self.assertEqual(c.ask("QUIT"), "221 Service closing control connection.")
                self.assertTrue(wait_until(lambda: not self.threads() & ended))


if __name__ == "__main__":
    unittest.main()
