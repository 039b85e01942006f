"""What real clients send beyond the basic commands and must get: lftp's mirror of a name that
begins with a blank, jsftp's listing through STAT (and the same read with ftplib), ftplib's NLST-then-RETR loop,
curl's -R and -z (MDTM), basic-ftp's lastMod, FEAT, OPTS UTF8, curl over EPSV, and the reason
given for a name with a character the server refuses."""

import calendar
import ftplib
import io
import json
import os
import shutil
import socket
import unittest

from harness import K226, OLD, ROOT_MARK as ROOT, Control, FullUserClients, Server

NODE_CLIENTS = os.environ.get("VORTAN_NODE_CLIENTS", "")
LEAD = " lead space.txt"
REFUSED_NAME = "Name contains a character that is not allowed."
# 2026-07-04 05:06:07 UTC: every field of MDTM's answer differs from its neighbours.
STAMP = calendar.timegm((2026, 7, 4, 5, 6, 7, 0, 0, 0))


def node_client(package):
    """True when Node and the npm package `package` are installed for these tests."""
    return bool(NODE_CLIENTS and os.path.isdir(os.path.join(NODE_CLIENTS, package))
                and shutil.which("node"))


class ClientProtocol(FullUserClients, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = cls.full_user_server()
        root = cls.server.root
        os.makedirs(os.path.join(root, "files"))
        for name, content in (("a.txt", b"alpha\n"), ("b.bin", bytes(range(256)) * 40)):
            with open(os.path.join(root, "files", name), "wb") as f:
                f.write(content)
        with open(os.path.join(root, "stamped.txt"), "wb") as f:
            f.write(b"stamped\n")
        os.utime(os.path.join(root, "stamped.txt"), (STAMP, STAMP))
        for name in ("files", "files/a.txt"):
            os.utime(os.path.join(root, name), (OLD, OLD))
        assert cls.server.start() == "OK started"

    def ftplib_client(self):
        ftp = ftplib.FTP()
        ftp.connect("127.0.0.1", self.server.port, timeout=20)
        self.addCleanup(ftp.close)
        ftp.login("full", "pw")
        return ftp

    # ---- a name that begins with a blank ----

    def test_lftp_mirror_keeps_a_leading_blank_both_ways_and_converges(self):
        local = self.local_dir()
        source = os.path.join(local, "src")
        os.mkdir(source)
        for name, content in ((LEAD, b"lead\n"), ("plain.txt", b"plain\n")):
            with open(os.path.join(source, name), "wb") as f:
                f.write(content)
        remote = os.path.join(self.server.root, "mirrored")
        self.addCleanup(shutil.rmtree, remote, True)
        back = os.path.join(local, "back")
        for command, copy in (("mirror -R --no-perms --verbose=1 %s mirrored" % source, remote),
                              ("mirror --verbose=1 mirrored %s" % back, back)):
            code, out, err = self.lftp(command)
            self.assertEqual(code, 0, err)
            self.assertEqual(sorted(os.listdir(copy)), [LEAD, "plain.txt"], command)
            with open(os.path.join(copy, LEAD), "rb") as f:
                self.assertEqual(f.read(), b"lead\n", command)
            # A second run finds both files in place: nothing is sent again.
            code, out, err = self.lftp(command)
            self.assertEqual(code, 0, err)
            self.assertNotIn("Transferring", out, command)

    def test_every_file_command_reaches_the_name_with_its_leading_blank(self):
        ftp = self.ftplib_client()
        ftp.cwd("/")
        ftp.mkd(" lead dir")
        self.addCleanup(shutil.rmtree, os.path.join(self.server.root, " lead dir"), True)
        ftp.cwd(" lead dir")
        ftp.storbinary("STOR " + LEAD, io.BytesIO(b"12345"))
        self.assertEqual(os.listdir(os.path.join(self.server.root, " lead dir")), [LEAD])
        self.assertEqual(ftp.size(LEAD), 5)
        chunks = []
        ftp.retrbinary("RETR " + LEAD, chunks.append)
        self.assertEqual(b"".join(chunks), b"12345")
        ftp.rename(LEAD, " renamed.txt")
        self.assertEqual(ftp.nlst(), [" renamed.txt"])
        ftp.delete(" renamed.txt")
        ftp.cwd("/")
        ftp.rmd(" lead dir")
        self.assertFalse(os.path.exists(os.path.join(self.server.root, " lead dir")))

    # ---- STAT with a path: a listing over the control connection ----

    def stat_listing(self, ftp, path):
        """As jsftp's ls(): STAT <path>, the lines between the first and the last."""
        lines = ftp.sendcmd("STAT " + path).split("\n")
        self.assertEqual(lines[0], "213-Status of %s:" % path)
        self.assertEqual(lines[-1], "213 End of status.")
        return lines[1:-1]

    def test_stat_with_a_path_answers_the_listing_that_list_sends(self):
        ftp = self.ftplib_client()
        listed = []
        ftp.retrlines("LIST files", listed.append)
        self.assertEqual(self.stat_listing(ftp, "files"), listed)
        names = [line.split()[-1] for line in listed]
        self.assertEqual(names, [".", "..", "a.txt", "b.bin"])
        self.assertEqual(self.stat_listing(ftp, "files/a.txt"),
                         ["-rw-rw-rw-   1 group    user     6 Mar 17  2003 a.txt"])
        # Without a path it is the connection's status, as before.
        self.assertTrue(ftp.sendcmd("STAT").startswith("211-ClientIP: 127.0.0.1\n"))
        with self.assertRaises(ftplib.error_perm) as refused:
            ftp.sendcmd("STAT missing")
        self.assertEqual(str(refused.exception), "550 Requested action not taken. Path not found.")

    @unittest.skipUnless(node_client("jsftp"), "Node or jsftp is not installed")
    def test_jsftp_lists_through_stat(self):
        script = """
const JSFtp = require("jsftp");
const ftp = new JSFtp({host: "127.0.0.1", port: %d, user: "full", pass: "pw"});
ftp.ls("files", (err, entries) => {
  if (err) { console.error(String(err)); process.exit(1); }
  console.log(JSON.stringify(entries.map((e) => [e.name, e.type, Number(e.size)])));
  ftp.raw("quit", () => process.exit(0));
});
""" % self.server.port
        self.assertEqual(self.run_node(script), [["a.txt", 0, 6], ["b.bin", 0, 10240]])
        commands = [line.split(" -::- ", 1)[1] for line in self.server.log_lines()
                    if " -::- " in line]
        self.assertIn("STAT files", commands)

    def run_node(self, script):
        """What the Node script printed as JSON, the clients installed for it at hand."""
        code, out, err = self.run_client(["node", "-e", script],
                                         env=dict(os.environ, NODE_PATH=NODE_CLIENTS))
        self.assertEqual(code, 0, err)
        return json.loads(out)

    # ---- NLST, then RETR of every name ----

    def test_ftplib_nlst_loop_fetches_every_name(self):
        ftp = self.ftplib_client()
        ftp.cwd("files")
        names = ftp.nlst()
        self.assertEqual(names, ["a.txt", "b.bin"])
        for name in names:
            chunks = []
            ftp.retrbinary("RETR " + name, chunks.append)
            with open(os.path.join(self.server.root, "files", name), "rb") as f:
                self.assertEqual(b"".join(chunks), f.read(), name)

    # ---- file times: MDTM ----

    def test_ftplib_mdtm_answers_the_file_time_in_utc(self):
        ftp = self.ftplib_client()
        self.assertEqual(ftp.sendcmd("MDTM stamped.txt"), "213 20260704050607")
        for path in ("files", "missing.txt"):
            with self.assertRaises(ftplib.error_perm) as refused:
                ftp.sendcmd("MDTM " + path)
            self.assertEqual(str(refused.exception),
                             "550 Requested action not taken. File does not exist.")

    def test_curl_r_keeps_the_time_and_curl_z_fetches_only_a_newer_file(self):
        out = self.local_dir()
        kept = os.path.join(out, "kept.txt")
        code, _, err = self.run_client(["curl", "-sS", "-R", "-o", kept, self.url("stamped.txt")])
        self.assertEqual(code, 0, err)
        self.assertEqual(os.stat(kept).st_mtime, STAMP)
        # Local copy as new as the server's: nothing is fetched.
        again = os.path.join(out, "again.txt")
        code, _, err = self.run_client(["curl", "-sS", "-z", kept, "-o", again,
                                        self.url("stamped.txt")])
        self.assertEqual(code, 0, err)
        self.assertFalse(os.path.exists(again))
        # A local copy older than the server's is fetched.
        os.utime(kept, (STAMP - 86400, STAMP - 86400))
        code, _, err = self.run_client(["curl", "-sS", "-z", kept, "-o", again,
                                        self.url("stamped.txt")])
        self.assertEqual(code, 0, err)
        with open(again, "rb") as f:
            self.assertEqual(f.read(), b"stamped\n")

    @unittest.skipUnless(node_client("basic-ftp"), "Node or basic-ftp is not installed")
    def test_basic_ftp_last_mod_and_feature_negotiation(self):
        script = """
const ftp = require("basic-ftp");
(async () => {
  const client = new ftp.Client(20000);
  await client.access({host: "127.0.0.1", port: %d, user: "full", password: "pw"});
  const features = [...(await client.features()).keys()].sort();
  const lastMod = await client.lastMod("stamped.txt");
  const list = (await client.list("files")).map((f) => f.name);
  console.log(JSON.stringify({features, lastMod: lastMod.toISOString(), list}));
  client.close();
})().catch((e) => { console.error(String(e)); process.exit(1); });
""" % self.server.port
        result = self.run_node(script)
        self.assertEqual(result["lastMod"], "2026-07-04T05:06:07.000Z")
        self.assertEqual(result["features"], ["EPSV", "MDTM", "REST", "SIZE", "UTF8"])
        self.assertEqual(result["list"], ["a.txt", "b.bin"])
        # basic-ftp asks for UTF-8 before it logs in, and takes passive mode by EPSV.
        commands = [line.split(" -::- ", 1)[1] for line in self.server.log_lines()
                    if " -::- " in line]
        self.assertIn("OPTS UTF8 ON", commands)
        self.assertIn("EPSV ", commands)

    # ---- FEAT and OPTS ----

    def test_feat_and_opts_before_login(self):
        c = Control(self.server.port)
        self.addCleanup(c.close)
        c.reply()
        self.assertEqual(c.ask("FEAT"), "211-Features:\r\n MDTM\r\n SIZE\r\n REST STREAM\r\n"
                                        " EPSV\r\n UTF8\r\n211 End")
        self.assertEqual(c.ask("OPTS UTF8 ON"), "200 Always in UTF8 mode.")
        self.assertEqual(c.ask("OPTS MODE Z"), "501 Syntax error in parameters or arguments.")

    # ---- EPSV ----

    def test_curl_downloads_and_uploads_over_epsv(self):
        out = self.local_dir()
        target = os.path.join(out, "b.bin")
        code, _, err = self.run_client(["curl", "-sS", "-v", "-o", target, self.url("files/b.bin")])
        self.assertEqual(code, 0, err)
        self.assertIn("> EPSV", err)
        self.assertIn("< 229 Entering Extended Passive Mode (|||", err)
        self.assertNotIn("> PASV", err)
        with open(target, "rb") as f, open(os.path.join(self.server.root, "files/b.bin"),
                                           "rb") as original:
            self.assertEqual(f.read(), original.read())
        source = os.path.join(out, "up.txt")
        with open(source, "wb") as f:
            f.write(b"uploaded over EPSV\n")
        self.addCleanup(_remove, os.path.join(self.server.root, "up.txt"))
        code, _, err = self.run_client(["curl", "-sS", "-v", "-T", source, self.url("up.txt")])
        self.assertEqual(code, 0, err)
        self.assertNotIn("> PASV", err)
        with open(os.path.join(self.server.root, "up.txt"), "rb") as f:
            self.assertEqual(f.read(), b"uploaded over EPSV\n")

    def epsv_port(self, reply):
        self.assertTrue(reply.startswith("229 Entering Extended Passive Mode (|||"), reply)
        return int(reply.split("|||", 1)[1].split("|", 1)[0])

    def test_epsv_all_leaves_only_epsv_and_the_peer_check_holds(self):
        c = self.control()
        self.assertEqual(c.ask("EPSV 2"), "522 Network protocol not supported, use (1)")
        # A data connection from another address than the client's is not taken.
        port = self.epsv_port(c.ask("EPSV 1"))
        stranger = socket.socket()
        self.addCleanup(stranger.close)
        stranger.bind(("127.0.0.2", 0))
        stranger.settimeout(5)
        stranger.connect(("127.0.0.1", port))
        c.send("LIST files")
        data = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.addCleanup(data.close)
        self.assertTrue(c.reply().startswith("150 "))
        listing = b""
        while chunk := data.recv(65536):
            listing += chunk
        self.assertIn(b" a.txt\r\n", listing)
        self.assertEqual(c.reply(), K226)
        self.assertEqual(stranger.recv(1), b"")  # closed unserved
        self.assertEqual(c.ask("EPSV ALL"), "200 EPSV ALL accepted.")
        refused = "503 Bad sequence of commands. Only EPSV is accepted after EPSV ALL."
        self.assertEqual(c.ask("PASV"), refused)
        self.assertEqual(c.ask("PORT 127,0,0,1,39,16"), refused)
        self.assertEqual(c.ask("EPRT |1|127.0.0.1|10000|"), "502 Command not implemented.")
        self.epsv_port(c.ask("EPSV"))

    def test_epsv_follows_allow_pasv(self):
        server = Server(general={"AllowPasv": "0"},
                        users=[{"Login": "u", "Password": "", "DirAccess_1": "255|" + ROOT}])
        self.addCleanup(server.remove)
        self.assertEqual(server.start(), "OK started")
        c = Control(server.port)
        self.addCleanup(c.close)
        c.reply()
        self.assertEqual(c.ask("USER u"), "230 User logged in, proceed.")
        self.assertEqual(c.ask("EPSV"), "550 Requested action not taken.  No permission to use "
                                        "passive mode. Send PORT command instead.")

    # ---- names the server refuses ----

    def test_a_refused_name_is_answered_with_the_reason(self):
        ftp = self.ftplib_client()
        for attempt in (lambda: ftp.mkd("a*b"),
                        lambda: ftp.storbinary("STOR a?b", io.BytesIO(b"x")),
                        lambda: ftp.storbinary("APPE a|b", io.BytesIO(b"x"))):
            with self.assertRaises(ftplib.error_perm) as refused:
                attempt()
            self.assertEqual(str(refused.exception),
                             "550 Requested action not taken. " + REFUSED_NAME)
        ftp.storbinary("STOR plain.txt", io.BytesIO(b"p"))
        self.addCleanup(_remove, os.path.join(self.server.root, "plain.txt"))
        ftp.sendcmd("RNFR plain.txt")
        with self.assertRaises(ftplib.error_perm) as refused:
            ftp.sendcmd('RNTO say"hi"')
        self.assertEqual(str(refused.exception), "553 Requested action not taken. " + REFUSED_NAME)
        self.assertEqual(sorted(n for n in os.listdir(self.server.root) if "a" in n and
                                any(c in n for c in '*?|"')), [])


def _remove(path):
    try:
        os.remove(path)
    except FileNotFoundError:
        pass


if __name__ == "__main__":
    unittest.main()
