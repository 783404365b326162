#!/usr/bin/env python3
"""The history window of the built program under Xvfb: a save's entries, and its value put back
from the window (written to the history as 還原), on each backend."""
import os
import pwd
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import FORM_LEFT, FORM_TOP, Backend, Screen, block_bounds, stop  # noqa: E402

# The window's buttons: fixed sizes in a row at its bottom-left, 10 px from its edges.
VALUE_BUTTON = 70  # 還原這個值; 還原這次儲存 follows at 200


def geometry(screen, window):
    out = screen.xdo("getwindowgeometry", "--shell", window)
    values = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def main():
    args = e2e.arguments()

    work = tempfile.mkdtemp(prefix="custmaint-history-")
    screen = None
    app = None
    try:
        exe, layout, n = e2e.install_program(args, work)

        backend = Backend(args.backend, args.source, args.state, work)
        backend.prepare()
        backend.query("DELETE FROM CustomerHistory")
        first = backend.query("SELECT CustCode FROM Customer ORDER BY CustCode LIMIT 1")
        name = backend.query("SELECT CustName FROM Customer WHERE CustCode = '%s'" % first)
        clerk = pwd.getpwuid(os.getuid()).pw_name

        box = block_bounds(layout, "GroupBox1")

        def at(field, dx=10):
            b = block_bounds(layout, field)
            return (FORM_LEFT + box["Left"] + b["Left"] + dx, FORM_TOP + box["Top"] + b["Top"] + b.get("Height", 21) // 2)

        screen = Screen()
        env = dict(screen.env(), ODBCINI=os.path.join(work, "odbc.ini"))
        env.pop("QT_QPA_PLATFORM", None)
        app = subprocess.Popen([exe], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        form = screen.wait_window("Form1")
        time.sleep(0.5)

        # A save: the name changes.
        screen.click(FORM_LEFT + 312 + 37, FORM_TOP + 24 + 12)
        time.sleep(0.8)
        screen.click(*at(n("CustName")), repeat=3)
        screen.type("History Co")
        screen.click(*at("Confirm", dx=30))
        screen.answer("custmaint")
        rows = backend.query("SELECT SaveKind, OldValue, NewValue, Clerk FROM CustomerHistory WHERE CustCode = '%s'" % first)
        if "修改" not in rows or "History Co" not in rows or clerk not in rows:
            raise SystemExit("the save wrote the history %r" % rows)

        # Ctrl+H: the window of the customer, its newest entry chosen; put the value back.
        screen.xdo("windowfocus", "--sync", form)
        screen.xdo("key", "ctrl+h")
        title = "修改紀錄 — %s" % first
        window = screen.wait_window(title)
        time.sleep(0.5)
        x, y, _, height = geometry(screen, window)
        screen.click(x + VALUE_BUTTON, y + height - 25)
        said = screen.read_box("custmaint")
        if "維護完成" not in said:
            raise SystemExit("the restore said %r" % said)
        stored = backend.query("SELECT CustName FROM Customer WHERE CustCode = '%s'" % first)
        if stored != name:
            raise SystemExit("the restore stored %r instead of %r" % (stored, name))
        kinds = backend.query("SELECT SaveKind FROM CustomerHistory WHERE CustCode = '%s' ORDER BY SaveNo" % first)
        if kinds.split() != ["修改", "還原"]:
            raise SystemExit("the history holds the saves %r" % kinds)

        print("history e2e passed on", args.backend)
    finally:
        stop(app)
        if screen:
            screen.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
