#!/usr/bin/env python3
"""A conflict between two clerks in the built program under Xvfb: the refusal box's 保留我的修改
keeps the panel, takes the other clerk's change, keeps this clerk's, and the next 確認 saves what
the clerk then sees; on each backend."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import FORM_LEFT, FORM_TOP, Backend, Screen, block_bounds, stop  # noqa: E402

MODIFY = (FORM_LEFT + 312 + 37, FORM_TOP + 24 + 12)


def main():
    args = e2e.arguments()

    work = tempfile.mkdtemp(prefix="custmaint-conflict-")
    screen = None
    app = None
    try:
        exe, layout, n = e2e.install_program(args, work)

        backend = Backend(args.backend, args.source, args.state, work)
        backend.prepare()
        first = backend.query("SELECT CustCode FROM Customer ORDER BY CustCode LIMIT 1")

        box = block_bounds(layout, "GroupBox1")

        def at(field, dx=10):
            b = block_bounds(layout, field)
            return (FORM_LEFT + box["Left"] + b["Left"] + dx, FORM_TOP + box["Top"] + b["Top"] + b.get("Height", 21) // 2)

        def stored(field):
            return backend.query("SELECT %s FROM Customer WHERE CustCode = '%s'" % (field, first))

        screen = Screen()
        env = dict(screen.env(), ODBCINI=os.path.join(work, "odbc.ini"))
        env.pop("QT_QPA_PLATFORM", None)
        app = subprocess.Popen([exe], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        screen.wait_window("Form1")
        time.sleep(0.5)

        screen.click(*MODIFY)
        end = time.time() + 20
        while screen.copy_field(*at(n("CustCode"))) != first:
            if time.time() > end:
                raise SystemExit("Modify did not show %s" % first)
            time.sleep(0.3)
        # The other clerk changes the phone and the fax; this one the phone and the contact.
        backend.query("UPDATE Customer SET Phone = '09-1111', Fax = '09-2222' WHERE CustCode = '%s'" % first)
        screen.click(*at(n("Phone")), repeat=3)
        screen.type("02-2222")
        screen.click(*at(n("Contact")), repeat=3)
        screen.type("E2E Contact")
        screen.click(*at("Confirm", dx=30))

        # The refusal box: its OK is the default; 保留我的修改 is reached with Tab, as a clerk
        # with the keyboard would (the details button may come first).
        kept = False
        for tabs in range(1, 4):
            window = screen.wait_window("custmaint")
            time.sleep(0.3)
            screen.xdo("windowfocus", "--sync", window)
            screen.xdo("key", *(["Tab"] * tabs + ["space"]))
            if not screen.no_box("custmaint", wait=1.0):
                screen.xdo("key", "Escape")  # the details opened: the box closes as OK
                screen.wait_gone("custmaint")
            if screen.copy_field(*at(n("Fax"))) == "09-2222":
                kept = True
                break
            screen.click(*at("Confirm", dx=30))  # OK kept the panel as it was: refused again
        if not kept:
            raise SystemExit("保留我的修改 was not reached in the refusal box")
        for field, shown in (("Phone", "02-2222"), ("Contact", "E2E Contact"), ("Fax", "09-2222")):
            value = screen.copy_field(*at(n(field)))
            if value != shown:
                raise SystemExit("after 保留我的修改 %s shows %r, not %r" % (field, value, shown))
        if stored("Phone") != "09-1111":
            raise SystemExit("保留我的修改 wrote the phone %r" % stored("Phone"))

        # The next 確認 saves what the clerk sees.
        screen.click(*at("Confirm", dx=30))
        said = screen.read_box("custmaint")
        if "維護完成" not in said:
            raise SystemExit("the save after 保留我的修改 said %r" % said)
        for field, value in (("Phone", "02-2222"), ("Contact", "E2E Contact"), ("Fax", "09-2222")):
            if stored(field) != value:
                raise SystemExit("the save stored %s = %r, not %r" % (field, stored(field), value))

        if app.poll() is not None:
            raise SystemExit("the program ended: %s" % app.stderr.read().decode(errors="replace"))
        print("conflict e2e passed on", args.backend)
    finally:
        stop(app)
        if screen:
            screen.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
