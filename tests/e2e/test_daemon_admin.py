"""The administration commands CONN, GROUP, USER and SOPT against the real daemon: every
request form with its exact reply, the changes as live FTP connections see them, and the
settings that SERVER SAVEDATA stores and the next SERVER START loads again."""

import ftplib
import os
import socket
import unittest

from harness import Control, drive_path, wait_until
from daemon_harness import GREETING, Console, Daemon, ftp_state

BAD = "BADCMD"
OK = "POSITIVE"
NO_GROUP = "NEGATIVE Incorrect group index."
NO_USER = "NEGATIVE Incorrect user index."
NO_INDEX = "NEGATIVE Incorrect index."
NO_OPTION = "NEGATIVE That option does not exist."
INCORRECT = "NEGATIVE Incorrect value."
KILLED = "421 You have been disconnected by Server's Administrator. Closing control connection."
DENIED = "421 Access to this server is denied.  Closing control connection."


def windows(path):
    return path.replace("/", "\\")


class AdminCase(unittest.TestCase):
    GENERAL = None
    GROUPS = ()
    USERS = ()

    def setUp(self):
        self.daemon = Daemon(general=self.GENERAL, groups=self.GROUPS, users=self.USERS)
        self.addCleanup(self.daemon.remove)
        self.root = self.daemon.root
        for sub in ("pub/sub", "aaa", "zzz"):
            os.makedirs(os.path.join(self.root, sub))
        with open(os.path.join(self.root, "hello.txt"), "w") as f:
            f.write("hello\n")
        # The drive form of the root, and the form in which a tree keeps it.
        self.d = drive_path(self.root)
        self.key = self.d.lower()
        self.daemon.start()
        self.daemon.wait_online()
        self.assertTrue(wait_until(lambda: ftp_state(self.daemon.port) == GREETING))
        self.c = Console()
        self.addCleanup(self.c.close)

    def run_table(self, table):
        for request, reply in table:
            with self.subTest(request=request):
                self.assertEqual(self.c.exchange(request), [reply])

    def ask(self, request):
        lines = self.c.exchange(request)
        self.assertEqual(len(lines), 1, request)
        return lines[0]

    def ftp(self, first=GREETING):
        control = Control(self.daemon.port)
        self.addCleanup(control.close)
        self.assertEqual(control.reply(), first)
        return control

    def login(self, user, password):
        control = self.ftp()
        self.assertEqual(control.ask("USER " + user), "331 User name okay, need password.")
        return control, control.ask("PASS " + password)


