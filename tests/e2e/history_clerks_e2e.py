#!/usr/bin/env python3
"""Two clerks who are two accounts of this machine, each running the built program on a screen
of its own, on one database: both open the same customer and change its phone; the first
confirm wins, the second is refused with the value the first stored, and its own next save
goes through. The history names each account (from the system's user database, whatever USER
says), and the history window's 所有客戶 switch, filtered by 經手人, shows only that clerk's
entries. The test makes the two accounts and removes them; without the right to make accounts
(not root) it is skipped."""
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

SKIPPED = 77  # ctest's SKIP_RETURN_CODE for this script


def geometry(screen, window):
    out = screen.xdo("getwindowgeometry", "--shell", window)
    values = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


class Accounts:
    """Accounts of this machine made for the test, each with a home of its own under `work`;
    removed whole (home and group) by remove()."""

    def __init__(self, work):
        self.work = work
        self.names = []

    def make(self, tag):
        name = "cmh%d%s" % (os.getpid(), tag)  # unique beside other runs of this test
        home = os.path.join(self.work, "home-" + tag)
        made = subprocess.run(["useradd", "--create-home", "--home-dir", home, "--shell", "/usr/sbin/nologin",
                               "--user-group", name], text=True, capture_output=True)
        if made.returncode != 0:
            raise OSError("useradd %s: %s" % (name, made.stderr.strip()))
        self.names.append(name)
        return name

    def remove(self):
        for name in self.names:
            subprocess.run(["userdel", "--remove", name], capture_output=True)
            # A group left behind by a system that keeps it (USERGROUPS_ENAB no).
            subprocess.run(["groupdel", name], capture_output=True)
        left = [name for name in self.names if account_exists(name)]
        self.names = []
        if left:
            raise SystemExit("the test accounts %s could not be removed" % ", ".join(left))


def account_exists(name):
    try:
        pwd.getpwnam(name)
        return True
    except KeyError:
        return False


