#!/usr/bin/env python3
"""Drives the built program under Xvfb as a clerk would: Modify, type, Confirm, answer the
message; then Add. Checks the rows in the database afterwards, an absent date included. Then two clerks: another
connection changes a field, and the save tells why it fails; an over-long key cannot be typed;
a duplicate key is named. Then the keyboard in a panel opened by a button, and a command over a
panel that holds changes."""
import argparse
import glob
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

FORM_LEFT, FORM_TOP = 202, 137  # the main form's place on a screen without a window manager


def sh(*args, **kw):
    return subprocess.run(args, check=True, text=True, capture_output=True, **kw).stdout


def block_bounds(layout_text, name):
    """Left and Top of a block of the shipped layout, and of its group box."""
    match = re.search(r"^object %s: \w+\r?\n(.*?)^end" % re.escape(name), layout_text, re.S | re.M)
    if not match:
        raise SystemExit("layout has no block %s" % name)
    values = dict(re.findall(r"^\s*(Left|Top|Width|Height) = (-?\d+)", match.group(1), re.M))
    return {k: int(v) for k, v in values.items()}


class Backend:
    def __init__(self, name, source, state, work):
        self.name, self.source, self.state, self.work = name, source, state, work
        self.pg = {}
        self.my = {}
        if name == "pg":
            self.pg = self.read_env(os.path.join(state, "pg.env"))
        elif name == "mariadb":
            self.my = self.read_env(os.path.join(state, "mariadb.env"))

    @staticmethod
    def read_env(path):
        values = {}
        for line in open(path):
            key, _, value = line.strip().partition("=")
            values[key] = value.strip("'\"")
        return values

    def prepare(self):
        schema = os.path.join(self.source, "demo", "schema.sql")
        rows = os.path.join(self.source, "demo", "customers.sql")
        if self.name == "sqlite":
            self.db = os.path.join(self.work, "projectmanage.db")
            sh(os.path.join(self.source, "scripts", "demo-db.sh"), self.db)
            # In this system's multiarch folder, as scripts/odbc-driver.sh finds it.
            driver = sorted(glob.glob("/usr/lib/*/odbc/libsqlite3odbc.so"))[0]
            ini = "[Account]\nDriver = %s\nDatabase = %s\nLongNames = 0\nTimeout = 5000\nJournalMode = WAL\n" % (driver, self.db)
            with open(os.path.join(self.work, "odbc.ini"), "w") as f:
                f.write(ini)
        elif self.name == "mariadb":
            self.mariadb("DROP TABLE IF EXISTS Customer")
            for path in (schema, rows):
                with open(path) as f:
                    subprocess.run(self.mariadb_args(), stdin=f, check=True, text=True, capture_output=True)
            shutil.copy(os.path.join(self.state, "odbc-mariadb.ini"), os.path.join(self.work, "odbc.ini"))
        else:
            self.psql("DROP TABLE IF EXISTS Customer")
            for path in (schema, rows):
                self.psql_file(path)
            shutil.copy(os.path.join(self.state, "odbc-pg.ini"), os.path.join(self.work, "odbc.ini"))

    def mariadb_args(self):
        # The test server's administrator, by its socket; the program itself goes by ODBC.
        return ["mariadb", "--no-defaults", "-N", "-B", "--default-character-set=utf8mb4",
                "--socket=" + self.my["MYSOCK"], "-u" + self.my["MYADMIN"], "projectmanage"]

    def mariadb(self, sql):
        return subprocess.run(self.mariadb_args() + ["-e", sql], check=True, text=True, capture_output=True).stdout

    def psql_env(self):
        return dict(os.environ, PGPASSWORD=self.pg["PGPASS"])

    def psql_args(self):
        return ["psql", "-X", "-q", "-At", "-v", "ON_ERROR_STOP=1", "-h", self.pg["PGSOCK"], "-p", self.pg["PGPORT"],
                "-U", "custmaint", "-d", "projectmanage"]

    def psql(self, sql):
        return subprocess.run(self.psql_args() + ["-c", sql], check=True, text=True, capture_output=True,
                              env=self.psql_env()).stdout

    def psql_file(self, path):
        subprocess.run(self.psql_args() + ["-f", path], check=True, text=True, capture_output=True, env=self.psql_env())

    def query(self, sql):
        if self.name == "sqlite":
            return sh("sqlite3", self.db, sql).strip()
        if self.name == "mariadb":
            return self.mariadb(sql).strip()
        return self.psql(sql).strip()