class GroupCommands(AdminCase):
    def test_every_group_request(self):
        d, key = self.d, self.key
        self.run_table([
            ("GROUP COUNT", "POSITIVE 0"),
            ("GROUP COUNT 1", BAD),
            ('GROUP ADD 0 Group "gamma"', "POSITIVE 1"),
            ('GROUP ADD 0 Group "alpha"', "POSITIVE 1"),
            # Inserted by lower-case name: gamma moves up to 3.
            ('GROUP ADD 0 Group "beta"', "POSITIVE 2"),
            ("GROUP GET 3 Name", "POSITIVE gamma"),
            ('GROUP ADD 0 Group "BETA"', "NEGATIVE Incorrect group name"),
            ('GROUP ADD 0 Group "a|b"', "NEGATIVE Incorrect group name"),
            ('GROUP ADD 0 Group "a\tb"', "NEGATIVE Incorrect group name"),
            ('GROUP ADD 0 Group ""', BAD),
            ("GROUP ADD 0 Group", BAD),
            ('GROUP ADD Group "x"', BAD),
            ('GROUP ADD 0 Group "web team"', "POSITIVE 4"),
            ("GROUP GET 4 Name", "POSITIVE web team"),
            ("GROUP COUNT", "POSITIVE 4"),
            # Everything between the first and the last double quote; the place is kept.
            ('GROUP SET 4 Name "say "hi" now"', 'POSITIVE Name set to say "hi" now.'),
            ("GROUP GET 4 Name", 'POSITIVE say "hi" now'),
            ('GROUP SET 1 Name "ALPHA"', "POSITIVE Name set to ALPHA."),
            ("GROUP GET 1 Name", "POSITIVE ALPHA"),
            ('GROUP SET 1 Name "Beta"', INCORRECT),
            ('GROUP SET 1 Name "a|b"', INCORRECT),
            ('GROUP SET 1 Name "a\rb"', INCORRECT),
            ('GROUP SET 1 Name ""', BAD),
            ("GROUP SET 1 Name", BAD),
            ('GROUP SET 1 Name "x" y', BAD),
            ('GROUP SET 1 Colour "x"', NO_OPTION),
            ("GROUP SET 1 Colour", BAD),
            ('GROUP SET 9 Name "x"', NO_GROUP),
            ("GROUP GET 0 Name", NO_GROUP),
            ("GROUP GET -1 Name", NO_GROUP),
            ("GROUP GET 5 Name", NO_GROUP),
            ("GROUP GET 4294967297 Name", NO_GROUP),
            ("GROUP GET x Name", NO_GROUP),
            ("GROUP GET 9 Name x y", BAD),
            ("GROUP GET 1 Name x", BAD),
            ("GROUP GET 1 Colour", NO_OPTION),
            ("GROUP GET 1 name", NO_OPTION),
            ("GROUP get 1 Name", BAD),
            ("GROUP FOO 1", BAD),
            # IP masks.
            ("GROUP GET 1 IPAccess COUNT", "POSITIVE 0"),
            ("GROUP GET 1 IPAccess 1", NO_INDEX),
            ('GROUP ADD 1 IPAccess "1|192.168.*.*"', "POSITIVE IP Mask (192.168.*.*) access set to 1."),
            ('GROUP ADD 1 IPAccess "0|10.0.0.1-20"', "POSITIVE IP Mask (10.0.0.1-20) access set to 0."),
            ('GROUP ADD 1 IPAccess "1|10.0.0"', "NEGATIVE IP syntax error."),
            ('GROUP ADD 1 IPAccess ""', BAD),
            ('GROUP ADD 9 IPAccess "1|10.0.0.1"', NO_GROUP),
            ("GROUP GET 1 IPAccess COUNT", "POSITIVE 2"),
            ("GROUP GET 1 IPAccess 1", "POSITIVE 1|192.168.*.*"),
            ("GROUP GET 1 IPAccess 2", "POSITIVE 0|10.0.0.1-20"),
            ("GROUP GET 1 IPAccess 4294967297", NO_INDEX),
            ("GROUP GET 1 IPAccess count", NO_INDEX),
            ('GROUP SET 1 IPAccess 2 "1|10.*.*.*"', "POSITIVE IP Mask (10.*.*.*) access set to 1."),
            ('GROUP SET 1 IPAccess 3 "1|bad"', NO_INDEX),
            ('GROUP SET 1 IPAccess 1 "1|bad"', "NEGATIVE IP syntax error."),
            ('GROUP SET 1 IPAccess 1 ""', BAD),
            ("GROUP DEL 1 IPAccess 1", "POSITIVE IP Mask deleted."),
            ("GROUP GET 1 IPAccess 1", "POSITIVE 1|10.*.*.*"),
            ("GROUP DEL 1 IPAccess 2", NO_INDEX),
            ("GROUP DEL 1 IPAccess all", NO_INDEX),
            ("GROUP DEL 1 IPAccess 1 x", BAD),
            ("GROUP DEL 1 IPAccess ALL", "POSITIVE All IP Masks deleted."),
            ("GROUP DEL 1 IPAccess ALL", "POSITIVE All IP Masks deleted."),
            ("GROUP GET 1 IPAccess COUNT", "POSITIVE 0"),
            # Directory rights: indexes in tree order, every ADD answering its whole-list place.
            ('GROUP ADD 1 DirAccess "145|%s"' % windows(d + "/pub"), "POSITIVE 1"),
            ('GROUP ADD 1 DirAccess "16|%s/pub/sub"' % d, "POSITIVE 2"),
            ('GROUP ADD 1 DirAccess "3|%s/aaa"' % d, "POSITIVE 1"),
            ('GROUP ADD 1 DirAccess "1|%s/nosuch"' % d, "NEGATIVE Directory Access entry syntax error."),
            ('GROUP ADD 1 DirAccess "0145|%s/pub"' % d, "NEGATIVE Directory Access entry syntax error."),
            ('GROUP ADD 1 DirAccess "256|%s/pub"' % d, "NEGATIVE Directory Access entry syntax error."),
            ("GROUP GET 1 DirAccess COUNT", "POSITIVE 3"),
            ("GROUP GET 1 DirAccess 1", "POSITIVE 3|%s/aaa" % key),
            ("GROUP GET 1 DirAccess 2", "POSITIVE 145|%s/pub" % key),
            ("GROUP GET 1 DirAccess 3", "POSITIVE 16|%s/pub/sub" % key),
            ("GROUP GET 1 DirAccess 4", NO_INDEX),
            # The stored path in other letter case: the rights change in place ...
            ('GROUP SET 1 DirAccess 2 "7|%s/pub"' % d, "POSITIVE Directory Access entry changed successfully."),
            ("GROUP GET 1 DirAccess 2", "POSITIVE 7|%s/pub" % key),
            # ... with '\' it is a move, answered with the new place.
            ('GROUP SET 1 DirAccess 2 "9|%s"' % windows(d + "/pub"), "POSITIVE 2"),
            ("GROUP GET 1 DirAccess 2", "POSITIVE 9|%s/pub" % key),
            ('GROUP SET 1 DirAccess 1 "5|%s/zzz"' % d, "POSITIVE 3"),
            ("GROUP GET 1 DirAccess 1", "POSITIVE 9|%s/pub" % key),
            ("GROUP GET 1 DirAccess 3", "POSITIVE 5|%s/zzz" % key),
            ('GROUP SET 1 DirAccess 9 "1|%s"' % d, "NEGATIVE Incorrect index or Directory Access entry syntax error."),
            ('GROUP SET 1 DirAccess 1 "1|%s/nosuch"' % d, "NEGATIVE Incorrect index or Directory Access entry syntax error."),
            ('GROUP SET 1 DirAccess 1 ""', BAD),
            ("GROUP DEL 1 DirAccess 1", "POSITIVE Directory Access entry deleted."),
            ("GROUP GET 1 DirAccess 1", "POSITIVE 16|%s/pub/sub" % key),
            ("GROUP DEL 1 DirAccess ALL", "POSITIVE All Directory Access entries deleted."),
            ("GROUP DEL 1 DirAccess 1", NO_INDEX),
            ("GROUP GET 1 DirAccess COUNT", "POSITIVE 0"),
            # Unknown words and the deletion of a group.
            ('GROUP ADD 1 Colour "x"', "NEGATIVE Incorrect option."),
            ('GROUP ADD 9 Colour "x"', NO_GROUP),
            ("GROUP DEL 1 Colour", BAD),
            ("GROUP DEL 1 Group x", BAD),
            ("GROUP DEL 9 Group", NO_GROUP),
            ("GROUP DEL 2 Group", "POSITIVE Group deleted."),
            ("GROUP COUNT", "POSITIVE 3"),
            ("GROUP GET 2 Name", "POSITIVE gamma"),
            ('GROUP ADD 0 Group "beta"', "POSITIVE 2"),
        ])


