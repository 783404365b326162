#!/usr/bin/env python3
"""A clerk types a date into the empty date picker of the demo layout, reached with a click
and with Tab, and confirms: the database holds that date. Text that is no date fails the save
with the reason, leaves the stored value alone and the keys on the picker, where the clerk
mends it and confirms again."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402  (the end-to-end test's screen, backends and layout reading)

MODIFY = (e2e.FORM_LEFT + 312 + 37, e2e.FORM_TOP + 24 + 12)


def stored_date(backend, code):
    """The stored opening date as year-month-day, or "" for none."""
    value = backend.query("SELECT StartDate FROM Customer WHERE CustCode = '%s'" % code)
    return value[:10]


def main():
    args = e2e.arguments()

    work = tempfile.mkdtemp(prefix="custmaint-date-")
    screen = None
    app = None
    try:
        exe, layout, n = e2e.install_program(args, work)
        box = e2e.block_bounds(layout, "GroupBox1")

        def at(name, dx=10):
            b = e2e.block_bounds(layout, name)
            return (e2e.FORM_LEFT + box["Left"] + b["Left"] + dx,
                    e2e.FORM_TOP + box["Top"] + b["Top"] + b.get("Height", 21) // 2)

        backend = e2e.Backend(args.backend, args.source, args.state, work)
        backend.prepare()
        first = backend.query("SELECT CustCode FROM Customer ORDER BY CustCode LIMIT 1")

        screen = e2e.Screen()
        env = dict(screen.env(), ODBCINI=os.path.join(work, "odbc.ini"), LC_TIME="C")
        env.pop("QT_QPA_PLATFORM", None)
        env.pop("LC_ALL", None)  # the regional settings come from LC_TIME: year/month/day
        app = subprocess.Popen([exe], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        screen.wait_window("Form1")
        time.sleep(0.5)

        def open_undated():
            """The first customer without an opening date, in Modify's panel."""
            backend.query("UPDATE Customer SET StartDate = NULL WHERE CustCode = '%s'" % first)
            screen.click(*MODIFY)
            time.sleep(1.0)

        def confirm():
            screen.click(*at("Confirm", dx=30))

        # Reached with a click, and with Tab from the field before it.
        for reach, typed, expected in (("click", "2020/01/15", "2020-01-15"), ("tab", "20191231", "2019-12-31")):
            open_undated()
            if reach == "click":
                screen.click(*at(n("StartDate")))
            else:
                screen.click(*at(n("Category")))
                screen.xdo("key", "Tab")
                time.sleep(0.3)
            screen.type(typed)
            confirm()
            said = screen.read_box("custmaint")
            if "維護完成" not in said:
                raise SystemExit("the typed date (%s) was not saved: %r" % (reach, said))
            stored = stored_date(backend, first)
            if stored != expected:
                raise SystemExit("typed %r (reached by %s), stored %r" % (typed, reach, stored))

        # No date: refused with the reason, nothing stored; the keys stay on the picker.
        open_undated()
        screen.click(*at(n("StartDate")))
        screen.type("2020/13/45")
        confirm()
        said = screen.read_box("custmaint")
        for part in ("維護失敗", "開戶日期", "2020/13/45"):
            if part not in said:
                raise SystemExit("the refused date did not say %r: %r" % (part, said))
        if stored_date(backend, first) not in ("", "NULL"):
            raise SystemExit("a refused date stored %r" % stored_date(backend, first))
        time.sleep(0.5)
        screen.xdo("key", *(["BackSpace"] * 5))
        screen.type("01/16")
        confirm()
        said = screen.read_box("custmaint")
        if "維護完成" not in said:
            raise SystemExit("the mended date was not saved: %r" % said)
        stored = stored_date(backend, first)
        if stored != "2020-01-16":
            raise SystemExit("the mended date stored %r" % stored)

        if app.poll() is not None:
            raise SystemExit("the program ended: %s" % app.stderr.read().decode(errors="replace"))
        print("e2e %s: dates typed into an empty picker were stored; one that was no date was refused and mended"
              % args.backend)
    finally:
        e2e.stop(app)
        if screen:
            screen.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
