#!/usr/bin/env python3
"""The keyboard focus as a clerk meets it, on a desktop without a window manager and with one
(openbox, started by this test on the test's own Xvfb): after a click on 修改 the first keys
reach the panel (the name takes the typing, Ctrl+Enter confirms), and after the 維護完成 box
closes the window has the keys back (Ctrl+H opens the history) without a click into it."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import Backend, Screen, stop  # noqa: E402


def start_openbox(screen):
    """Openbox on the screen, once it manages windows (it names itself on the root window)."""
    wm = subprocess.Popen(["openbox", "--sm-disable"], env=screen.env(), stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL)
    end = time.time() + 20
    while time.time() < end:
        said = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=screen.env(), text=True,
                              capture_output=True).stdout
        if "window id" in said:
            return wm
        if wm.poll() is not None:
            raise SystemExit("openbox ended at once (%d)" % wm.returncode)
        time.sleep(0.2)
    raise SystemExit("openbox did not start")


def round_of(args, work, exe, layout, n, backend, wm):
    where = "openbox" if wm else "no window manager"
    screen = Screen()
    manager = None
    app = None
    try:
        if wm:
            manager = start_openbox(screen)
        env = dict(screen.env(), ODBCINI=os.path.join(work, "odbc.ini"))
        env.pop("QT_QPA_PLATFORM", None)
        app = subprocess.Popen([exe], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        screen.wait_window("Form1")
        time.sleep(1.0)
        left, top = screen.origin()
        first = backend.query("SELECT CustCode FROM Customer ORDER BY CustCode LIMIT 1")
        name = "Focus %s" % ("WM" if wm else "bare")

        # The window active, as the clerk's is while working in it (an empty spot of the form),
        # then 修改 by the mouse and at once only keys: nobody asks for the window's focus.
        screen.click(left + 600, top + 300)
        time.sleep(0.5)
        screen.click(left + 312 + 37, top + 24 + 12)
        time.sleep(0.8)
        screen.xdo("key", "ctrl+a")
        screen.type(name)
        screen.xdo("key", "ctrl+Return")
        screen.answer("custmaint")
        stored = backend.query("SELECT CustName FROM Customer WHERE CustCode = '%s'" % first)
        if stored != name:
            raise SystemExit("%s: the keys typed after 修改 did not reach the name (it holds %r)" % (where, stored))

        # The box closed: the window has the keys again, with no click into it.
        time.sleep(0.5)
        screen.xdo("key", "ctrl+h")
        try:
            screen.wait_window("修改紀錄 — %s" % first, timeout=10)
        except SystemExit:
            raise SystemExit("%s: after the 維護完成 box closed, Ctrl+H did not reach the window" % where)
        if app.poll() is not None:
            raise SystemExit("%s: the program ended: %s" % (where, app.stderr.read().decode(errors="replace")))
    finally:
        stop(app)
        if manager and manager.poll() is None:
            manager.terminate()
            manager.wait(timeout=10)
        screen.close()


def main():
    args = e2e.arguments()
    work = tempfile.mkdtemp(prefix="custmaint-e2e-focus-")
    try:
        exe, layout, n = e2e.install_program(args, work)
        backend = Backend(args.backend, args.source, args.state, work)
        backend.prepare()
        for wm in (False, True):
            round_of(args, work, exe, layout, n, backend, wm)
        print("e2e focus %s: the panel took the keys after 修改, and the window took them back after the box,"
              " without a window manager and with openbox" % args.backend)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