class Screen:
    def __init__(self):
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                     pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                raise SystemExit("Xvfb did not start")
            number += chunk
        os.close(read)
        self.display = ":" + number.decode().strip()

    def env(self):
        return dict(os.environ, DISPLAY=self.display)

    def xdo(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env(), text=True, capture_output=True).stdout

    def wait_window(self, title, timeout=30):
        end = time.time() + timeout
        while time.time() < end:
            ids = self.xdo("search", "--onlyvisible", "--name", "^%s$" % title).split()
            if ids:
                return ids[0]
            time.sleep(0.2)
        # What stands on the screen instead (an error box, a window of another name) says why.
        shown = [self.xdo("getwindowname", w).strip()
                 for w in self.xdo("search", "--onlyvisible", "--name", ".").split()]
        raise SystemExit("no window %r appeared; on the screen: %r" % (title, shown))

    def wait_gone(self, title, timeout=15):
        end = time.time() + timeout
        while time.time() < end:
            if not self.xdo("search", "--onlyvisible", "--name", "^%s$" % title).split():
                return
            time.sleep(0.2)
        raise SystemExit("window %r stayed" % title)

    def give_up(self, title):
        """Answers 是 to the question whether to give up unsaved changes (否 is its default)."""
        question = self.wait_window(title)
        time.sleep(0.3)
        self.xdo("windowfocus", "--sync", question)
        self.xdo("key", "Tab", "Return")  # from 否 to 是
        self.wait_gone(title)

    def answer(self, title):
        """Presses the default button of the message box with that title."""
        window = self.wait_window(title)
        time.sleep(0.3)
        self.xdo("windowfocus", "--sync", window)
        self.xdo("key", "Return")
        self.wait_gone(title)

    def click(self, x, y, repeat=1):
        # "--sync" waits until the pointer has moved, which it never does when it already
        # stands there (xdotool then gives up after 15 s): step beside it first.
        self.xdo("mousemove", str(x), str(y + 1))
        self.xdo("mousemove", "--sync", str(x), str(y))
        self.xdo("click", "--repeat", str(repeat), "--delay", "80", "1")
        time.sleep(0.3)

    def clipboard(self):
        """The text on the clipboard, read as another X client would."""
        code = ("import tkinter\nr = tkinter.Tk()\nr.withdraw()\n"
                "print(r.clipboard_get(type='UTF8_STRING'))\nr.destroy()\n")
        return subprocess.run([sys.executable, "-c", code], env=self.env(), text=True,
                              capture_output=True).stdout

    def read_box(self, title):
        """Copies the text of the message box with that title (Ctrl+C, as a clerk would for a
        help desk), then presses its default button."""
        window = self.wait_window(title)
        time.sleep(0.3)
        self.xdo("windowfocus", "--sync", window)
        self.xdo("key", "ctrl+c")
        time.sleep(0.3)
        text = self.clipboard()
        self.xdo("key", "Return")
        self.wait_gone(title)
        return text

    def copy_field(self, x, y):
        """The text of the edit at (x, y), through the clipboard."""
        self.click(x, y)
        self.xdo("key", "ctrl+a", "ctrl+c")
        time.sleep(0.3)
        return self.clipboard().strip()

    def type(self, text):
        self.xdo("type", "--delay", "30", text)
        time.sleep(0.2)

    def origin(self, title="Form1"):
        """Where the window's client area stands on the screen (a window manager frames it).
        xwininfo's absolute place: xdotool's geometry of a framed window is off by the frame."""
        window = self.wait_window(title)
        info = subprocess.run(["xwininfo", "-id", window], env=self.env(), text=True, capture_output=True).stdout
        place = dict(re.findall(r"Absolute upper-left (X|Y):\s*(-?\d+)", info))
        return int(place["X"]), int(place["Y"])

    def no_box(self, title, wait=1.0):
        """True when no window of that title comes up within `wait` seconds."""
        time.sleep(wait)
        return not self.xdo("search", "--onlyvisible", "--name", "^%s$" % title).split()

    def close(self):
        self.xvfb.terminate()
        self.xvfb.wait(timeout=10)


def stop(app):
    """Ends a started program that is still running."""
    if app and app.poll() is None:
        # Under strace the program is strace's child: end the program, and strace ends with it.
        try:
            with open("/proc/%d/task/%d/children" % (app.pid, app.pid)) as f:
                for child in f.read().split():
                    os.kill(int(child), signal.SIGTERM)
        except OSError:
            pass
        app.send_signal(signal.SIGTERM)
        try:
            app.wait(timeout=10)
        except subprocess.TimeoutExpired:
            app.kill()
            app.wait()


