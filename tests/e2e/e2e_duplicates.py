#!/usr/bin/env python3
"""The duplicate question under Xvfb, as a clerk meets it on the demo database: an Add with the
phone of C0002 written another way asks 「可能已有這位客戶：」 with the three buttons; Esc and
Enter go back to the panel with what was typed and save nothing; an Add that matches nothing
says 維護完成 without a question. With two candidates listed, 開啟這位客戶 opens the one the
clerk chose in the list (the second); 仍要新增 saves the new customer beside the one it is like."""
import os
import shutil
import sys
import tempfile
import subprocess
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import FORM_LEFT, FORM_TOP, Backend, Screen, block_bounds, stop  # noqa: E402


def main():
    args = e2e.arguments()

    work = tempfile.mkdtemp(prefix="custmaint-e2e-dupes-")
    screen = None
    app = None
    try:
        exe, layout, n = e2e.install_program(args, work)

        backend = Backend(args.backend, args.source, args.state, work)
        backend.prepare()
        box = block_bounds(layout, "GroupBox1")

        def at(name, dx=10):
            b = block_bounds(layout, name)
            return (FORM_LEFT + box["Left"] + b["Left"] + dx,
                    FORM_TOP + box["Top"] + b["Top"] + b.get("Height", 21) // 2)

        screen = Screen()
        env = dict(screen.env(), ODBCINI=os.path.join(work, "odbc.ini"))
        env.pop("QT_QPA_PLATFORM", None)
        app = subprocess.Popen([exe], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        screen.wait_window("Form1")
        time.sleep(0.5)

        def add(code, name, phone, fax=None):
            screen.click(FORM_LEFT + 400 + 37, FORM_TOP + 24 + 12)  # 新增
            time.sleep(0.8)
            fields = ((n("CustCode"), code), (n("CustName"), name), (n("Phone"), phone)) + (
                ((n("Fax"), fax),) if fax else ())
            for field, text in fields:
                screen.click(*at(field), repeat=3)
                screen.type(text)
            screen.click(*at("Confirm", dx=30))

        def stored(code):
            return backend.query("SELECT COUNT(*) FROM Customer WHERE CustCode = '%s'" % code).strip()

        def step(what):
            print("-", what, file=sys.stderr, flush=True)

        # The phone of C0002, written another way: the question, and Esc goes back.
        step("Esc goes back")
        add("E9001", "E2E Hardware", "+886-2-2591-3344")
        window = screen.wait_window("custmaint")
        time.sleep(0.3)
        screen.xdo("windowfocus", "--sync", window)
        screen.xdo("key", "Escape")
        screen.wait_gone("custmaint")
        if stored("E9001") != "0":
            raise SystemExit("返回 saved the customer")
        if screen.copy_field(*at(n("CustName"))) != "E2E Hardware":
            raise SystemExit("返回 did not keep what was typed")

        step("Enter goes back")
        # Confirm again: the question's text names C0002 and why; Enter is 返回 too. (A box's
        # Ctrl+C copies its title and text; its buttons are tested offscreen in tests/app.)
        screen.click(*at("Confirm", dx=30))
        text = screen.read_box("custmaint")
        for part in ("可能已有這位客戶：", "C0002", "電話相同"):
            if part not in text:
                raise SystemExit("the question lacks %r: %r" % (part, text))
        if stored("E9001") != "0":
            raise SystemExit("Enter on the question saved the customer")

        step("nothing alike")
        # Nothing alike: saved without a question (the only box is 維護完成).
        # A new Add replaces the panel, once the clerk gives up what was typed in it.
        screen.click(FORM_LEFT + 400 + 37, FORM_TOP + 24 + 12)
        screen.give_up("custmaint")
        time.sleep(0.8)
        for field, text in ((n("CustCode"), "E9002"), (n("CustName"), "E2E Unique Works"),
                            (n("Phone"), "(08)7654-3210")):
            screen.click(*at(field), repeat=3)
            screen.type(text)
        screen.click(*at("Confirm", dx=30))
        text = screen.read_box("custmaint")
        if "維護完成" not in text:
            raise SystemExit("an Add matching nothing showed %r" % text)
        if stored("E9002") != "1":
            raise SystemExit("the Add matching nothing was not saved")

        def ask(keys):
            """Answers the question with keys, from its list of candidates where it starts (the
            box that follows, if any, has the same title)."""
            question = screen.wait_window("custmaint")
            time.sleep(0.3)
            screen.xdo("windowfocus", "--sync", question)
            screen.xdo("key", "--delay", "100", *keys)
            time.sleep(1.0)

        # C0002's phone, and C0001's phone as the fax: two candidates (typed in ASCII, which
        # xdotool types reliably). Read (Enter goes back), then the second line chosen with the
        # arrow key and 開啟這位客戶, the list's third button after it.
        step("開啟這位客戶 on the second line")
        add("E9003", "E2E Twin Works", "02-25913344", fax="04-23591234")
        text = screen.read_box("custmaint")
        codes = [line.split("\u3000")[0] for line in text.splitlines() if line.startswith("C0")]
        if len(codes) != 2:
            raise SystemExit("two candidates were expected in the list: %r" % text)
        screen.click(*at("Confirm", dx=30))
        ask(["Down", "Tab", "Tab", "Tab", "space"])
        screen.wait_gone("custmaint")
        time.sleep(0.8)
        shown = screen.copy_field(*at(n("CustCode")))
        if shown != codes[1]:
            raise SystemExit("開啟這位客戶 on the second line opened %r, not %r" % (shown, codes[1]))
        if stored("E9003") != "0":
            raise SystemExit("開啟這位客戶 saved the new customer")

        # 仍要新增 (the second button): saved beside C0002, whose phone it has. The Modify panel
        # just opened holds no changes and gives way to the Add without a question.
        step("仍要新增")
        add("E9004", "E2E Hardware Again", "+886-2-2591-3344")
        ask(["Tab", "Tab", "space"])
        text = screen.read_box("custmaint")
        if "維護完成" not in text:
            raise SystemExit("仍要新增 showed %r" % text)
        if stored("E9004") != "1":
            raise SystemExit("仍要新增 did not save the customer")
        print("e2e duplicates %s: ok" % args.backend)
    finally:
        stop(app)
        if screen:
            screen.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
