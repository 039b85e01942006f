"""The administration protocol against the real daemon: framing and replies, every SERVER
sub-command with its INFO lines, the connection report and live events, one console at a
time, and the admission by the console's user."""

import os
import shutil
import socket
import subprocess
import time
import unittest

from harness import Control, wait_until
from daemon_harness import (check_transcripts, ADMIN_PORT, GOING_DOWN, GREETING, OFFLINE, VERSION, Console, Daemon,
                            ftp_state)

USERS = [{"Login": "alice", "Password": "secret"}, {"Login": "open", "Password": ""}]
V = "POSITIVE " + VERSION
BAD = "BADCMD"
# STOPNOW after a stop that the server thread made by itself: it may still be finishing.
ENDED = (["POSITIVE"], ["POSITIVE Server is already stopped."])


class Administration(unittest.TestCase):
    def setUp(self):
        self.daemon = Daemon(users=USERS)
        self.addCleanup(self.daemon.remove)
        self.daemon.start()
        self.daemon.wait_online()
        self.assertTrue(wait_until(lambda: ftp_state(self.daemon.port) == GREETING))

    def console(self, **kw):
        c = Console(**kw)
        self.addCleanup(c.close)
        return c

    def ftp(self, first=GREETING):
        c = Control(self.daemon.port)
        self.addCleanup(c.close)
        self.assertEqual(c.reply(), first)
        return c

    def fresh_server(self, console):
        """A server run of its own, so that connection ids start from 1."""
        console.exchange("SERVER STOPNOW")
        self.assertEqual(console.exchange("SERVER START"), ["POSITIVE"])

    def test_framing_and_replies(self):
        cases = [
            ("one request", [b"SERVER VERSION\r\n"], [V]),
            ("two requests in one segment", [b"SERVER VERSION\r\nSERVER VERSION\r\n"], [V, V]),
            ("split inside the word", [b"SERV", b"ER VERSION\r\n"], [V]),
            ("split between CR and LF", [b"SERVER VERSION\r", b"\nSERVER VERSION\r\n"], [V, V]),
            ("a lone LF ends nothing", [b"SERVER VERSION\n", b"SERVER VERSION\r\n"], [BAD]),
            ("a lone CR ends nothing", [b"SERVER VERSION\rSERVER VERSION\r\n"], [BAD]),
            ("empty line", [b"\r\n"], [BAD]),
            ("the word alone", [b"SERVER\r\n"], [BAD]),
            ("the word and blanks", [b"SERVER   \r\n"], [BAD]),
            ("a leading blank", [b" SERVER VERSION\r\n"], [BAD]),
            ("the word in lower case", [b"server VERSION\r\n"], [BAD]),
            ("a tab for the blank", [b"SERVER\tVERSION\r\n"], [BAD]),
            ("two blanks act as one", [b"SERVER  VERSION\r\n"], [V]),
            ("a blank after the sub-command", [b"SERVER VERSION \r\n"], [BAD]),
            ("the sub-command in lower case", [b"SERVER version\r\n"], [BAD]),
            ("a further word", [b"SERVER VERSION now\r\n"], [BAD]),
            ("an unknown sub-command", [b"SERVER RESTART\r\n"], [BAD]),
            ("an unknown command word", [b"FOO BAR\r\n"], [BAD]),
            ("a bad line leaves the next alone", [b"\r\nSERVER VERSION\r\n"], [BAD, V]),
        ]
        check_transcripts(self, cases)

    def test_pending_text_without_line_end_is_capped_at_64_kib(self):
        c = self.console()
        c.send_raw(b"x" * 65536 + b"\r\n")
        self.assertEqual(c.line(), BAD)
        self.assertEqual(c.exchange("SERVER VERSION"), [V])
        c.send_raw(b"SERVER VERSION\r\n" + b"x" * 65537)
        self.assertEqual(c.line(), V)
        self.assertEqual(c.line(), BAD)
        self.assertTrue(c.closed_by_daemon())
        self.assertEqual(self.console().exchange("SERVER VERSION"), [V])

    def test_server_sub_commands(self):
        c = self.console()
        steps = [
            # (request, every line it brings, what a new FTP client sees afterwards)
            ("SERVER VERSION", [V], None),
            ("SERVER STARTINFORM", ["POSITIVE", "INFO SERVER Online"], GREETING),
            ("SERVER START", ["POSITIVE Server is already running."], GREETING),
            ("SERVER GOOFFLINE", ["POSITIVE", "INFO SERVER Offline"], OFFLINE),
            ("SERVER STARTINFORM", ["POSITIVE", "INFO SERVER Offline"], OFFLINE),
            ("SERVER GOONLINE", ["POSITIVE", "INFO SERVER Online"], GREETING),
            ("SERVER STOPNOW", ["INFO SERVER Stopped", "POSITIVE"], "closed"),
            ("SERVER STOPNOW", ["POSITIVE Server is already stopped."], "closed"),
            ("SERVER STARTINFORM", ["POSITIVE", "INFO SERVER Stopped"], "closed"),
            # Switches set while stopped hold for the next run.
            ("SERVER GOOFFLINE", ["POSITIVE", "INFO SERVER Offline"], "closed"),
            ("SERVER START", ["POSITIVE", "INFO SERVER Started"], OFFLINE),
            ("SERVER GOONLINE", ["POSITIVE", "INFO SERVER Online"], GREETING),
            ("SERVER STOPINFORM", ["POSITIVE"], GREETING),
            ("SERVER GOOFFLINE", ["POSITIVE"], OFFLINE),
            ("SERVER GOONLINE", ["POSITIVE"], GREETING),
            # No transfer runs, so the server stops at once (uninformed: no line races).
            ("SERVER STOPAFTERTRANSFERS", ["POSITIVE"], "closed"),
            # The thread may still be saving: STOPNOW waits for its end either way.
            ("SERVER STOPNOW", ENDED, None),
            ("SERVER START", ["POSITIVE"], GREETING),
            ("SERVER STOPNOW", ["POSITIVE"], "closed"),
            ("SERVER START", ["POSITIVE"], GREETING),
            ("SERVER STARTCONNSINFORM", ["POSITIVE"], None),  # no connection, no report
            ("SERVER STOPCONNSINFORM", ["POSITIVE"], GREETING),
            ("SERVER SAVEDATA", ["POSITIVE"], GREETING),
        ]
        for request, lines, ftp in steps:
            got = c.exchange(request)
            if lines is ENDED:
                self.assertIn(got, ENDED, request)
            else:
                self.assertEqual(got, lines, request)
            if ftp is not None:
                self.assertTrue(wait_until(lambda: ftp_state(self.daemon.port) == ftp),
                                "%s: FTP shows %r" % (request, ftp_state(self.daemon.port)))
        self.assertTrue(self.daemon.saved())

    def test_start_loads_the_stored_settings_and_savedata_stores_the_model(self):
        c = self.console()

        def edit(old, new):
            with open(self.daemon.data_file, "rb") as f:
                text = f.read()
            self.assertIn(old, text)
            with open(self.daemon.data_file, "wb") as f:
                f.write(text.replace(old, new))

        self.assertEqual(c.exchange("SERVER STOPNOW"), ["POSITIVE"])
        edit(b"ServerName=Local Server", b"ServerName=Edited")
        self.assertEqual(c.exchange("SERVER START"), ["POSITIVE"])
        self.ftp("220 Server Edited ready for new user.")
        self.assertEqual(c.exchange("SERVER STOPNOW"), ["POSITIVE"])
        # A change of the stored settings while stopped is overwritten by SAVEDATA ...
        edit(b"ServerName=Edited", b"ServerName=Lost")
        self.assertEqual(c.exchange("SERVER SAVEDATA"), ["POSITIVE"])
        self.assertEqual(c.exchange("SERVER START"), ["POSITIVE"])
        self.ftp("220 Server Edited ready for new user.")
        self.assertEqual(c.exchange("SERVER STOPNOW"), ["POSITIVE"])
        # ... and a save that cannot write is refused.
        os.remove(self.daemon.data_file)
        os.makedirs(os.path.join(self.daemon.data_file, "blocker"))
        self.addCleanup(shutil.rmtree, self.daemon.data_file, True)
        self.assertEqual(c.exchange("SERVER SAVEDATA"),
                         ["NEGATIVE Some problems occured while saving data."])

    def test_stop_after_logoff_and_after_transfers(self):
        c = self.console()
        self.assertEqual(c.exchange("SERVER STARTINFORM"), ["POSITIVE", "INFO SERVER Online"])
        user = self.ftp()
        self.assertEqual(user.ask("USER open"), "230 User logged in, proceed.")
        self.assertEqual(c.exchange("SERVER STOPAFTERLOGOFF"), ["POSITIVE", "INFO SERVER Offline"])
        self.ftp(OFFLINE)
        self.assertEqual(user.ask("NOOP"), "200 Command okay.")
        # GOONLINE cancels the pending stop.
        self.assertEqual(c.exchange("SERVER GOONLINE"), ["POSITIVE", "INFO SERVER Online"])
        self.assertEqual(user.ask("QUIT"), "221 Service closing control connection.")
        self.ftp()

        last = self.ftp()
        self.assertEqual(last.ask("USER open"), "230 User logged in, proceed.")
        self.assertEqual(c.exchange("SERVER STOPAFTERLOGOFF"), ["POSITIVE", "INFO SERVER Offline"])
        self.assertEqual(last.ask("QUIT"), "221 Service closing control connection.")
        self.assertEqual(c.line(), "INFO SERVER Stopped")
        self.assertEqual(ftp_state(self.daemon.port), "closed")

        self.assertEqual(c.exchange("SERVER STOPINFORM"), ["POSITIVE"])
        self.assertIn(c.exchange("SERVER STOPNOW"), ENDED)
        self.assertEqual(c.exchange("SERVER START"), ["POSITIVE"])
        busy = self.ftp()
        self.assertEqual(busy.ask("USER open"), "230 User logged in, proceed.")
        # No transfer runs: the server stops at once, logged in or not.
        self.assertEqual(c.exchange("SERVER STOPAFTERTRANSFERS"), ["POSITIVE"])
        self.assertEqual(busy.reply(), GOING_DOWN)
        self.assertTrue(busy.closed_by_server())
        self.assertTrue(wait_until(lambda: ftp_state(self.daemon.port) == "closed"))

    def test_connection_report_and_live_events(self):
        c = self.console()
        self.fresh_server(c)
        user = self.ftp()

        def report(login, last, param):
            return ["INFO CONNS 1 New", "INFO CONNS 1 Login " + login,
                    "INFO CONNS 1 IPAddress 127.0.0.1", "INFO CONNS 1 LastCmd " + last,
                    "INFO CONNS 1 LastParam " + param, "INFO CONNS 1 Transfer 0",
                    "INFO CONNS 1 WorkingDir /"]

        def events():
            return c.exchange("SERVER VERSION")[:-1]

        def besides(expected, lines):
            """What `lines` hold besides `expected` in its order; None when one is missing."""
            rest, wanted = [], list(expected)
            for line in lines:
                if wanted and line == wanted[0]:
                    wanted.pop(0)
                else:
                    rest.append(line)
            return None if wanted else rest

        # The connection announces itself live just after its greeting, so the subscription may
        # catch that announcement too: anywhere after POSITIVE, up to the first command's event,
        # which the same thread sends after it.
        subscribed = c.exchange("SERVER STARTCONNSINFORM")
        self.assertEqual(subscribed[0], "POSITIVE")
        self.assertIsNotNone(besides(report("", "", ""), subscribed[1:]), subscribed)
        self.assertEqual(user.ask("USER alice"), "331 User name okay, need password.")
        first = events()
        self.assertEqual(first[-1:], ["INFO CONNS 1 LastCmd USER alice"])
        announced = besides(report("", "", ""), subscribed[1:] + first[:-1])
        # Sorted: the live lines equal report lines, so which copy is the report's is open.
        live = ["INFO CONNS 1 IPAddress 127.0.0.1", "INFO CONNS 1 New"]
        self.assertIn(sorted(announced), ([], live), subscribed + first)
        steps = [
            ("PASS secret", "230 User logged in, proceed.",
             ["INFO CONNS 1 LastCmd PASS ", "INFO CONNS 1 Login alice", "INFO CONNS 1 WorkingDir /",
              "INFO CONNS 1 Transfer 0"]),
            # A line break inside a client's text cannot forge a line.
            ("NOOP a\nINFO CONNS 9 Del", "200 Command okay.",
             ["INFO CONNS 1 LastCmd NOOP a?INFO CONNS 9 Del"]),
        ]
        for command, reply, lines in steps:
            self.assertEqual(user.ask(command), reply)
            self.assertEqual(events(), lines, command)
        self.assertEqual(c.exchange("SERVER STARTCONNSINFORM"),
                         ["POSITIVE"] + report("alice", "NOOP", "a?INFO CONNS 9 Del"))
        self.assertEqual(c.exchange("SERVER STOPCONNSINFORM"), ["POSITIVE"])
        self.assertEqual(user.ask("NOOP"), "200 Command okay.")
        self.assertEqual(events(), [])

        self.assertEqual(c.exchange("SERVER STARTCONNSINFORM")[0], "POSITIVE")
        self.assertEqual(user.ask("QUIT"), "221 Service closing control connection.")
        self.assertEqual([c.line() for _ in range(4)],
                         ["INFO CONNS 1 LastCmd QUIT ", "INFO CONNS 1 Login ",
                          "INFO CONNS 1 WorkingDir ", "INFO CONNS 1 Del"])

    def test_stopnow_ends_sessions_before_its_reply(self):
        c = self.console()
        self.fresh_server(c)
        user = self.ftp()
        self.assertEqual(user.ask("USER alice"), "331 User name okay, need password.")
        self.assertEqual(c.exchange("SERVER STARTINFORM"), ["POSITIVE", "INFO SERVER Online"])
        self.assertEqual(c.exchange("SERVER STARTCONNSINFORM")[0], "POSITIVE")
        self.assertEqual(c.exchange("SERVER STOPNOW"),
                         ["INFO CONNS 1 Del", "INFO SERVER Stopped", "POSITIVE"])
        self.assertEqual(user.reply(), GOING_DOWN)
        self.assertTrue(user.closed_by_server())

    def test_subscriptions_end_with_the_console(self):
        first = Console()
        self.assertEqual(first.exchange("SERVER STARTINFORM"), ["POSITIVE", "INFO SERVER Online"])
        self.assertEqual(first.exchange("SERVER STARTCONNSINFORM")[0], "POSITIVE")
        first.close()
        c = self.console()
        user = self.ftp()
        self.assertEqual(user.ask("NOOP"), "200 Command okay.")
        self.assertEqual(c.exchange("SERVER GOOFFLINE"), ["POSITIVE"])
        self.assertEqual(c.exchange("SERVER GOONLINE"), ["POSITIVE"])

    def test_a_second_console_waits_until_the_first_has_gone(self):
        first = self.console()
        self.assertEqual(first.exchange("SERVER VERSION"), [V])
        second = self.console()
        second.send("SERVER VERSION")
        # The first is still served after the second has sent its request ...
        self.assertEqual(first.exchange("SERVER VERSION"), [V])
        second.sock.settimeout(1)
        with self.assertRaises(socket.timeout):
            second.line()
        # ... and the second is answered once the first disconnects.
        first.close()
        second.sock.settimeout(10)
        self.assertEqual(second.line(), V)

    @unittest.skipUnless(os.geteuid() == 0 and shutil.which("setpriv"), "needs root and setpriv")
    def test_a_console_of_another_user_is_refused(self):
        script = ('exec 3<>/dev/tcp/127.0.0.1/%d && printf "SERVER VERSION\\r\\n" >&3 && cat <&3'
                  % ADMIN_PORT)
        done = subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                               "bash", "-c", script], capture_output=True, timeout=30)
        self.assertEqual(done.stdout, b"")  # closed at once, nothing answered
        refusal = ("Administration connection refused: the console runs as uid 65534, "
                   "neither root nor the daemon's user.")
        self.assertEqual(self.daemon.line(), refusal)
        self.assertTrue(wait_until(lambda: refusal in self.daemon.log_text()))
        self.assertEqual(self.console().exchange("SERVER VERSION"), [V])


if __name__ == "__main__":
    unittest.main()
