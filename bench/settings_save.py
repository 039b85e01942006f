#!/usr/bin/env python3
"""How long the daemon takes to save and to load large settings (not run by CI).

Starts the daemon (build/daemon/VortanDaemon) with LINKS server links, as many virtual paths
and USERS users with stored password hashes, then times, for the data file and for the registry
store: "SERVER SAVEDATA" (a save replacing the same settings, as every save after the first
does), and a restart up to the FTP greeting. The settings lock is held through a save, so an
FTP client waits that long for its greeting.
Usage: bench/settings_save.py [links=32767] [users=3000]
"""

import os
import queue
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_daemon import daemon_harness, start  # noqa: E402


# A yescrypt hash, as a save stores it; clear passwords would be hashed at the first load.
HASH = "$y$j9T$Q9BMLT9nHAS5wdcbIvfyp/$C.pnV3gPeAofU.bXvczA1hT2WuuySJ4CXJM32HoZuh5"


def timed_save(console):
    t0 = time.monotonic()
    reply = console.exchange("SERVER SAVEDATA")[-1]
    if reply != "POSITIVE":
        raise RuntimeError("SERVER SAVEDATA answered %r" % reply)
    return time.monotonic() - t0


def timed_restart(server):
    server.signal(signal.SIGTERM)
    server.exit_code(timeout=600)
    server.close()
    server.output = queue.Queue()  # the old process's lines end with its end of output
    t0 = time.monotonic()
    server.start()
    server.wait_online()
    while not daemon_harness.ftp_state(server.port).startswith("220"):
        time.sleep(0.05)
    return time.monotonic() - t0


def main():
    links = int(sys.argv[1]) if len(sys.argv) > 1 else 32767
    users = int(sys.argv[2]) if len(sys.argv) > 2 else 3000
    general = {"Link_%d" % n: "1|l%d|C:/links/%d|C:/srv/d%d" % (n, n, n)
               for n in range(1, links + 1)}
    general.update({"VirtPath_%d" % n: "1|v%d|C:/virtual/%d|C:/srv/v%d" % (n, n, n)
                    for n in range(1, links + 1)})
    server = start(general=general,
                   users=[{"Login": "u%05d" % i, "Password": HASH, "IPAccess_1": "1|*.*.*.*"}
                          for i in range(users)])
    try:
        console = daemon_harness.Console(timeout=600)
        print("%d links, %d virtual paths, %d users" % (links, links, users))
        for location, name in (("0", "data file"), ("1", "registry store")):
            assert console.exchange('SOPT SET DataLocation "%s"' % location)[-1].startswith(
                "POSITIVE")
            timed_save(console)  # the first save to a new place creates its keys
            save = timed_save(console)
            console.close()
            restart = timed_restart(server)
            console = daemon_harness.Console(timeout=600)
            print("%-15s save %6.2f s   restart to greeting %6.2f s" % (name, save, restart))
        console.close()
    finally:
        server.remove()


if __name__ == "__main__":
    main()