class UserCommands(AdminCase):
    def test_every_user_request(self):
        d = self.d
        self.run_table([
            ("USER COUNT", "POSITIVE 0"),
            ("USER COUNT x", BAD),
            ('USER ADD 0 User "bob"', "POSITIVE 1"),
            ('USER ADD 0 User "dave"', "POSITIVE 2"),
            ('USER ADD 0 User "carol"', "POSITIVE 2"),
            ('USER ADD 0 User "Bob"', "NEGATIVE Incorrect user name."),
            ('USER ADD 0 User "a\tb"', "NEGATIVE Incorrect user name."),
            ('USER ADD 0 User ""', BAD),
            ("USER GET 3 Login", "POSITIVE dave"),
            # A new user's fields.
            ("USER GET 1 Login", "POSITIVE bob"),
            ("USER GET 1 Password", "POSITIVE "),
            ("USER GET 1 StartPath", "POSITIVE C:/"),
            ("USER GET 1 Groups", "POSITIVE "),
            ("USER GET 1 MaxUsers", "POSITIVE 1"),
            ("USER GET 1 MaxUsersPerIP", "POSITIVE 1"),
            ("USER GET 1 MaxDownSpeed", "POSITIVE 20"),
            ("USER GET 1 MaxUpSpeed", "POSITIVE 20"),
            ("USER GET 1 IdleTimeOut", "POSITIVE 1"),
            ("USER GET 1 SessionTimeOut", "POSITIVE 10"),
            ("USER GET 1 Disabled", "POSITIVE 0"),
            ("USER GET 1 HideHidden", "POSITIVE 1"),
            ("USER GET 1 LockInStartPath", "POSITIVE 1"),
            ("USER GET 1 LoginCaseSensitive", "POSITIVE 0"),
            ("USER GET 1 login", NO_OPTION),
            ("USER GET 1 Login x", BAD),
            ("USER GET 9 Login", NO_USER),
            ("USER GET 0 Login", NO_USER),
            # Login.
            ('USER SET 1 Login "BOB"', "POSITIVE Login set to BOB."),
            ("USER GET 1 Login", "POSITIVE BOB"),
            ('USER SET 1 Login "carol"', INCORRECT),
            ('USER SET 1 Login ""', INCORRECT),
            ('USER SET 1 Login "a\nb"', INCORRECT),
            ("USER SET 1 Login", BAD),
            ('USER SET 9 Login "x"', NO_USER),
            # Start path.
            ('USER SET 1 StartPath ""', INCORRECT),
            ('USER SET 1 StartPath "C:/"', INCORRECT),
            ('USER SET 1 StartPath "%s/"' % d, INCORRECT),
            ('USER SET 1 StartPath "%s/nosuch"' % d, INCORRECT),
            ('USER SET 1 StartPath "%s"' % d, "POSITIVE StartPath set to %s." % d),
            ("USER GET 1 StartPath", "POSITIVE " + d),
            # Limits: only "0" is unlimited; the value is echoed as sent.
            ('USER SET 1 MaxUsers "0"', "POSITIVE MaxUsers set to unlimited."),
            ("USER GET 1 MaxUsers", "POSITIVE 0"),
            ('USER SET 1 MaxUsers "00"', INCORRECT),
            ('USER SET 1 MaxUsers "-1"', INCORRECT),
            ('USER SET 1 MaxUsers ""', INCORRECT),
            ('USER SET 1 MaxUsers "2147483648"', INCORRECT),
            ("USER GET 1 MaxUsers", "POSITIVE 0"),
            ('USER SET 1 MaxUsers "5abc"', "POSITIVE MaxUsers set to 5abc."),
            ("USER GET 1 MaxUsers", "POSITIVE 5"),
            ('USER SET 1 MaxUsersPerIP "2147483647"', "POSITIVE MaxUsersPerIP set to 2147483647."),
            ("USER GET 1 MaxUsersPerIP", "POSITIVE 2147483647"),
            ('USER SET 1 MaxDownSpeed "30"', "POSITIVE MaxDownSpeed set to 30."),
            ('USER SET 1 MaxUpSpeed "0"', "POSITIVE MaxUpSpeed set to unlimited."),
            ('USER SET 1 IdleTimeOut "4"', "POSITIVE IdleTimeOut set to 4."),
            ('USER SET 1 SessionTimeOut "99999999999"', INCORRECT),
            ("USER GET 1 SessionTimeOut", "POSITIVE 10"),
            # Switches.
            ('USER SET 1 Disabled "true"', INCORRECT),
            ('USER SET 1 Disabled ""', INCORRECT),
            ('USER SET 1 Disabled "1"', "POSITIVE Disabled set to true."),
            ("USER GET 1 Disabled", "POSITIVE 1"),
            ('USER SET 1 HideHidden "0"', "POSITIVE HideHidden set to false."),
            ('USER SET 1 LockInStartPath "0"', "POSITIVE LockInStartPath set to false."),
            ('USER SET 1 LoginCaseSensitive "1"', "POSITIVE LoginCaseSensitive set to true."),
            ('USER SET 1 Colour "x"', NO_OPTION),
            ("USER SET 1 Colour", BAD),
            # Memberships.
            ('GROUP ADD 0 Group "web"', "POSITIVE 1"),
            ('GROUP ADD 0 Group "staff"', "POSITIVE 1"),
            ('USER SET 1 Groups "web|nosuch|WEB|"', "POSITIVE Groups added."),
            ("USER GET 1 Groups", "POSITIVE web|"),
            ('USER SET 1 Groups "staff|web"', "POSITIVE Groups added."),
            ("USER GET 1 Groups", "POSITIVE staff|web|"),
            ("GROUP DEL 1 Group", "POSITIVE Group deleted."),
            ("USER GET 1 Groups", "POSITIVE web|"),
            ('USER SET 1 Groups ""', "POSITIVE Groups added."),
            ("USER GET 1 Groups", "POSITIVE "),
            # The lists, as for groups.
            ('USER ADD 1 IPAccess "1|127.0.0.1"', "POSITIVE IP Mask (127.0.0.1) access set to 1."),
            ("USER GET 1 IPAccess 1", "POSITIVE 1|127.0.0.1"),
            ('USER SET 1 IPAccess 1 "0|127.*.*.*"', "POSITIVE IP Mask (127.*.*.*) access set to 0."),
            ("USER DEL 1 IPAccess ALL", "POSITIVE All IP Masks deleted."),
            ('USER ADD 1 DirAccess "31|%s"' % d, "POSITIVE 1"),
            ("USER GET 1 DirAccess 1", "POSITIVE 31|%s" % self.key),
            ("USER DEL 1 DirAccess 1", "POSITIVE Directory Access entry deleted."),
            ('USER ADD 9 DirAccess "31|%s"' % d, NO_USER),
            # Deletion.
            ('USER ADD 1 Colour "x"', "NEGATIVE Incorrect option."),
            ("USER DEL 2 User x", BAD),
            ("USER DEL 2 Colour", BAD),
            ("USER DEL 9 User", NO_USER),
            ("USER DEL 2 User", "POSITIVE User deleted."),
            ("USER COUNT", "POSITIVE 2"),
            ("USER GET 2 Login", "POSITIVE dave"),
            ("USER FOO", BAD),
        ])

    def test_password_keeps_a_hash_and_hashes_anything_else(self):
        self.assertEqual(self.ask('USER ADD 0 User "pat"'), "POSITIVE 1")
        self.assertEqual(self.ask('USER SET 1 Password ""'), "POSITIVE Password set to .")
        self.assertEqual(self.ask('USER SET 1 Password "s3cret"'),
                         "POSITIVE Password set to s3cret.")
        stored = self.ask("USER GET 1 Password")[len("POSITIVE "):]
        self.assertTrue(stored.startswith("$"), stored)
        self.assertNotIn("s3cret", stored)
        # The hash sent back is kept, so the password stays.
        self.assertEqual(self.ask('USER SET 1 Password "%s"' % stored),
                         "POSITIVE Password set to %s." % stored)
        self.assertEqual(self.ask("USER GET 1 Password"), "POSITIVE " + stored)
        self.assertEqual(self.ask('USER SET 1 Password "a\x01b"'), INCORRECT)
        self.assertEqual(self.ask("USER GET 1 Password"), "POSITIVE " + stored)