def main():
    args = e2e.arguments()
    if os.geteuid() != 0:
        print("skipped: making the two clerks' accounts (useradd) needs root; this runs as %s"
              % pwd.getpwuid(os.geteuid()).pw_name)
        return SKIPPED
    if not shutil.which("useradd") or not shutil.which("userdel"):
        print("skipped: useradd and userdel are not on this machine")
        return SKIPPED

    work = tempfile.mkdtemp(prefix="custmaint-clerks-")
    # The accounts reach the program, its layouts and (on SQLite) the database file and the
    # files beside it that SQLite makes while writing.
    os.chmod(work, 0o777)
    accounts = Accounts(work)
    screens = []
    apps = []
    try:
        try:
            clerk_a, clerk_b = accounts.make("a"), accounts.make("b")
        except OSError as e:
            print("skipped: the test cannot make accounts here: %s" % e)
            return SKIPPED
        exe, layout, n = e2e.install_program(args, work)
        backend = Backend(args.backend, args.source, args.state, work)
        backend.prepare()
        if args.backend == "sqlite":
            os.chmod(backend.db, 0o666)
        backend.query("DELETE FROM CustomerHistory")
        first = backend.query("SELECT CustCode FROM Customer ORDER BY CustCode LIMIT 1")

        box = block_bounds(layout, "GroupBox1")

        def at(field, dx=10):
            b = block_bounds(layout, field)
            return (FORM_LEFT + box["Left"] + b["Left"] + dx,
                    FORM_TOP + box["Top"] + b["Top"] + b.get("Height", 21) // 2)

        modify = (FORM_LEFT + 312 + 37, FORM_TOP + 24 + 12)

        def start(account):
            """The program as the account, on a screen of its own (a desk). USER and LOGNAME
            still say root: the clerk's name must come from the account itself."""
            screen = Screen()
            screens.append(screen)
            entry = pwd.getpwnam(account)
            # The data source in the account's own file, as a clerk's desk has it (unixODBC
            # reads a data source's settings only from a file its user may write).
            ini = os.path.join(entry.pw_dir, ".odbc.ini")
            shutil.copy(os.path.join(work, "odbc.ini"), ini)
            os.chown(ini, entry.pw_uid, entry.pw_gid)
            env = dict(screen.env(), ODBCINI=ini, HOME=entry.pw_dir, USER="root", LOGNAME="root")
            env.pop("QT_QPA_PLATFORM", None)
            env.pop("XDG_RUNTIME_DIR", None)
            app = subprocess.Popen([exe], env=env, user=entry.pw_uid, group=entry.pw_gid, extra_groups=[],
                                   cwd=entry.pw_dir, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            apps.append(app)
            end = time.time() + 30
            while not screen.xdo("search", "--onlyvisible", "--name", "^Form1$").split():
                if screen.xdo("search", "--onlyvisible", "--name", "^custmaint$").split():
                    raise SystemExit("the program of %s said at start: %r" % (account, screen.read_box("custmaint")))
                if app.poll() is not None:
                    raise SystemExit("the program of %s ended at start (%s): %s"
                                     % (account, app.returncode, app.stderr.read().decode(errors="replace")))
                if time.time() > end:
                    raise SystemExit("the program of %s showed no window" % account)
                time.sleep(0.2)
            time.sleep(0.5)
            return screen

        def phone(screen, text):
            """Modify, and the phone typed over; the panel stays open."""
            screen.click(*modify)
            time.sleep(0.8)
            screen.click(*at(n("Phone")), repeat=3)
            screen.type(text)

        desk_a, desk_b = start(clerk_a), start(clerk_b)

        # Both read the customer, both change the phone; A confirms first.
        phone(desk_a, "02-1111")
        phone(desk_b, "02-2222")
        desk_a.click(*at("Confirm", dx=30))
        said = desk_a.read_box("custmaint")
        if "維護完成" not in said:
            raise SystemExit("%s's save said %r" % (clerk_a, said))
        desk_b.click(*at("Confirm", dx=30))
        said = desk_b.read_box("custmaint")
        for part in ("維護失敗", "02-1111", "02-2222"):
            if part not in said:
                raise SystemExit("%s's refused save did not say %r: %r" % (clerk_b, part, said))
        if backend.query("SELECT Phone FROM Customer WHERE CustCode = '%s'" % first) != "02-1111":
            raise SystemExit("the refused save overwrote the first one")
        # B gives up the panel and saves again over what is stored now.
        desk_b.click(*at("Cancel", dx=30))
        phone(desk_b, "02-3333")
        desk_b.click(*at("Confirm", dx=30))
        said = desk_b.read_box("custmaint")
        if "維護完成" not in said:
            raise SystemExit("%s's second save said %r" % (clerk_b, said))

        def column(name):
            return backend.query("SELECT %s FROM CustomerHistory WHERE CustCode = '%s' ORDER BY SaveNo"
                                 % (name, first)).splitlines()
        saves = list(zip(column("Clerk"), column("SaveKind"), column("NewValue")))
        expected = [(clerk_a, "修改", "02-1111"), (clerk_b, "修改", "02-3333")]
        if saves != expected or column("OldValue")[1:] != ["02-1111"]:
            raise SystemExit("the history holds %r, expected %r" % (saves, expected))

        # A's history window, every customer's entries filtered by each clerk in turn: the
        # newest entry shown (chosen, copied with Ctrl+C) is that clerk's.
        form = desk_a.wait_window("Form1")
        desk_a.xdo("windowfocus", "--sync", form)
        desk_a.xdo("key", "ctrl+h")
        window = desk_a.wait_window("修改紀錄 — %s" % first)
        time.sleep(0.5)
        x, y, _, _ = geometry(desk_a, window)
        desk_a.click(x + 20, y + 22)  # 所有客戶
        for clerk, value in ((clerk_a, "02-1111"), (clerk_b, "02-3333"), (clerk_a, "02-1111")):
            desk_a.click(x + FILTER_CLERK, y + 22, repeat=3)  # 經手人
            desk_a.xdo("key", "ctrl+a", "BackSpace")
            desk_a.type(clerk)
            # Enter applies the filter, and does nothing else (no button takes it).
            desk_a.xdo("key", "Return")
            if not desk_a.no_box("custmaint", 1.0):
                raise SystemExit("Enter in 經手人 said %r" % desk_a.read_box("custmaint"))
            desk_a.click(x + 60, y + FIRST_ROW)  # the first row
            desk_a.xdo("key", "ctrl+c")
            time.sleep(0.3)
            line = desk_a.clipboard()
            if clerk not in line or value not in line or first not in line:
                raise SystemExit("所有客戶 filtered by %s shows first %r" % (clerk, line))

        for app in apps:
            if app.poll() is not None:
                raise SystemExit("a program ended: %s" % app.stderr.read().decode(errors="replace"))
        print("history clerks e2e passed on %s: %s and %s" % (args.backend, clerk_a, clerk_b))
        return 0
    finally:
        for app in apps:
            stop(app)
        for screen in screens:
            screen.close()
        accounts.remove()
        shutil.rmtree(work, ignore_errors=True)


# Where the 經手人 field and the first row stand in the history window (its layout's margins
# and the filter row's controls at their natural sizes).
FILTER_CLERK = 200
FIRST_ROW = 80

if __name__ == "__main__":
    sys.exit(main())
