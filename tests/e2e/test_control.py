"""FTP control connections against the server thread: admission, greeting, login and logout,
limits, command parsing, status and help, and the log those sessions leave."""

import ftplib
import re
import unittest

from harness import Control, Server, wait_until

GREETING = "220 Server Local Server ready for new user."
NOT_LOGGED_IN = "530 Not logged in."

USERS = [
    {"Login": "alice", "Password": "secret"},
    {"Login": "Bob", "Password": "", "Disabled": "1"},
    {"Login": "Carol", "Password": "pw", "Disabled": "1"},
    {"Login": "fenced", "Password": "pw", "IPAccess_1": "0|127.*.*.*"},
    {"Login": "once", "Password": "pw", "MaxUsers": "1"},
    {"Login": "perip", "Password": "pw", "MaxUsersPerIP": "1"},
    {"Login": "Exact", "Password": "pw", "LoginCaseSensitive": "1"},
    {"Login": "open", "Password": ""},
    {"Login": "anonymous", "Password": ""},
]


class ControlConnection(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Server(users=USERS)
        assert cls.server.start() == "OK started"

    @classmethod
    def tearDownClass(cls):
        cls.server.remove()

    def connect(self, source="127.0.0.1"):
        c = Control(self.server.port, source)
        self.addCleanup(c.close)
        self.assertEqual(c.reply(), GREETING)
        return c

    def transcript(self, c, steps):
        for line, expected in steps:
            self.assertEqual(c.ask(line), expected, "after %r" % line)

    def test_login_sequences(self):
        cases = {
            "right password": [("USER alice", "331 User name okay, need password."),
                               ("PASS secret", "230 User logged in, proceed."),
                               ("PASS secret", "503 Bad sequence of commands.  Send USER command first.")],
            "wrong password": [("USER alice", "331 User name okay, need password."),
                               ("PASS wrong", NOT_LOGGED_IN),
                               ("PASS secret", "503 Bad sequence of commands.  Send USER command first.")],
            "unknown login": [("USER nobody", "331 User name okay, need password."),
                              ("PASS x", NOT_LOGGED_IN),
                              ("PASS x", NOT_LOGGED_IN)],
            "pass first": [("PASS x", "503 Bad sequence of commands.  Send USER command first.")],
            "empty password logs in at USER": [("USER open", "230 User logged in, proceed."),
                                               ("PASS x", "503 Bad sequence of commands.  Send USER command first.")],
            "anonymous refused": [("USER AnonyMous", "530 No Anonymous connections allowed on this server.")],
            "disabled, no password": [("USER BOB", "530 Account bob is disabled.")],
            "disabled after the right password": [("USER carol", "331 User name okay, need password."),
                                                  ("PASS pw", "530 Account Carol is disabled.")],
            "disabled, wrong password": [("USER carol", "331 User name okay, need password."),
                                         ("PASS no", NOT_LOGGED_IN)],
            "refused by the user's IP masks": [("USER fenced", "331 User name okay, need password."),
                                               ("PASS pw", "530 Access to this server is denied.")],
            "case-sensitive login typed otherwise": [("USER exact", "331 User name okay, need password."),
                                                     ("PASS pw", NOT_LOGGED_IN)],
            "case-sensitive login typed exactly": [("USER Exact", "331 User name okay, need password."),
                                                   ("PASS pw", "230 User logged in, proceed.")],
            "USER without argument": [("USER   ", "501 Syntax error in parameters or arguments.")],
            "earlier account survives a refused USER": [
                ("USER alice", "331 User name okay, need password."),
                ("USER anonymous", "530 No Anonymous connections allowed on this server."),
                ("PASS secret", "230 User logged in, proceed.")],
        }
        for name, steps in cases.items():
            with self.subTest(name):
                c = self.connect()
                self.transcript(c, steps)
                self.assertEqual(c.ask("QUIT"), "221 Service closing control connection.")
                self.assertTrue(c.closed_by_server())

    def test_command_parsing_and_gates(self):
        c = self.connect()
        self.transcript(c, [
            ("FOOBAR", "500 Syntax error, command unrecognized."),
            ("", "500 Syntax error, command unrecognized."),
            ("XYZ", "500 Syntax error, command unrecognized."),
            ("XPWD /", "500 Syntax error, command unrecognized."),
            ("SITE chmod", "500 Syntax error, command unrecognized."),
            ("noop", "200 Command okay."),
            ("NOOP with an argument", "200 Command okay."),
            ("ACCT x", "202 Command not implemented, superfluous at this site."),
            ("ALLO 10", "202 Command not implemented, superfluous at this site."),
            ("STOU", "502 Command not implemented."),
            ("PWD", NOT_LOGGED_IN),
            ("CWD /", NOT_LOGGED_IN),
            ("LIST", NOT_LOGGED_IN),
            ("RETR x", NOT_LOGGED_IN),
            ("CDUP x", "501 Syntax error in parameters or arguments."),
            ("SYST", "215 UNIX Type: L8"),
            ("SYST x", "501 Syntax error in parameters or arguments."),
        ])

    def test_status_and_help(self):
        c = self.connect()
        self.assertEqual(c.ask("STAT"), "211-ClientIP: Not logged in\r\n211-Type: A\r\n211-Mode: S\r\n"
                                        "211-Structure: F\r\n211-Last command: \r\n211 End of status.")
        self.assertEqual(c.ask("STAT"), "211-ClientIP: Not logged in\r\n211-Type: A\r\n"
                                        "211-Mode: S\r\n211-Structure: F\r\n"
                                        "211-Last command: STAT\r\n211 End of status.")
        # With a path it lists, and a listing needs a login.
        self.assertEqual(c.ask("STAT anything"), "530 Not logged in.")
        self.transcript(c, [("USER alice", "331 User name okay, need password."),
                            ("PASS secret", "230 User logged in, proceed.")])
        self.assertTrue(c.ask("STAT").startswith("211-ClientIP: 127.0.0.1\r\n"))
        self.assertEqual(c.ask("HELP"), "\r\n".join([
            "211-Below is the list of recognized commands (* means not imlpemented).",
            "211-ABOR  ACCT* ALLO* APPE  CDUP  CWD   DELE  EPRT* EPSV  FEAT",
            "211-HELP  LIST  MDTM  MKD   MODE  NLST  NOOP  OPTS  PASS  PASV",
            "211-PORT  PWD   QUIT  REIN  REST  RETR  RMD   RNFR  RNTO  SITE*",
            "211-SMNT* STAT  STOR  STOU* STRU  SYST  TYPE  USER",
            '211 For more information about specific command type "HELP command"']))
        self.transcript(c, [
            ("HELP abor", "214 ABOR -> abort transfer in progress."),
            ("HELP CDUP", '214 CDUP -> equals to "CWD ..".'),
            ("HELP SIZE", "214 Unrecognized command in HELP parameter. Type HELP for list of commands."),
            ("HELP cwd now", "214 Unrecognized command in HELP parameter. Type HELP for list of commands."),
            ("REIN", GREETING),
            ("PWD", NOT_LOGGED_IN),
        ])

    def test_two_commands_in_one_segment_are_answered_in_order(self):
        c = self.connect()
        c.send_raw(b"NOOP\r\nSYST\r\nHELP ABOR\r\n")
        self.assertEqual(c.reply(), "200 Command okay.")
        self.assertEqual(c.reply(), "215 UNIX Type: L8")
        self.assertEqual(c.reply(), "214 ABOR -> abort transfer in progress.")

    def test_telnet_interrupt_before_a_command_is_removed(self):
        c = self.connect()
        c.send_raw(b"\xff\xf4\xff\xf2NOOP\r\n")  # IAC IP, IAC DM, as clients send before ABOR
        self.assertEqual(c.reply(), "200 Command okay.")

    def test_over_long_line_without_end_is_refused_and_the_connection_goes_on(self):
        c = self.connect()
        c.send_raw(b"N" * 9000)
        self.assertEqual(c.reply(), "500 Syntax error, command unrecognized.")
        c.send_raw(b"OOP\r\n")  # the rest of the over-long line is discarded
        self.assertEqual(c.ask("NOOP"), "200 Command okay.")

    def test_per_user_limit(self):
        first = self.connect()
        self.transcript(first, [("USER once", "331 User name okay, need password."),
                                ("PASS pw", "230 User logged in, proceed.")])
        second = self.connect()
        self.transcript(second, [("USER once", "331 User name okay, need password."),
                                 ("PASS pw", "530 Maximum connections for user exceeded.")])
        self.assertEqual(first.ask("REIN"), GREETING)
        self.transcript(second, [("USER once", "331 User name okay, need password."),
                                 ("PASS pw", "230 User logged in, proceed.")])

    def test_per_address_limit(self):
        first = self.connect()
        self.transcript(first, [("USER perip", "331 User name okay, need password."),
                                ("PASS pw", "230 User logged in, proceed.")])
        same = self.connect()
        self.transcript(same, [("USER perip", "331 User name okay, need password."),
                               ("PASS pw", "530 Maximum connections for user exceeded.")])
        other = self.connect(source="127.0.0.2")
        self.transcript(other, [("USER perip", "331 User name okay, need password."),
                                ("PASS pw", "230 User logged in, proceed.")])

    def test_real_client_logs_in_and_out(self):
        ftp = ftplib.FTP()
        ftp.connect("127.0.0.1", self.server.port, timeout=10)
        self.assertEqual(ftp.getwelcome(), GREETING)
        self.assertTrue(ftp.login("alice", "secret").startswith("230"))
        self.assertEqual(ftp.sendcmd("SYST"), "215 UNIX Type: L8")
        self.assertEqual(ftp.quit(), "221 Service closing control connection.")


class AnonymousAllowed(unittest.TestCase):
    def test_anonymous_logs_in_like_any_user(self):
        server = Server(general={"AllowAnonymous": "1"}, users=[{"Login": "anonymous", "Password": ""}])
        self.addCleanup(server.remove)
        self.assertEqual(server.start(), "OK started")
        c = Control(server.port)
        self.addCleanup(c.close)
        self.assertEqual(c.reply(), GREETING)
        self.assertEqual(c.ask("USER Anonymous"), "230 User logged in, proceed.")


class Admission(unittest.TestCase):
    def test_connection_limit_offline_and_server_masks(self):
        server = Server(general={"MaxUsers": "2", "IPAccess_1": "1|127.0.0.1", "IPAccess_2": "0|127.0.0.3"})
        self.addCleanup(server.remove)
        self.assertEqual(server.start(), "OK started")
        first, second = Control(server.port), Control(server.port)
        for c in (first, second):
            self.addCleanup(c.close)
            self.assertEqual(c.reply(), GREETING)
        third = Control(server.port)
        self.addCleanup(third.close)
        self.assertEqual(third.reply(), "421 Connections limit exceeded.  Closing control connection.")
        self.assertTrue(third.closed_by_server())
        second.ask("QUIT")
        self.assertTrue(second.closed_by_server())
        # A connection stops counting once its thread has ended, a moment after its client saw
        # the close: only the first one is left.
        self.assertTrue(wait_until(lambda: server.command("THREADS") == "OK 1"))

        for source in ("127.0.0.2", "127.0.0.3"):  # no mask admits .2; the last match refuses .3
            refused = Control(server.port, source=source)
            self.addCleanup(refused.close)
            self.assertEqual(refused.reply(), "421 Access to this server is denied.  Closing control connection.")

        self.assertEqual(server.command("OFFLINE"), "OK")
        offline = Control(server.port)
        self.addCleanup(offline.close)
        self.assertEqual(offline.reply(), "421 Service is going down.  Closing control connection.")
        self.assertEqual(first.ask("NOOP"), "200 Command okay.")  # connections already in go on


class LogFile(unittest.TestCase):
    def test_log_has_the_session_lines_and_no_password_and_no_forged_line(self):
        server = Server(users=[{"Login": "alice", "Password": "TopSecret42"}])
        self.addCleanup(server.remove)
        self.assertEqual(server.start(), "OK started")
        c = Control(server.port)
        self.assertEqual(c.reply(), GREETING)
        self.assertEqual(c.ask("USER alice"), "331 User name okay, need password.")
        # Leading blanks make an empty command word, but the password must not be logged either.
        self.assertEqual(c.ask("  pass TopSecret42"), "500 Syntax error, command unrecognized.")
        self.assertEqual(c.ask("PASS TopSecret42"), "230 User logged in, proceed.")
        c.ask("NOOP\n01/01/2001 00:00:00 [1000000000] -::- forged")
        c.ask("QUIT")
        self.assertTrue(c.closed_by_server())
        c.close()
        self.assertTrue(wait_until(lambda: "Client disconnected." in server.log_text()))
        self.assertEqual(server.command("STOP"), "OK stopped")

        text = server.log_text()
        self.assertNotIn("TopSecret42", text)
        lines = server.log_lines()
        stamp = r"\d\d/\d\d/\d{4} \d\d:\d\d:\d\d "
        for line in lines:
            self.assertRegex(line, "^" + stamp + r"\[\d{10}\] -::- ", "every line is whole")
        bodies = [re.sub("^" + stamp, "", line) for line in lines]
        for expected in ["[1000000000] -::- Server has been started.",
                         "[1000000001] -::- New client IP: 127.0.0.1",
                         "[8000000001] -::- " + GREETING,
                         "[4000000001] -::- USER alice",
                         "[4000000001] -::- PASS ",
                         "[8000000001] -::- 230 User logged in, proceed.",
                         "[8000000001] -::- 221 Service closing control connection.",
                         "[1000000001] -::- Client disconnected.",
                         "[1000000000] -::- Server has been stopped."]:
            self.assertIn(expected, bodies)
        self.assertFalse(any("forged" in b and "\\n" not in b for b in bodies))


if __name__ == "__main__":
    unittest.main()