class OptionCommands(AdminCase):
    def test_every_option_request(self):
        port = str(self.daemon.port)
        self.run_table([
            ("SOPT GET Port", "POSITIVE " + port),
            ("SOPT GET Port x", BAD),
            ("SOPT GET Port x y", BAD),
            ("SOPT GET port", NO_OPTION),
            ("SOPT GET", NO_OPTION),
            ("SOPT get Port", BAD),
            ("SOPT FOO Port", BAD),
            ('SOPT SET Port "0021"', "POSITIVE Port set to 0021."),
            ("SOPT GET Port", "POSITIVE 21"),
            ('SOPT SET Port "21abc"', "POSITIVE Port set to 21abc."),
            ('SOPT SET Port "0"', INCORRECT),
            ('SOPT SET Port "65536"', INCORRECT),
            ('SOPT SET Port "%s"' % port, "POSITIVE Port set to %s." % port),
            ('SOPT SET MaxUsers "0"', "POSITIVE MaxUsers set to unlimited."),
            ('SOPT SET MaxUsers "7"', "POSITIVE MaxUsers set to 7."),
            ('SOPT SET MaxUsers "00"', INCORRECT),
            ('SOPT SET MaxUsers "-3"', INCORRECT),
            ('SOPT SET MaxUsers ""', INCORRECT),
            ('SOPT SET MaxUsers "2147483648"', INCORRECT),
            ("SOPT GET MaxUsers", "POSITIVE 7"),
            ('SOPT SET MaxDownSpeed "0"', "POSITIVE MaxDownSpeed set to unlimited."),
            ('SOPT SET MaxUpSpeed "64"', "POSITIVE MaxUpSpeed set to 64."),
            ('SOPT SET SessionTimeOut "3"', "POSITIVE SessionTimeOut set to 3."),
            ("SOPT GET SessionTimeOut", "POSITIVE 3"),
            ('SOPT SET DataLocation "1"', "POSITIVE DataLocation set to Registry."),
            ('SOPT SET DataLocation "0"', "POSITIVE DataLocation set to Ini File."),
            ('SOPT SET DataLocation "01"', "POSITIVE DataLocation set to Registry."),
            ('SOPT SET DataLocation "1x"', "POSITIVE DataLocation set to Registry."),
            ('SOPT SET DataLocation "2"', INCORRECT),
            ('SOPT SET DataLocation ""', INCORRECT),
            ("SOPT GET DataLocation", "POSITIVE 1"),
            ('SOPT SET DataLocation "0"', "POSITIVE DataLocation set to Ini File."),
            ('SOPT SET LogRotation "5"', INCORRECT),
            ('SOPT SET LogRotation "-1"', INCORRECT),
            ('SOPT SET LogRotation "4"', "POSITIVE LogRotation set to 4."),
            ("SOPT GET LogRotation", "POSITIVE 4"),
            ('SOPT SET LogInfo "16"', INCORRECT),
            ('SOPT SET LogInfo "-1"', INCORRECT),
            ('SOPT SET LogInfo "15"', "POSITIVE LogInfo set to 15."),
            ('SOPT SET EnableLogging "0"', "POSITIVE Logging disabled."),
            ("SOPT GET EnableLogging", "POSITIVE 0"),
            ('SOPT SET EnableLogging "1"', "POSITIVE Logging enabled."),
            ('SOPT SET EnableLogging "yes"', INCORRECT),
            # The passive range is checked against the other bound at each SET.
            ('SOPT SET LowPasvPort "1024"', "POSITIVE LowPasvPort set to 1024."),
            ('SOPT SET HighPasvPort "2000"', "POSITIVE HighPasvPort set to 2000."),
            ('SOPT SET LowPasvPort "3000"', INCORRECT),
            ('SOPT SET HighPasvPort "4000"', "POSITIVE HighPasvPort set to 4000."),
            ('SOPT SET LowPasvPort "3000"', "POSITIVE LowPasvPort set to 3000."),
            ('SOPT SET HighPasvPort "2999"', INCORRECT),
            ('SOPT SET HighPasvPort "3000"', "POSITIVE HighPasvPort set to 3000."),
            ("SOPT GET LowPasvPort", "POSITIVE 3000"),
            ("SOPT GET HighPasvPort", "POSITIVE 3000"),
            ('SOPT SET ListingMask "rwxr-xr-x"', "POSITIVE ListingMask set to rwxr-xr-x"),
            ('SOPT SET ListingMask "rwxr-xr-"', INCORRECT),
            ('SOPT SET ListingMask "rwxr-xr-xx"', INCORRECT),
            ("SOPT GET ListingMask", "POSITIVE rwxr-xr-x"),
            ('SOPT SET ServerName ""', "POSITIVE ServerName set to "),
            ("SOPT GET ServerName", "POSITIVE "),
            ('SOPT SET ServerName "My "quoted" one"', 'POSITIVE ServerName set to My "quoted" one'),
            ("SOPT GET ServerName", 'POSITIVE My "quoted" one'),
            ('SOPT SET ServerName "a\tb"', INCORRECT),
            ('SOPT SET ServerName x "Local Server"', "POSITIVE ServerName set to Local Server"),
            ('SOPT SET ServerName "Local Server" x', BAD),
            ('SOPT SET ServerName "', BAD),
            ('SOPT SET SystReply "UNIX"', "POSITIVE SystReply set to UNIX"),
            ("SOPT GET SystReply", "POSITIVE UNIX"),
            ('SOPT SET PasvIP ""', "POSITIVE PasvIP set to "),
            ('SOPT SET PasvIP "10.0.0.1"', "POSITIVE PasvIP set to 10.0.0.1"),
            ('SOPT SET PasvIP "10.0.0"', INCORRECT),
            ("SOPT GET PasvIP", "POSITIVE 10.0.0.1"),
            ('SOPT SET IP "256.0.0.1"', INCORRECT),
            ('SOPT SET IP "127.0.0.1"', "POSITIVE IP set to 127.0.0.1"),
            ('SOPT SET AutoStart "true"', INCORRECT),
            ('SOPT SET AutoStart "0"', "POSITIVE AutoStart set to false."),
            ("SOPT GET AutoStart", "POSITIVE 0"),
            ('SOPT SET AutoStart "1"', "POSITIVE AutoStart set to true."),
            ('SOPT SET AllowPasv "0"', "POSITIVE AllowPasv set to false."),
            ("SOPT GET AllowPasv", "POSITIVE 0"),
            ('SOPT SET AllowPasv "1"', "POSITIVE AllowPasv set to true."),
            ('SOPT SET AllowAnonymous "1"', "POSITIVE AllowAnonymous set to true."),
            ("SOPT GET AllowAnonymous", "POSITIVE 1"),
            ("SOPT GET ProtectPasswords", "POSITIVE 1"),
            ('SOPT SET ProtectPasswords "0"', "POSITIVE ProtectPasswords set to false."),
            ("SOPT GET ProtectPasswords", "POSITIVE 0"),
            # The run state and the executable are read only.
            ("SOPT GET Active", "POSITIVE 1"),
            ("SOPT GET Offline", "POSITIVE 0"),
            ("SOPT GET StopNow", "POSITIVE 0"),
            ("SOPT GET StopAfterLogoff", "POSITIVE 0"),
            ("SOPT GET StopAfterTransfers", "POSITIVE 0"),
            ("SOPT GET ProcessPath", "POSITIVE " + self.daemon.executable),
            ('SOPT SET Active "1"', NO_OPTION),
            ('SOPT SET ProcessPath "x"', NO_OPTION),
            ('SOPT SET Nope "x"', NO_OPTION),
            ("SOPT SET Nope", BAD),
            ('SOPT ADD Nope "x"', "NEGATIVE Incorrect option."),
            ("SOPT DEL Nope 1", BAD),
        ])

    def test_log_file_switches_at_once_and_a_refusal_changes_nothing(self):
        folder = self.daemon.folder
        first = drive_path(os.path.join(folder, "logs", "first.txt"))
        self.assertEqual(self.ask('SOPT SET LogFile "%s"' % first),
                         "POSITIVE LogFile set to %s." % first)
        self.assertEqual(self.ask("SOPT GET LogFile"), "POSITIVE " + first)
        self.assertTrue(os.path.isfile(os.path.join(folder, "logs", "first.txt")))
        self.assertEqual(os.stat(os.path.join(folder, "logs", "first.txt")).st_mode & 0o777, 0o640)
        target = os.path.join(folder, "target.txt")
        with open(target, "w") as f:
            f.write("")
        refused = "NEGATIVE Incorrect value or could not open specified file."
        values = ["%s/Vortan.ini/log.txt" % drive_path(folder),
                  "%s/logs/bad%%" % drive_path(folder),
                  "%s/logs/a\tb.txt" % drive_path(folder)]
        if os.geteuid() == 0:
            # A link of another owner is never followed (those of root and the daemon's user are).
            link = os.path.join(folder, "logs", "link.txt")
            os.symlink(target, link)
            os.lchown(link, 65534, 65534)
            values.append("%s/logs/link.txt" % drive_path(folder))
        for value in values:
            with self.subTest(value=value):
                self.assertEqual(self.ask('SOPT SET LogFile "%s"' % value), refused)
                self.assertEqual(self.ask("SOPT GET LogFile"), "POSITIVE " + first)
        self.assertEqual(os.path.getsize(target), 0)
        # With the log closed (server stopped) a file that cannot be opened changes nothing
        # either.
        self.assertEqual(self.ask("SERVER STOPNOW"), OK)
        self.assertEqual(self.ask('SOPT SET LogFile "%s"' % values[0]), refused)
        self.assertEqual(self.ask("SOPT GET LogFile"), "POSITIVE " + first)
        self.assertEqual(self.ask("SERVER START"), OK)
        # The log in force is still the first one: a new connection is logged there.
        self.ftp()
        self.assertTrue(wait_until(lambda: os.path.getsize(
            os.path.join(folder, "logs", "first.txt")) > 0))