def find_flow(screen, backend, at, n):
    """The record bar: Ctrl+F, part of a Chinese name, Enter on the pick; an edit, Confirm; the
    bar still on that customer, so that Next and Modify reach the one after it."""
    def focus_form():
        # An empty spot of the form (the group box is hidden): the window takes the keys.
        screen.click(FORM_LEFT + 600, FORM_TOP + 300)

    target = backend.query("SELECT CustCode FROM Customer WHERE CustName LIKE '%海產%'")
    following = backend.query("SELECT MIN(CustCode) FROM Customer WHERE CustCode > '%s'" % target)
    def pick_list_shown(timeout):
        # The pause, then the pick list: a window of the program's own beside the form (found
        # by its class, since under strace the started process is not the program).
        end = time.time() + timeout
        while time.time() < end:
            time.sleep(0.3)
            if len(screen.xdo("search", "--onlyvisible", "--class", "custmaint").split()) >= 2:
                return True
        return False

    focus_form()
    screen.xdo("key", "ctrl+f")
    time.sleep(0.3)
    screen.type("海產")
    # A slow program (under strace) may read a typed Chinese character after xdotool has taken
    # back the key it lent it: then type again, slower, into the field itself.
    for delay in (200, 500):
        if pick_list_shown(5):
            break
        screen.click(FORM_LEFT + 600, FORM_TOP + 551 + 17)
        screen.xdo("key", "ctrl+a", "BackSpace")
        screen.xdo("type", "--delay", str(delay), "海產")
    else:
        if not pick_list_shown(5):
            raise SystemExit("no pick list appeared for 海產")
    # A find still running shows the list with "searching" alone, where Enter chooses nothing.
    time.sleep(2)
    def rename(name, code):
        """Types a new name into the open panel, confirms, and gives what the row holds then."""
        time.sleep(0.8)
        screen.click(*at(n("CustName")), repeat=3)
        screen.type(name)
        screen.click(*at("Confirm", dx=30))
        screen.answer("custmaint")
        return backend.query("SELECT CustName FROM Customer WHERE CustCode = '%s'" % code)

    screen.xdo("key", "Return")
    stored = rename("Harbour Seafood", target)
    if stored != "Harbour Seafood":
        raise SystemExit("the customer found was not the one modified: %s has %r" % (target, stored))

    focus_form()
    screen.xdo("key", "ctrl+Next")
    time.sleep(0.5)
    screen.click(FORM_LEFT + 312 + 37, FORM_TOP + 24 + 12)
    stored = rename("After Next", following)
    if stored != "After Next":
        raise SystemExit("Next did not move from %s to %s (it has %r)" % (target, following, stored))


def panel_keys_flow(screen, backend, layout, n, where):
    """A panel opened with the mouse takes the keys at once, in the field the clerk starts
    with; Esc and a command over a panel that holds changes ask first, and 否 keeps it."""
    left, top = screen.origin()
    box = block_bounds(layout, "GroupBox1")

    def at(name, dx=10):
        b = block_bounds(layout, name)
        return left + box["Left"] + b["Left"] + dx, top + box["Top"] + b["Top"] + b.get("Height", 21) // 2

    modify = (left + 312 + 37, top + 24 + 12)
    add = (left + 400 + 37, top + 24 + 12)
    name = "Keys %s" % where

    # The window active first, as the clerk's is while working in it (an empty spot of the form).
    screen.click(left + 600, top + 300)
    time.sleep(0.5)
    # Modify by the mouse, then only keys: the name (past the code) takes the typing, and
    # Ctrl+Enter confirms.
    screen.click(*modify)
    time.sleep(0.8)
    # The window has the keys as the click gave it them (a window manager may take a moment).
    screen.xdo("windowfocus", "--sync", screen.wait_window("Form1"))
    time.sleep(0.5)
    screen.xdo("key", "ctrl+a")
    screen.type(name)
    screen.xdo("key", "ctrl+Return")
    screen.answer("custmaint")
    if backend.query("SELECT COUNT(*) FROM Customer WHERE CustName = '%s'" % name) != "1":
        raise SystemExit("%s: the keys typed after Modify did not reach the name: %r" % (
            where, backend.query("SELECT CustCode || ' ' || CustName FROM Customer WHERE CustName LIKE '%%Keys%%'"
                                 " OR CustCode LIKE '%%eys%%'")))

    # Add by the mouse: the code takes the typing; Esc asks, and 否 (the default) keeps it.
    code = "Z81"
    screen.click(*add)
    time.sleep(0.8)
    screen.xdo("windowfocus", "--sync", screen.wait_window("Form1"))
    time.sleep(0.5)
    screen.type(code)
    screen.xdo("key", "Escape")
    screen.answer("custmaint")
    shown = screen.copy_field(*at(n("CustCode")))
    if shown != code:
        raise SystemExit("%s: after Esc and 否 the code field holds %r" % (where, shown))

    # 修改 over it asks too; 是 builds the Modify panel, with no error box.
    screen.click(*modify)
    screen.give_up("custmaint")
    time.sleep(0.8)
    if not screen.no_box("custmaint"):
        raise SystemExit("%s: an error box came up after 是" % where)
    shown = screen.copy_field(*at(n("CustCode")))
    if shown in ("", code):
        raise SystemExit("%s: 是 did not bring the Modify panel (the code field holds %r)" % (where, shown))
    # Unchanged, it gives way to Add without a question; Add's empty code takes the typing.
    screen.click(*add)
    if not screen.no_box("custmaint"):
        raise SystemExit("%s: Add over an unchanged panel asked" % where)
    screen.type("Q9")
    shown = screen.copy_field(*at(n("CustCode")))
    if shown != "Q9":
        raise SystemExit("%s: Add over the Modify panel did not start on an empty code (%r)" % (where, shown))
    # Esc asks over the typed code; 是 gives it up.
    screen.xdo("key", "Escape")
    question = screen.wait_window("custmaint")
    time.sleep(0.3)
    screen.xdo("windowfocus", "--sync", question)
    screen.xdo("key", "Tab", "Return")
    screen.wait_gone("custmaint")
    # Modify again, unchanged: Esc closes it without a question.
    screen.click(*modify)
    time.sleep(0.8)
    screen.xdo("key", "Escape")
    if not screen.no_box("custmaint"):
        raise SystemExit("%s: Esc on an unchanged panel asked" % where)
    if backend.query("SELECT COUNT(*) FROM Customer WHERE CustCode = '%s'" % code) != "0":
        raise SystemExit("%s: the panel given up was saved" % where)



