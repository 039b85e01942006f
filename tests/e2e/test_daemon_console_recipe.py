"""The README's first FTP user "With the console", followed word for word by a newcomer: a
fresh daemon without a data file, the real console window, and every step of the README done
as it is written, each control found by the name a person reads (through Qt's accessibility
interface, in the screen-reader driver). Then an FTP client logs in as the new user, lists,
downloads a file whole that the default limit of 20 KB/s would take minutes over, uploads, and
logs in again after the daemon was killed and started again.

The steps are read from README.md between their marker lines, and every quoted name in them
must belong to a phrase this test knows, so that the text and the test cannot drift apart.
The example serves /srv/ftp: the daemon and the console each get a private mount namespace in
which a temporary folder stands at /srv."""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import unittest

from daemon_harness import Console, Daemon, PRIVATE_NETWORK
from harness import SLOWDOWN
from test_daemon_console import ConsoleWindow
from test_daemon_readme_example import README, UNSHARE, fenced_block

READER = os.environ.get("VORTAN_SCREEN_READER", "")
BIND_SRV = ["sh", "-c", 'mount --bind "$0" /srv && exec "$@"']


def marked_text(name):
    """The text between <!-- name --> and <!-- /name --> in README.md."""
    with open(README, encoding="utf-8") as f:
        text = f.read()
    found = re.search(r"^<!-- %s -->\n(.*?)^<!-- /%s -->$" % (name, name), text, re.S | re.M)
    if found is None:
        raise AssertionError("README.md has no text between the %s markers" % name)
    return found.group(1)


def numbered_steps(text):
    """The items of a numbered list, each joined onto one line."""
    steps = []
    for line in text.splitlines():
        item = re.match(r"\d+\. (.*)", line)
        if item:
            steps.append(item.group(1))
        elif line.strip() and steps:
            steps[-1] += " " + line.strip()
    return steps


# The phrases of the recipe and what each does: started programs, and commands of the screen
# reader, which finds the control by its name. Earlier rows win where two start at one place.
PHRASES = [
    (r"[Ss]tart the daemon\b", "daemon"),
    (r"[Ss]tart the console\b", "console"),
    (r'it prints "([^"]+)"', "prints"),
    (r'(?i:choose) "([^"]+)" > "([^"]+)"', "menu"),
    (r'[Ii]n the section "([^"]+)"', "section"),
    (r'[Oo]n the page "([^"]+)"', "page"),
    (r'(?:(?i:type) )?(?:the \w+ )?`([^`]*)` into "([^"]+)"', "type"),
    (r'(?i:choose) "([^"]+)"', "choose"),
    (r'\b(?i:check) "([^"]+)"', "check"),
    (r'(?i:select) "([^"]+)"', "select"),
    (r'(?i:press) "([^"]+)"', "press"),
    (r'(?i:double-click) its "([^"]+)"', "double-click-last"),
    (r'the status bar says "([^"]+)"', "status"),
]


def step_actions(step):
    """The step's actions in the order of the text. Every double-quoted name of the step is
    part of one of them; any other is a step the test cannot follow."""
    found = []
    for rank, (pattern, kind) in enumerate(PHRASES):
        for match in re.finditer(pattern, step):
            found.append((match.start(), rank, match.end(), kind, match.groups()))
    found.sort()
    actions, covered, end = [], set(), -1
    for start, _, stop, kind, words in found:
        if start < end:
            continue
        end = stop
        covered.update(range(start, stop))
        actions.append((kind, words))
    loose = [i for i, c in enumerate(step) if c == '"' and i not in covered]
    if loose:
        raise AssertionError("no phrase of the recipe test covers %r in step %r"
                             % (step[loose[0]:loose[0] + 40], step))
    return actions


RECIPE = [step_actions(step) for step in numbered_steps(marked_text("first-user-console"))]
COMMANDS = [line for line in fenced_block("first-user-console-commands").splitlines()
            if line.strip() and not line.lstrip().startswith("#")]


class ScreenReader(ConsoleWindow):
    """The console's real window in the screen-reader driver: a command at a time, its words
    apart by tabs, each answered with what the person then sees (an open dialog, the status
    bar)."""

    def __init__(self, wrapper):
        super().__init__(wrapper + [READER])

    def do(self, *words):
        return super().do("\t".join(words))


@unittest.skipUnless(READER, "VORTAN_SCREEN_READER is not set")
@unittest.skipIf(UNSHARE is None or not PRIVATE_NETWORK,
                 "needs root, a network of its own (port 21) and a private mount namespace")