class ServerLists(AdminCase):
    def test_ip_masks(self):
        self.run_table([
            ("SOPT GET IPAccess COUNT", "POSITIVE 1"),
            ("SOPT GET IPAccess", "NEGATIVE Incorrect sub-command or index."),
            ("SOPT GET IPAccess count", "NEGATIVE Incorrect sub-command or index."),
            ("SOPT GET IPAccess 0", NO_INDEX),
            ("SOPT GET IPAccess -1", NO_INDEX),
            ("SOPT GET IPAccess 2", NO_INDEX),
            ("SOPT GET IPAccess 1 x", BAD),
            ("SOPT GET IPAccess 1", "POSITIVE 1|*.*.*.*"),
            ('SOPT ADD IPAccess "1|10.0.0.*"', "POSITIVE IP Mask (10.0.0.*) added with 1 access."),
            ("SOPT GET IPAccess 2", "POSITIVE 1|10.0.0.*"),
            ('SOPT ADD IPAccess "1|10.0.0"', "NEGATIVE IP syntax error."),
            ('SOPT ADD IPAccess "1|10.0.0.\r"', "NEGATIVE IP syntax error."),
            ('SOPT ADD IPAccess ""', BAD),
            ("SOPT ADD IPAccess", BAD),
            ('SOPT ADD IPAccess x "0|1.2.3.4"', "POSITIVE IP Mask (1.2.3.4) added with 0 access."),
            ('SOPT SET IPAccess 5 "bad"', NO_INDEX),
            ('SOPT SET IPAccess 2 "bad"', "NEGATIVE IP syntax error."),
            ('SOPT SET IPAccess 2 ""', "NEGATIVE IP syntax error."),
            ("SOPT SET IPAccess 2", BAD),
            ('SOPT SET IPAccess 2 "0|10.0.0.1"', "POSITIVE IP Mask (10.0.0.1) access set to 0."),
            ("SOPT GET IPAccess 2", "POSITIVE 0|10.0.0.1"),
            ("SOPT DEL IPAccess 2", "POSITIVE IP Mask deleted."),
            ("SOPT GET IPAccess 2", "POSITIVE 0|1.2.3.4"),
            ("SOPT DEL IPAccess 3", NO_INDEX),
            ("SOPT DEL IPAccess all", NO_INDEX),
            ("SOPT DEL IPAccess 1 x", BAD),
            ("SOPT GET IPAccess COUNT", "POSITIVE 2"),
        ])

    def test_links_and_virtual_paths(self):
        for word, noun, plural in (("Link", "Link", "Links"),
                                   ("VirtPath", "Virtual Path", "Virtual Paths")):
            with self.subTest(word):
                self.run_table([
                    ("SOPT GET %s COUNT" % word, "POSITIVE 0"),
                    ("SOPT GET %s 1" % word, NO_INDEX),
                    ("SOPT DEL %s ALL" % word, "POSITIVE All %s deleted." % plural),
                    ('SOPT ADD %s "1|Docs|C:\\Data\\Docs|D:\\Docs"' % word, "POSITIVE 1"),
                    ("SOPT GET %s 1" % word, "POSITIVE 1|Docs|c:/data/docs|D:/Docs"),
                    # An earlier location shifts the later entries.
                    ('SOPT ADD %s "1|Zed|C:/Aaa|D:/Z"' % word, "POSITIVE 1"),
                    ("SOPT GET %s 2" % word, "POSITIVE 1|Docs|c:/data/docs|D:/Docs"),
                    # The whole-list place, not the place within its location.
                    ('SOPT ADD %s "1|Alpha|C:/Data/Docs|D:/A"' % word, "POSITIVE 2"),
                    ("SOPT GET %s COUNT" % word, "POSITIVE 3"),
                    ("SOPT GET %s 3" % word, "POSITIVE 1|Docs|c:/data/docs|D:/Docs"),
                    ('SOPT SET %s 3 "0|Docs2|C:/DATA/DOCS|D:/Docs2"' % word,
                     "POSITIVE %s changed successfully." % noun),
                    ("SOPT GET %s 3" % word, "POSITIVE 0|Docs2|c:/data/docs|D:/Docs2"),
                    ('SOPT SET %s 3 "1|Docs|C:/data/docs/|D:/Docs"' % word, "POSITIVE 3"),
                    ('SOPT SET %s 3 "1|Beta|C:/|D:/B"' % word, "POSITIVE 1"),
                    ("SOPT GET %s 1" % word, "POSITIVE 1|Beta|c:|D:/B"),
                    ("SOPT GET %s 2" % word, "POSITIVE 1|Zed|c:/aaa|D:/Z"),
                    ('SOPT SET %s 1 ""' % word, "NEGATIVE Incorrect index or %s syntax error." % noun),
                    ('SOPT SET %s 9 "1|X|C:/x|D:/x"' % word,
                     "NEGATIVE Incorrect index or %s syntax error." % noun),
                    ("SOPT SET %s 1" % word, BAD),
                    ('SOPT ADD %s ""' % word, BAD),
                    ('SOPT ADD %s "1|bad*name|C:/x|D:/x"' % word, "NEGATIVE %s syntax error." % noun),
                    ('SOPT ADD %s "1|a\tb|C:/x|D:/x"' % word, "NEGATIVE %s syntax error." % noun),
                    ("SOPT DEL %s all" % word, NO_INDEX),
                    ("SOPT DEL %s 1 x" % word, BAD),
                    ("SOPT DEL %s 4" % word, NO_INDEX),
                    ("SOPT DEL %s 1" % word, "POSITIVE %s deleted." % noun),
                    ("SOPT GET %s 1" % word, "POSITIVE 1|Zed|c:/aaa|D:/Z"),
                    ("SOPT GET %s COUNT" % word, "POSITIVE 2"),
                    ("SOPT DEL %s ALL" % word, "POSITIVE All %s deleted." % plural),
                    ("SOPT GET %s COUNT" % word, "POSITIVE 0"),
                ])


