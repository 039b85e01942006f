"""The console's folders depend one way: ui -> jobs -> link -> model, with service beside jobs.

Each folder may include its own headers and those of the folders below it; an include that
points up (a job reaching into the window, the model into the connection) fails here.
"""
import pathlib
import re
import sys
import unittest

CONSOLE = pathlib.Path(sys.argv.pop(1) if len(sys.argv) > 1 else "console")

# What each folder may include besides itself.
BELOW = {
    "model": set(),
    "link": {"model"},
    "jobs": {"link", "model"},
    "service": {"jobs", "link", "model"},
    "ui": {"service", "jobs", "link", "model"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"((\w+)/[^"]+)"', re.MULTILINE)


class ConsoleLayers(unittest.TestCase):
    def test_every_include_points_down(self):
        upward = []
        for folder, allowed in BELOW.items():
            files = sorted((CONSOLE / folder).glob("*.[ch]*"))
            self.assertTrue(files, f"no sources in {CONSOLE / folder}")
            for source in files:
                for header, target in INCLUDE.findall(source.read_text(encoding="utf-8")):
                    if target in BELOW and target != folder and target not in allowed:
                        upward.append(f"{source.relative_to(CONSOLE)} includes {header}")
        self.assertEqual(upward, [])


if __name__ == "__main__":
    unittest.main()