def arguments(extra=None):
    """The options ctest passes to every end-to-end script; `extra` adds a script's own."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--backend", choices=["sqlite", "pg", "mariadb"], required=True)
    parser.add_argument("--exe", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--state", required=True)
    if extra:
        extra(parser)
    return parser.parse_args()


def install_program(args, work):
    """Copies the program into `work` with the layouts as the build ships them beside it (it
    reads its layouts beside itself; CustPanel-pg.txt is made there for PostgreSQL). Returns the
    executable, the customer layout's text, and how the backend spells a field's name."""
    exe = os.path.join(work, "custmaint")
    shutil.copy(args.exe, exe)
    forms = os.path.join(work, "ModifyForm")
    shutil.copytree(os.path.join(os.path.dirname(args.exe), "ModifyForm"), forms)
    if args.backend == "pg":
        shutil.copy(os.path.join(forms, "CustPanel-pg.txt"), os.path.join(forms, "CustPanel.txt"))
    layout = open(os.path.join(forms, "CustPanel.txt"), "rb").read().decode("cp950")
    n = (lambda name: name.lower()) if args.backend == "pg" else (lambda name: name)
    return exe, layout, n

def main():
    args = arguments(lambda parser: parser.add_argument(
        "--trace", help="run the program under strace, recording the files it opens here"))

    work = tempfile.mkdtemp(prefix="custmaint-e2e-")
    screen = None
    app = None
    try:
        exe, layout, n = install_program(args, work)

        backend = Backend(args.backend, args.source, args.state, work)
        backend.prepare()
        first = backend.query("SELECT CustCode FROM Customer ORDER BY CustCode LIMIT 1")
        # The first customer has no opening date: it must still have none after the Modify.
        backend.query("UPDATE Customer SET StartDate = NULL WHERE CustCode = '%s'" % first)

        box = block_bounds(layout, "GroupBox1")

        def at(name, dx=10, dy=None):
            b = block_bounds(layout, name)
            return (FORM_LEFT + box["Left"] + b["Left"] + dx,
                    FORM_TOP + box["Top"] + b["Top"] + (dy if dy is not None else b.get("Height", 21) // 2))

        screen = Screen()
        env = dict(screen.env(), ODBCINI=os.path.join(work, "odbc.ini"))
        env.pop("QT_QPA_PLATFORM", None)
        command = [exe]
        if args.trace:
            command = ["strace", "-f", "-qq", "-e", "trace=openat,open,execve", "-e", "signal=none", "-o", args.trace,
                       exe]
        app = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        screen.wait_window("Form1")
        time.sleep(0.5)

        # Modify: the panel shows the first customer; change the name and confirm.
        screen.click(FORM_LEFT + 312 + 37, FORM_TOP + 24 + 12)
        time.sleep(0.8)
        screen.click(*at(n("CustName")), repeat=3)
        screen.type("E2E Trading Co")
        screen.click(*at("Confirm", dx=30))
        screen.answer("custmaint")
        stored = backend.query("SELECT CustName FROM Customer WHERE CustCode = '%s'" % first)
        if stored != "E2E Trading Co":
            raise SystemExit("Modify stored %r for %s" % (stored, first))
        undated = backend.query("SELECT COUNT(*) FROM Customer WHERE CustCode = '%s' AND StartDate IS NULL" % first)
        if undated != "1":
            raise SystemExit("Modify gave %s an opening date it did not have" % first)

        modify = (FORM_LEFT + 312 + 37, FORM_TOP + 24 + 12)
        add = (FORM_LEFT + 400 + 37, FORM_TOP + 24 + 12)

        def wait_filled(code):
            """Waits until Modify's panel shows the customer (a loaded machine may be slow)."""
            end = time.time() + 20
            while screen.copy_field(*at(n("CustCode"))) != code:
                if time.time() > end:
                    raise SystemExit("Modify did not show %s" % code)
                time.sleep(0.3)

        # Two clerks: the other one changes the phone while this one has the panel open.
        screen.click(*modify)
        wait_filled(first)
        backend.query("UPDATE Customer SET Phone = '09-1111' WHERE CustCode = '%s'" % first)
        screen.click(*at(n("Phone")), repeat=3)
        screen.type("02-2222")
        screen.click(*at("Confirm", dx=30))
        said = screen.read_box("custmaint")
        for part in ("維護失敗", "電話號碼", "09-1111", "02-2222"):
            if part not in said:
                raise SystemExit("the failed save did not say %r: %r" % (part, said))
        # Cancel, and Modify again: the panel shows the phone stored now, and the save goes through.
        screen.click(*at("Cancel", dx=30))
        screen.click(*modify)
        wait_filled(first)
        shown = screen.copy_field(*at(n("Phone")))
        if shown != "09-1111":
            raise SystemExit("Modify again showed the phone %r" % shown)
        screen.click(*at(n("Phone")), repeat=3)
        screen.type("02-3333")
        screen.click(*at("Confirm", dx=30))
        screen.answer("custmaint")
        stored = backend.query("SELECT Phone FROM Customer WHERE CustCode = '%s'" % first)
        if stored != "02-3333":
            raise SystemExit("the second Modify stored the phone %r" % stored)

        def add_and_confirm(*fields):
            """Add, each (field, text) typed into the empty panel, then Confirm."""
            screen.click(*add)
            time.sleep(0.8)
            for field, text in fields:
                screen.click(*at(n(field)), repeat=3)
                screen.type(text)
            screen.click(*at("Confirm", dx=30))

        # Add: a new customer from an empty panel.
        add_and_confirm(("CustCode", "Z9001"), ("CustName", "Added by E2E"))
        screen.answer("custmaint")
        stored = backend.query("SELECT CustName FROM Customer WHERE CustCode = 'Z9001'")
        if stored != "Added by E2E":
            raise SystemExit("Add stored %r" % stored)

        # An over-long key cannot be typed beyond its size: what is shown is what is stored.
        add_and_confirm(("CustCode", "ABCDEFGHIJKLMNOP"), ("CustName", "Long key"))
        screen.answer("custmaint")
        stored = backend.query("SELECT CustCode FROM Customer WHERE CustName = 'Long key'")
        if stored != "ABCDEFGHIJ":
            raise SystemExit("the over-long key was stored as %r" % stored)

        # A duplicate key names the field and the value.
        add_and_confirm(("CustCode", first))
        said = screen.read_box("custmaint")
        for part in ("維護失敗", "客戶代號", first):
            if part not in said:
                raise SystemExit("the duplicate key was not named (%r): %r" % (part, said))
        screen.click(*at("Cancel", dx=30))

        if app.poll() is not None:
            raise SystemExit("the program ended: %s" % app.stderr.read().decode(errors="replace"))
        find_flow(screen, backend, at, n)
        if app.poll() is not None:
            raise SystemExit("the program ended: %s" % app.stderr.read().decode(errors="replace"))
        panel_keys_flow(screen, backend, layout, n, "no window manager")
        if app.poll() is not None:
            raise SystemExit("the program ended: %s" % app.stderr.read().decode(errors="replace"))
        print("e2e %s: Modify and Add stored their rows; two clerks, an over-long key and a duplicate key told"
              " the truth; find, Modify and Next reached their customers; a panel opened by a button took"
              " the keys, and unsaved changes were asked about" % args.backend)
    finally:
        stop(app)
        if screen:
            screen.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