class FullLinkTree(AdminCase):
    """32767 stored links: the tree takes no more."""

    GENERAL = {"Link_%d" % n: "1|n%d|C:/l%d|D:/d" % (n, n) for n in range(1, 32768)}

    def test_a_full_tree_refuses_an_add_but_moves_an_entry(self):
        self.assertEqual(self.ask("SOPT GET Link COUNT"), "POSITIVE 32767")
        self.assertEqual(self.ask('SOPT ADD Link "1|x|C:/x|D:/x"'), "NEGATIVE Could not add new Link.")
        first = self.ask("SOPT GET Link 1")
        # A move in a full tree frees the old place first; it lands and the count stays.
        self.assertEqual(self.ask('SOPT SET Link 1 "1|n1|C:/zz|D:/d"'), "POSITIVE 32767")
        self.assertEqual(self.ask("SOPT GET Link 32767"), "POSITIVE 1|n1|c:/zz|D:/d")
        self.assertEqual(self.ask("SOPT GET Link COUNT"), "POSITIVE 32767")
        self.assertNotEqual(self.ask("SOPT GET Link 1"), first)


class ConnectionCommands(AdminCase):
    USERS = ({"Login": "alice", "Password": "secret"},)

    def test_kill(self):
        self.c.exchange("SERVER STOPNOW")
        self.assertEqual(self.ask("SERVER START"), OK)
        user, reply = self.login("alice", "secret")
        self.assertEqual(reply, "230 User logged in, proceed.")
        self.assertEqual(self.c.exchange("SERVER STARTCONNSINFORM")[0], OK)
        wrong_id = "NEGATIVE Incorrect connection ID."
        self.run_table([
            ("CONN 0 KILL", wrong_id),
            ("CONN -1 KILL", wrong_id),
            ("CONN 4294967296 KILL", wrong_id),
            ("CONN x KILL", wrong_id),
            ("CONN 0 FOO", wrong_id),
            ("CONN 1 FOO", BAD),
            ("CONN 1 kill", BAD),
            ("CONN 1 KILL now", BAD),
            ("CONN 1", BAD),
            ("CONN 7 KILL", wrong_id),
        ])
        self.assertEqual(self.c.exchange("CONN 1 KILL"),
                         ["INFO CONNS 1 Del", "POSITIVE Client has been successfully disconnected."])
        self.assertEqual(user.reply(), KILLED)
        self.assertTrue(user.closed_by_server())
        self.assertEqual(self.ask("CONN 1 KILL"), wrong_id)
        # The next connection is served as usual and can be ended the same way.
        second = self.ftp()
        self.assertEqual(self.c.exchange("CONN 2 KILL"),
                         ["INFO CONNS 2 New", "INFO CONNS 2 IPAddress 127.0.0.1", "INFO CONNS 2 Del",
                          "POSITIVE Client has been successfully disconnected."])
        self.assertEqual(second.reply(), KILLED)


