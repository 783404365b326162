#!/usr/bin/env python3
"""The server away under Xvfb, behind a relay of the script's own that it stops and starts: at
start the error box comes once, then moves and a find bring no box; the program connects again
by itself (in the background, every 30 s) and Modify opens the first customer. Later, the server
gone while the bar stands on a customer: again no box, and once it is back Modify opens that
customer. (What the bar says is tested offscreen in tests/app/reconnect_test.cpp.)"""
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import FORM_LEFT, FORM_TOP, Backend, Screen, block_bounds, stop  # noqa: E402

# The program tries again every 30 s: a little more than that, on a loaded machine.
RETRY_WAIT = 45


class Relay:
    """A TCP relay on loopback to the test server; stop() cuts every link through it."""

    def __init__(self, target):
        self.target = target
        probe = socket.socket()
        probe.bind(("127.0.0.1", 0))
        self.port = probe.getsockname()[1]
        probe.close()
        self.listener = None
        self.links = []
        self.accepted = 0
        self.lock = threading.Lock()

    def start(self):
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", self.port))
        self.listener.listen(16)
        threading.Thread(target=self._accept, args=(self.listener,), daemon=True).start()

    def stop(self):
        listener, self.listener = self.listener, None
        if listener:
            # Closing alone leaves an accept() under way in the other thread waiting on the
            # socket, which then lets one more link through to the server that is "away".
            try:
                listener.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            listener.close()
        with self.lock:
            links, self.links = self.links, []
        for s in links:
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            s.close()

    def _accept(self, listener):
        while True:
            try:
                desk, _ = listener.accept()
            except OSError:
                return
            server = socket.create_connection(("127.0.0.1", self.target))
            with self.lock:
                self.links += [desk, server]
                self.accepted += 1
            for a, b in ((desk, server), (server, desk)):
                threading.Thread(target=self._pump, args=(a, b), daemon=True).start()

    @staticmethod
    def _pump(src, dst):
        try:
            while True:
                data = src.recv(65536)
                if not data:
                    break
                dst.sendall(data)
        except OSError:
            pass
        for s in (src, dst):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def wait_link(self, since, timeout):
        """Waits until the program makes a link through the relay after `since` links."""
        end = time.time() + timeout
        while time.time() < end:
            if self.accepted > since:
                return True
            time.sleep(0.2)
        return False


def main():
    args = e2e.arguments()
    if args.backend == "sqlite":
        raise SystemExit("a file has no server to go away: run with pg or mariadb")

    work = tempfile.mkdtemp(prefix="custmaint-e2e-reconnect-")
    screen = None
    app = None
    relay = None
    try:
        exe, layout, n = e2e.install_program(args, work)
        backend = Backend(args.backend, args.source, args.state, work)
        backend.prepare()
        codes = backend.query("SELECT CustCode FROM Customer ORDER BY CustCode").split()
        ini = os.path.join(work, "odbc.ini")
        text = open(ini).read()
        relay = Relay(int(re.search(r"^Port = (\d+)$", text, re.M).group(1)))
        with open(ini, "w") as f:
            f.write(re.sub(r"^Port = \d+$", "Port = %d" % relay.port, text, flags=re.M))

        box = block_bounds(layout, "GroupBox1")

        def at(name, dx=10):
            b = block_bounds(layout, name)
            return (FORM_LEFT + box["Left"] + b["Left"] + dx,
                    FORM_TOP + box["Top"] + b["Top"] + b.get("Height", 21) // 2)

        modify = (FORM_LEFT + 312 + 37, FORM_TOP + 24 + 12)

        def modify_shows(code, where):
            screen.click(*modify)
            end = time.time() + 20
            shown = None
            while time.time() < end:
                time.sleep(0.5)
                shown = screen.copy_field(*at(n("CustCode")))
                if shown == code:
                    break
            if shown != code:
                raise SystemExit("%s: Modify showed %r, not %s" % (where, shown, code))
            screen.click(*at("Cancel", dx=30))

        def no_box_while_away(where):
            # A find (typed, then the pause), which asks the server, then moves: the bar says
            # it; no box comes up.
            screen.click(FORM_LEFT + 600, FORM_TOP + 300)
            screen.xdo("key", "ctrl+f")
            time.sleep(0.3)
            screen.type("Z")
            time.sleep(1.0)
            screen.click(FORM_LEFT + 600, FORM_TOP + 300)
            screen.xdo("key", "ctrl+Next")
            screen.xdo("key", "ctrl+End")
            if not screen.no_box("custmaint", wait=2.0):
                raise SystemExit("%s: a box came up: %r" % (where, screen.read_box("custmaint")))

        screen = Screen()
        env = dict(screen.env(), ODBCINI=ini)
        env.pop("QT_QPA_PLATFORM", None)
        app = subprocess.Popen([exe], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

        # Away at start: the error box, once.
        said = screen.read_box("custmaint")
        if not said.strip():
            raise SystemExit("the start-up box said nothing")
        screen.wait_window("Form1")
        time.sleep(0.5)
        no_box_while_away("at start")

        # Back: the program connects by itself; Modify opens the first customer.
        links = relay.accepted
        relay.start()
        if not relay.wait_link(links, RETRY_WAIT):
            raise SystemExit("the program did not try again by itself")
        time.sleep(1.0)
        modify_shows(codes[0], "back after start")

        # On the third customer, the server goes away; no box; back by itself, on that customer.
        screen.click(FORM_LEFT + 600, FORM_TOP + 300)
        screen.xdo("key", "ctrl+Next")
        time.sleep(0.5)
        screen.xdo("key", "ctrl+Next")
        time.sleep(0.5)
        relay.stop()
        no_box_while_away("gone later")
        links = relay.accepted
        relay.start()
        if not relay.wait_link(links, RETRY_WAIT):
            raise SystemExit("the program did not try again by itself after the server went")
        time.sleep(1.0)
        modify_shows(codes[2], "back later")

        if app.poll() is not None:
            raise SystemExit("the program ended: %s" % app.stderr.read().decode(errors="replace"))
        print("e2e reconnect %s: away at start and later, no box after the first; back by itself on the"
              " customer it stood on" % args.backend)
    finally:
        stop(app)
        if screen:
            screen.close()
        if relay:
            relay.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
