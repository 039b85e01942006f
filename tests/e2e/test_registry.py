"""Settings kept in the registry store (DataLocation 1): the server serves what the registry
holds, and every stored value comes back after save, stop and start, while the data file keeps
only DataLocation."""

import os
import sqlite3
import struct
import unittest

from harness import Control, Server, drive_path

BASE = "Software\\Vortan FTP Vezudi"

# The registry's own tables, as the store creates them.
SCHEMA = """
CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT,
                  parent INTEGER REFERENCES keys(id) ON DELETE CASCADE,
                  name TEXT NOT NULL, lname TEXT NOT NULL, UNIQUE(parent, lname));
INSERT INTO keys(id, parent, name, lname) VALUES(1, NULL, '', '');
CREATE TABLE "values"(key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,
                      name TEXT NOT NULL, lname TEXT NOT NULL, type INTEGER NOT NULL,
                      data BLOB NOT NULL, seq INTEGER PRIMARY KEY, UNIQUE(key, lname));
"""

REG_SZ = 1
REG_DWORD = 4


def text(value):
    return (REG_SZ, value.encode("latin-1") + b"\0")


def dword(value):
    return (REG_DWORD, struct.pack("<i", value))


class Registry:
    def __init__(self, path):
        self.db = sqlite3.connect(path)

    def close(self):
        self.db.close()

    def key(self, path):
        """The id of the key below BASE, created with its missing parents."""
        parent = 1
        for part in (BASE + "\\" + path if path else BASE).split("\\"):
            row = self.db.execute("SELECT id FROM keys WHERE parent = ? AND lname = ?",
                                  (parent, part.lower())).fetchone()
            if row is None:
                parent = self.db.execute("INSERT INTO keys(parent, name, lname) VALUES(?, ?, ?)",
                                         (parent, part, part.lower())).lastrowid
            else:
                parent = row[0]
        return parent

    def put(self, path, values):
        key = self.key(path)
        for name, (kind, data) in values.items():
            self.db.execute('INSERT INTO "values"(key, name, lname, type, data) '
                            "VALUES(?, ?, ?, ?, ?)", (key, name, name.lower(), kind, data))
        self.db.commit()

    def dump(self):
        """{(key path below BASE, value name): (type, bytes)}, the main folder left out."""
        paths = {1: ""}
        rows = self.db.execute("SELECT id, parent, name FROM keys ORDER BY id").fetchall()
        for key, parent, name in rows:
            if parent is not None:
                paths[key] = (paths[parent] + "\\" + name).lstrip("\\")
        values = {}
        for key, name, kind, data in self.db.execute('SELECT key, name, type, data FROM "values"'):
            path = paths[key][len(BASE) + 1:] if paths[key] != BASE else ""
            if (path, name) != ("", "MainFolder"):
                values[(path, name)] = (kind, bytes(data))
        return values


class RegistryStore(unittest.TestCase):
    def setUp(self):
        self.server = Server()
        self.addCleanup(self.server.remove)
        self.server.write_data_file([("General", {"DataLocation": "1"})])
        pub = os.path.join(self.server.root, "pub")
        os.mkdir(pub)
        root = drive_path(self.server.root)
        self.stored = {
            "General": {
                "LogFile": text(drive_path(self.server.folder) + "\\logs\\log.txt"),
                "LogRotation": dword(0), "LogInfo": dword(15), "EnableLogging": dword(1),
                "ListingMask": text("rwxr-x---"), "PasvIP": text("127.0.0.1"),
                "ServerName": text("Registry Server"), "IP": text("127.0.0.1"),
                "SystReply": text("UNIX Type: L8 registry"), "HighPasvPort": dword(61000),
                "LowPasvPort": dword(60000), "MaxDownSpeed": dword(0), "MaxUpSpeed": dword(0),
                "MaxUsers": dword(0), "Port": dword(self.server.port), "SessionTimeOut": dword(1),
                "AutoStart": dword(1), "AllowPasv": dword(1), "AllowAnonymous": dword(0),
            },
            "IPAccess": {"IPAccess_1": text("0|10.*.*.*"), "IPAccess_2": text("1|*.*.*.*")},
            "Links": {"Link_1": text("1|pub|" + root.lower() + "|" + drive_path(pub))},
            "VirtPaths": {"VirtPath_1": text("0|v|" + root.lower() + "/v|" + drive_path(pub))},
            "Groups\\staff\\IPAccess": {"IPAccess_1": text("1|127.0.0.1")},
            "Groups\\staff\\DirAccess": {"DirAccess_1": text("255|" + root.lower())},
            "Users\\Ann": {
                "StartPath": text(root), "Password": text("pw"), "Groups": text("staff|"),
                "MaxDownSpeed": dword(0), "MaxUpSpeed": dword(0), "MaxUsers": dword(0),
                "MaxUsersPerIP": dword(0), "SessionTimeOut": dword(0), "IdleTimeOut": dword(0),
                "Disabled": dword(0), "HideHidden": dword(1), "LockInStartPath": dword(1),
                "LoginCaseSensitive": dword(0),
            },
            "Users\\Ann\\IPAccess": {"IPAccess_1": text("1|*.*.*.*")},
            "Users\\Ann\\DirAccess": {"DirAccess_1": text("1|" + root.lower())},
        }
        registry = Registry(os.path.join(self.server.folder, "registry.db"))
        registry.db.executescript(SCHEMA)
        for path, values in self.stored.items():
            registry.put(path, values)
        registry.close()

    def dump(self):
        registry = Registry(os.path.join(self.server.folder, "registry.db"))
        try:
            return registry.dump()
        finally:
            registry.close()

    def login(self):
        c = Control(self.server.port)
        self.addCleanup(c.close)
        self.assertEqual(c.reply(), "220 Server Registry Server ready for new user.")
        self.assertEqual(c.ask("USER ann"), "331 User name okay, need password.")
        self.assertEqual(c.ask("PASS pw"), "230 User logged in, proceed.")
        self.assertEqual(c.ask("SYST"), "215 UNIX Type: L8 registry")
        c.ask("QUIT")

    def test_every_setting_comes_back_from_the_registry_after_save_stop_and_start(self):
        self.assertEqual(self.server.start(), "OK started")
        self.login()
        self.assertEqual(self.server.command("SAVE"), "OK saved")
        self.assertEqual(self.server.data_file_bytes(), b"[General]\r\nDataLocation=1\r\n")
        saved_all = self.dump()
        saved = dict(saved_all)

        # The round-trip table: each stored value as written, the password now as its hash.
        expected = {(path, name): value for path, values in self.stored.items()
                    for name, value in values.items()}
        kind, password = saved.pop(("Users\\Ann", "Password"))
        del expected[("Users\\Ann", "Password")]
        self.assertEqual(kind, REG_SZ)
        self.assertRegex(password, rb"^\$(y|6)\$[^\0]+\0$")
        for entry, value in sorted(expected.items()):
            with self.subTest(entry=entry):
                self.assertEqual(saved.get(entry), value)
        self.assertEqual(sorted(saved), sorted(expected))

        self.assertEqual(self.server.command("STOP"), "OK stopped")
        self.assertEqual(self.server.command("START"), "OK started")
        self.login()
        self.assertEqual(self.server.command("STOP"), "OK stopped")
        self.assertEqual(self.dump(), saved_all)
        self.assertEqual(self.server.data_file_bytes(), b"[General]\r\nDataLocation=1\r\n")
        log = self.server.log_text()
        self.assertIn("All data was successfully loaded from registry.", log)
        self.assertIn("All data was successfully saved to registry.", log)


if __name__ == "__main__":
    unittest.main()