class KillDuringADownload(AdminCase):
    USERS = ({"Login": "alice", "Password": "secret"},)

    def test_a_killed_download_is_answered_426_alone_then_421(self):
        # A file larger than every buffer between the two ends, so that the download waits for
        # a client that reads nothing.
        with open(os.path.join(self.root, "big.bin"), "wb") as f:
            f.truncate(256 << 20)
        self.assertEqual(self.ask('USER ADD 1 DirAccess "255|%s"' % self.d), "POSITIVE 1")
        # Connection ids count from 1 again.
        self.c.exchange("SERVER STOPNOW")
        self.assertEqual(self.ask("SERVER START"), OK)
        user, reply = self.login("alice", "secret")
        self.assertEqual(reply, "230 User logged in, proceed.")
        self.assertEqual(user.ask("TYPE I"), "200 Type set to Image.")
        answer = user.ask("PASV")
        fields = answer[answer.index("(") + 1:answer.index(")")].split(",")
        data = socket.create_connection(("127.0.0.1", int(fields[4]) * 256 + int(fields[5])),
                                        timeout=10)
        self.addCleanup(data.close)
        self.assertEqual(user.ask("RETR big.bin"),
                         "150 File status okay; about to open data connection.")
        self.assertEqual(self.ask("CONN 1 KILL"), "POSITIVE Client has been successfully disconnected.")
        self.assertEqual(user.reply(), "426 Connection closed; transfer aborted.")
        # Closed at once, as a client does on 426: the transfer must not answer for itself.
        data.close()
        self.assertEqual(user.reply(), KILLED)
        self.assertTrue(user.closed_by_server())


class LiveEffects(AdminCase):
    GROUPS = ({"Name": "staff"},)
    USERS = ({"Login": "alice", "Password": "secret", "Groups": "staff|"},)

    def client(self, user, password):
        f = ftplib.FTP()
        f.connect("127.0.0.1", self.daemon.port, timeout=10)
        self.addCleanup(f.close)
        f.login(user, password)
        return f

    def test_a_group_right_lets_a_logged_in_user_list(self):
        f = self.client("alice", "secret")
        with self.assertRaises(ftplib.error_perm):
            f.nlst()
        self.assertEqual(self.ask('GROUP ADD 1 DirAccess "16|%s"' % self.d), "POSITIVE 1")
        self.assertIn("hello.txt", [os.path.basename(n) for n in f.nlst()])
        self.assertEqual(self.ask("GROUP DEL 1 DirAccess ALL"),
                         "POSITIVE All Directory Access entries deleted.")
        with self.assertRaises(ftplib.error_perm):
            f.nlst()

    def test_users_added_refused_and_deleted_while_logged_in(self):
        for request, reply in [
            ('USER ADD 0 User "newbie"', "POSITIVE 2"),
            ('USER SET 2 StartPath "%s"' % self.d, "POSITIVE StartPath set to %s." % self.d),
            ('USER SET 2 Password "pw"', "POSITIVE Password set to pw."),
            ('USER SET 2 MaxUsers "0"', "POSITIVE MaxUsers set to unlimited."),
            ('USER SET 2 MaxUsersPerIP "0"', "POSITIVE MaxUsersPerIP set to unlimited."),
            ('USER SET 2 IdleTimeOut "0"', "POSITIVE IdleTimeOut set to unlimited."),
        ]:
            self.assertEqual(self.ask(request), reply, request)
        # No IP mask admits it yet.
        self.assertEqual(self.login("newbie", "pw")[1], "530 Access to this server is denied.")
        self.assertEqual(self.ask('USER ADD 2 IPAccess "1|127.0.0.1"'),
                         "POSITIVE IP Mask (127.0.0.1) access set to 1.")
        held, reply = self.login("newbie", "pw")
        self.assertEqual(reply, "230 User logged in, proceed.")
        self.assertEqual(self.ask('USER SET 2 Disabled "1"'), "POSITIVE Disabled set to true.")
        self.assertEqual(self.login("newbie", "pw")[1], "530 Account newbie is disabled.")
        self.assertEqual(self.ask('USER SET 2 Disabled "0"'), "POSITIVE Disabled set to false.")
        # Deleted while held: the session goes on, new logins fail, COUNT leaves it out.
        self.assertEqual(self.ask("USER DEL 2 User"), "POSITIVE User deleted.")
        self.assertEqual(self.ask("USER COUNT"), "POSITIVE 1")
        self.assertEqual(held.ask("NOOP"), "200 Command okay.")
        self.assertEqual(self.login("newbie", "pw")[1], "530 Not logged in.")
        # Added again while held: the record comes back with its settings.
        self.assertEqual(self.ask('USER ADD 0 User "NEWBIE"'), "POSITIVE 2")
        self.assertEqual(self.ask("USER GET 2 StartPath"), "POSITIVE " + self.d)
        self.assertEqual(self.login("newbie", "pw")[1], "230 User logged in, proceed.")
        self.assertEqual(self.ask("USER DEL 2 User"), "POSITIVE User deleted.")
        self.assertEqual(held.ask("QUIT"), "221 Service closing control connection.")
        self.assertEqual(self.login("newbie", "pw")[1], "530 Not logged in.")

    def test_server_options_act_on_the_next_connection(self):
        self.assertEqual(self.ask('SOPT SET ServerName "Edited"'), "POSITIVE ServerName set to Edited")
        self.ftp("220 Server Edited ready for new user.")
        self.assertEqual(self.ask("SOPT DEL IPAccess ALL"), "POSITIVE All IP Masks deleted.")
        self.assertEqual(ftp_state(self.daemon.port), DENIED)
        self.assertEqual(self.ask('SOPT ADD IPAccess "1|127.0.0.*"'),
                         "POSITIVE IP Mask (127.0.0.*) added with 1 access.")
        self.ftp("220 Server Edited ready for new user.")
        self.assertEqual(self.ask('SOPT SET AllowAnonymous "0"'), "POSITIVE AllowAnonymous set to false.")
        control = self.ftp("220 Server Edited ready for new user.")
        self.assertEqual(control.ask("USER anonymous"),
                         "530 No Anonymous connections allowed on this server.")


