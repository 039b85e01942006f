"""Bytes on the control connection that are no command text: a zero byte, and a Telnet
subnegotiation that never ends. Each comes in one segment with the commands around it."""

import os
import unittest

from harness import ROOT_MARK, Control, Server

LOGGED_IN = "230 User logged in, proceed."


class ControlStream(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Server(users=[{"Login": "alice", "Password": "",
                                    "DirAccess_1": "255|" + ROOT_MARK}])
        assert cls.server.start() == "OK started"

    @classmethod
    def tearDownClass(cls):
        cls.server.remove()

    def login(self):
        c = Control(self.server.port)
        self.addCleanup(c.close)
        self.assertTrue(c.reply().startswith("220"))
        self.assertEqual(c.ask("USER alice"), LOGGED_IN)
        return c

    def test_zero_byte_is_dropped_and_nothing_after_it_lost(self):
        c = self.login()
        c.send_raw(b"MKD a\0b\r\nNOOP\r\n")
        self.assertEqual(c.reply(), '257 "/ab/" has been created.')
        self.assertEqual(c.reply(), "200 Command okay.")
        self.assertEqual(sorted(os.listdir(self.server.root)), ["ab"])

    def test_subnegotiation_without_its_end_gives_up_at_the_line_end(self):
        c = self.login()
        c.send_raw(b"NOOP\xff\xfa\x18abc\r\nSYST\r\n")
        self.assertEqual(c.reply(), "200 Command okay.")
        self.assertTrue(c.reply().startswith("215 "))


if __name__ == "__main__":
    unittest.main()