class ConsoleRecipe(unittest.TestCase):
    def setUp(self):
        self.srv = tempfile.mkdtemp(prefix="vortanSrv")
        self.addCleanup(shutil.rmtree, self.srv, True)
        self.served = os.path.join(self.srv, "ftp")
        os.mkdir(self.served)
        self.here = tempfile.mkdtemp(prefix="vortanClient")
        self.addCleanup(shutil.rmtree, self.here, True)
        self.wrapper = UNSHARE + BIND_SRV + [self.srv]
        self.daemon = Daemon()
        self.addCleanup(self.daemon.remove)
        os.remove(self.daemon.data_file)  # a newcomer's first start
        self.reader = None
        self.last = None

    def start_daemon(self):
        self.daemon.start(wrapper=self.wrapper)
        self.daemon.wait_online()

    def start_console(self):
        self.reader = ScreenReader(self.wrapper)
        self.addCleanup(self.reader.close)

    def follow(self, kind, words, next_kind):
        if kind == "daemon":
            self.start_daemon()
        elif kind == "console":
            self.start_console()
        elif kind == "prints":
            shown = [self.daemon.error_line() for _ in range(2)]
            self.assertIn(words[0], shown)
        elif kind == "status":
            self.assertIn(words[0], self.last["status"])
        else:
            if kind == "type":
                words = (words[1], words[0])  # the field, then the text
            self.last = self.reader.do(kind, *words)
            self.assertEqual(self.last["error"], "", (kind, words))
            # A dialog left open is one the recipe does not mention, unless its next phrase
            # works in it.
            if "dialog" in self.last and next_kind not in ("type", "press", "choose", "check"):
                self.fail("after %s %r the console shows %r" % (kind, words, self.last["dialog"]))

    def ftp(self, command):
        done = subprocess.run(["bash", "-c", command], cwd=self.here, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=120 * SLOWDOWN)
        self.assertEqual(done.returncode, 0, "%s: %s" % (command, done.stderr.decode()))
        return done.stdout.decode()

    def test_the_recipe_makes_a_user_that_lists_downloads_and_uploads_at_full_speed(self):
        self.assertEqual(len(COMMANDS), 3, "one command that lists, one that downloads, one that uploads")
        listing, download, upload = COMMANDS
        downloaded = re.search(r"ftp://[^/]+/(\S+)", download).group(1)
        uploaded = re.search(r"-T (\S+)", upload).group(1)
        # 3 MB, 150 s at the limit of a server or a user that nobody changed.
        content = os.urandom(3 << 20)
        with open(os.path.join(self.served, downloaded), "wb") as f:
            f.write(content)
        with open(os.path.join(self.here, uploaded), "w") as f:
            f.write("notes of the day\n")

        kinds = [kind for actions in RECIPE for kind, _ in actions]
        actions = [action for step in RECIPE for action in step]
        for n, (kind, words) in enumerate(actions):
            self.follow(kind, words, kinds[n + 1] if n + 1 < len(kinds) else None)
        self.reader.close()

        # What the recipe set, as the daemon holds it.
        admin = Console()
        for request, reply in [("SOPT GET MaxDownSpeed", "POSITIVE 0"),
                               ("SOPT GET MaxUpSpeed", "POSITIVE 0"),
                               ("USER GET 1 MaxDownSpeed", "POSITIVE 0"),
                               ("USER GET 1 MaxUpSpeed", "POSITIVE 0"),
                               ("USER GET 1 StartPath", "POSITIVE C:/srv/ftp")]:
            self.assertEqual(admin.exchange(request), [reply], request)
        admin.close()

        names = [line.split(" ")[-1] for line in self.ftp(listing).splitlines()]
        self.assertIn(downloaded, names)
        self.ftp(download)
        with open(os.path.join(self.here, downloaded), "rb") as f:
            self.assertEqual(f.read(), content)
        self.ftp(upload)
        with open(os.path.join(self.served, uploaded)) as f:
            self.assertEqual(f.read(), "notes of the day\n")

        # "Zapisz trwale" stored it: even a daemon killed without its orderly save keeps the user.
        self.daemon.signal(signal.SIGKILL)
        self.daemon.exit_code()
        self.daemon.close()
        self.start_daemon()
        self.assertEqual(self.daemon.error_line(), "Server has been started on 127.0.0.1:21.")
        self.assertIn(uploaded, self.ftp(listing))


if __name__ == "__main__":
    unittest.main()