class RoundTrip(AdminCase):
    """Every option, list and record set over the port, saved, and loaded by the next start."""

    def test_saved_settings_come_back_after_a_restart(self):
        self.round_trip(registry=False)

    def test_saved_settings_come_back_from_the_registry_store(self):
        self.round_trip(registry=True)

    def round_trip(self, registry):
        d, key = self.d, self.key
        if registry:
            self.assertEqual(self.ask('SOPT SET DataLocation "1"'), "POSITIVE DataLocation set to Registry.")
        log = drive_path(os.path.join(self.daemon.folder, "logs", "kept.txt"))
        changes = [
            ('SOPT SET ServerName "Round Trip"', None), ('SOPT SET SystReply "UNIX Kept"', None),
            ('SOPT SET ListingMask "r--r--r--"', None), ('SOPT SET PasvIP "10.1.2.3"', None),
            ('SOPT SET MaxUsers "9"', None), ('SOPT SET MaxDownSpeed "11"', None),
            ('SOPT SET MaxUpSpeed "12"', None), ('SOPT SET SessionTimeOut "13"', None),
            ('SOPT SET HighPasvPort "5000"', None), ('SOPT SET LowPasvPort "4000"', None),
            ('SOPT SET AllowPasv "0"', None), ('SOPT SET AllowAnonymous "1"', None),
            ('SOPT SET LogRotation "2"', None), ('SOPT SET LogInfo "7"', None),
            ('SOPT SET LogFile "%s"' % log, None),
            ('SOPT ADD IPAccess "0|10.9.*.*"', None),
            ('SOPT ADD Link "1|L|C:/Loc|D:/Dest"', None),
            ('SOPT ADD VirtPath "0|V|C:/VLoc|D:/VDest"', None),
            ('GROUP ADD 0 Group "Kept Group"', None),
            ('GROUP ADD 1 IPAccess "0|192.168.1.*"', None),
            ('GROUP ADD 1 DirAccess "63|%s/pub"' % d, None),
            ('USER ADD 0 User "Kept"', None),
            ('USER SET 1 Password "pw"', None),
            ('USER SET 1 StartPath "%s"' % d, None),
            ('USER SET 1 Groups "kept group"', None),
            ('USER SET 1 MaxUsers "2"', None), ('USER SET 1 MaxUsersPerIP "3"', None),
            ('USER SET 1 MaxDownSpeed "4"', None), ('USER SET 1 MaxUpSpeed "5"', None),
            ('USER SET 1 IdleTimeOut "6"', None), ('USER SET 1 SessionTimeOut "7"', None),
            ('USER SET 1 Disabled "1"', None), ('USER SET 1 HideHidden "0"', None),
            ('USER SET 1 LockInStartPath "0"', None), ('USER SET 1 LoginCaseSensitive "1"', None),
            ('USER ADD 1 IPAccess "1|127.0.0.1"', None),
            ('USER ADD 1 DirAccess "17|%s"' % d, None),
        ]
        for request, _ in changes:
            self.assertTrue(self.ask(request).startswith("POSITIVE"), request)
        password = self.ask("USER GET 1 Password")
        expected = [
            ("SOPT GET ServerName", "POSITIVE Round Trip"), ("SOPT GET SystReply", "POSITIVE UNIX Kept"),
            ("SOPT GET ListingMask", "POSITIVE r--r--r--"), ("SOPT GET PasvIP", "POSITIVE 10.1.2.3"),
            ("SOPT GET MaxUsers", "POSITIVE 9"), ("SOPT GET MaxDownSpeed", "POSITIVE 11"),
            ("SOPT GET MaxUpSpeed", "POSITIVE 12"), ("SOPT GET SessionTimeOut", "POSITIVE 13"),
            ("SOPT GET HighPasvPort", "POSITIVE 5000"), ("SOPT GET LowPasvPort", "POSITIVE 4000"),
            ("SOPT GET AllowPasv", "POSITIVE 0"), ("SOPT GET AllowAnonymous", "POSITIVE 1"),
            ("SOPT GET LogRotation", "POSITIVE 2"), ("SOPT GET LogInfo", "POSITIVE 7"),
            ("SOPT GET LogFile", "POSITIVE " + log),
            ("SOPT GET IPAccess COUNT", "POSITIVE 2"), ("SOPT GET IPAccess 2", "POSITIVE 0|10.9.*.*"),
            ("SOPT GET Link 1", "POSITIVE 1|L|c:/loc|D:/Dest"),
            ("SOPT GET VirtPath 1", "POSITIVE 0|V|c:/vloc|D:/VDest"),
            ("GROUP COUNT", "POSITIVE 1"), ("GROUP GET 1 Name", "POSITIVE Kept Group"),
            ("GROUP GET 1 IPAccess 1", "POSITIVE 0|192.168.1.*"),
            ("GROUP GET 1 DirAccess 1", "POSITIVE 63|%s/pub" % key),
            ("USER COUNT", "POSITIVE 1"), ("USER GET 1 Login", "POSITIVE Kept"),
            ("USER GET 1 Password", password),
            ("USER GET 1 StartPath", "POSITIVE " + d), ("USER GET 1 Groups", "POSITIVE Kept Group|"),
            ("USER GET 1 MaxUsers", "POSITIVE 2"), ("USER GET 1 MaxUsersPerIP", "POSITIVE 3"),
            ("USER GET 1 MaxDownSpeed", "POSITIVE 4"), ("USER GET 1 MaxUpSpeed", "POSITIVE 5"),
            ("USER GET 1 IdleTimeOut", "POSITIVE 6"), ("USER GET 1 SessionTimeOut", "POSITIVE 7"),
            ("USER GET 1 Disabled", "POSITIVE 1"), ("USER GET 1 HideHidden", "POSITIVE 0"),
            ("USER GET 1 LockInStartPath", "POSITIVE 0"),
            ("USER GET 1 LoginCaseSensitive", "POSITIVE 1"),
            ("USER GET 1 IPAccess 1", "POSITIVE 1|127.0.0.1"),
            ("USER GET 1 DirAccess 1", "POSITIVE 17|%s" % key),
        ]
        self.run_table(expected)
        self.assertEqual(self.ask("SERVER SAVEDATA"), OK)
        stored = self.daemon.data_file_bytes().decode("latin-1")
        if registry:
            # Everything lives under the registry key; the data file only says where.
            self.assertEqual(stored, "[General]\r\nDataLocation=1\r\n")
        for line in () if registry else ("ServerName=Round Trip", "ListingMask=r--r--r--", "MaxUsers=9",
                     "LowPasvPort=4000", "IPAccess_2=0|10.9.*.*", "Link_1=1|L|c:/loc|D:/Dest",
                     "Name=Kept Group", "Login=Kept", "Password=" + password[len("POSITIVE "):],
                     "Groups=Kept Group|", "DirAccess_1=17|" + key):
            self.assertIn(line + "\r\n", stored)
        self.assertNotIn("Password=pw\r\n", stored)
        self.assertEqual(self.ask("SERVER STOPNOW"), OK)
        if registry:
            self.assertEqual(self.daemon.data_file_bytes().decode("latin-1"),
                             "[General]\r\nDataLocation=1\r\n")
        # A change after the save is lost by the start, which loads the stored settings.
        self.assertEqual(self.ask('SOPT SET ServerName "Lost"'), "POSITIVE ServerName set to Lost")
        self.assertEqual(self.ask("SERVER START"), OK)
        self.run_table(expected)
