#!/usr/bin/env python3
# Runs every benchmark beside its peer and prints each figure with the ratio to its peer.
#
#   run-bench.py BUILD_DIR [--rows N] [--runs K] [--only NAME[,NAME...]] [--cpu N|last|any]
#
# BUILD_DIR holds the built program and the bench_* programs (cmake --build BUILD_DIR
# --target benchmarks). The customer databases are made once in BUILD_DIR/bench-data (an
# SQLite file per size, kept for later runs); a private PostgreSQL server and an Xvfb are
# started for the run and stopped at its end, whatever happens. Every measured thing runs in
# a process of its own, K times, on one processor (the last by default); the figure is the
# median of the times, and of the peaks.
import argparse
import glob
import hashlib
import json
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
# The SQLite driver in this system's multiarch folder, as scripts/odbc-driver.sh finds it.
SQLITE_DRIVER = next(iter(sorted(glob.glob("/usr/lib/*/odbc/libsqlite3odbc.so"))), "libsqlite3odbc.so")


def log(*args):
    print(*args, file=sys.stderr, flush=True)


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, **kw)


# --- data -------------------------------------------------------------------------------

def make_csv(data, rows):
    # Named by the generator's own text too: data made by an older generator are made again.
    tag = hashlib.sha1((ROOT / "bench/gen_customers.py").read_bytes()).hexdigest()[:8]
    path = data / f"customers-{rows}-{tag}.csv"
    if not path.exists():
        log(f"generating {rows} customers")
        tmp = path.with_suffix(".tmp")
        with open(tmp, "wb") as out:
            run([sys.executable, str(ROOT / "bench/gen_customers.py"), str(rows)], stdout=out)
        tmp.rename(path)
    return path


def make_sqlite(data, rows, csv_path, journal):
    # Named by the schema's text too: a file made from an older schema (without an index the
    # program now relies on, say) is made again.
    schema = hashlib.sha1((ROOT / "demo/schema.sql").read_bytes()).hexdigest()[:8]
    path = data / f"{csv_path.stem}-{schema}-{journal}.sqlite"
    if path.exists():
        return path
    log(f"loading {rows} customers into SQLite ({journal} journal)")
    tmp = path.with_suffix(".tmp")
    tmp.unlink(missing_ok=True)
    script = (ROOT / "demo/schema.sql").read_text() + f"""
CREATE TEMP TABLE Staging (CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category, StartDate, Remark);
.mode csv
.import {csv_path} Staging
INSERT INTO Customer SELECT CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category,
    StartDate, NULLIF(Remark, '') FROM Staging;
DROP TABLE Staging;
PRAGMA journal_mode={journal};
"""
    run(["sqlite3", "-bail", str(tmp)], input=script.encode(), stdout=subprocess.DEVNULL)
    tmp.rename(path)
    return path


# Twelve categories, used unevenly (the first most), for the combo box's values.
CATEGORIES_12 = ["製造業", "批發", "零售", "服務業", "餐飲", "營造", "運輸", "資訊", "醫療", "教育", "金融", "農業"]


def with_categories(data, db):
    """A copy of the customer database whose category column holds the twelve categories."""
    path = data / f"{db.stem}-categories.sqlite"
    if path.exists():
        return path
    log(f"giving {db.name} twelve categories")
    tmp = path.with_suffix(".tmp")
    shutil.copy(db, tmp)
    # rowid % 78 spreads the rows evenly over 0..77, of which category k takes 12 - k, so that
    # the most used comes first and no two tie.
    whens = " ".join(f"WHEN rowid % 78 < {sum(range(12, 11 - k, -1))} THEN '{c}'"
                     for k, c in enumerate(CATEGORIES_12))
    run(["sqlite3", "-bail", str(tmp)], input=f"UPDATE Customer SET Category = CASE {whens} END;".encode(),
        stdout=subprocess.DEVNULL)
    tmp.rename(path)
    return path


class Source:
    """An ini file naming the data source "Account", and what makes it point at the data."""

    def __init__(self, ini, prepare=None):
        self.ini = ini
        self.prepare = prepare or (lambda: None)


def sqlite_ini(data, db, journal):
    ini = data / f"{db.stem}.ini"
    ini.write_text(f"""[Account]
Driver = {SQLITE_DRIVER}
Database = {db}
Timeout = 5000
LongNames = 0
JournalMode = {journal}
NoWCHAR = 1
""")
    return Source(ini)


class Postgres:
    """The private server of scripts/pg-test-server.sh, one database per size."""

    def __init__(self, state):
        self.state = state
        self.env = {}
        self.current = None

    def start(self):
        run([str(ROOT / "scripts/pg-test-server.sh"), "start", str(self.state)], stdout=subprocess.DEVNULL)
        for line in (self.state / "pg.env").read_text().splitlines():
            key, _, value = line.partition("=")
            self.env[key] = value.strip("'")

    def stop(self):
        subprocess.run([str(ROOT / "scripts/pg-test-server.sh"), "stop", str(self.state)],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def psql(self, database, sql, user="custmaint"):
        env = dict(os.environ, PGPASSWORD=self.env["PGPASS"])
        run(["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", self.env["PGSOCK"], "-p", self.env["PGPORT"],
             "-U", user, "-d", database], input=sql.encode(), env=env, stdout=subprocess.DEVNULL)

    def load(self, rows, csv_path):
        name = f"pm{rows}"
        log(f"loading {rows} customers into PostgreSQL")
        self.psql("postgres", f"CREATE DATABASE {name} OWNER custmaint ENCODING 'UTF8' TEMPLATE template0;",
                  user="postgres")
        self.psql(name, (ROOT / "demo/schema.sql").read_text() +
                  f"\n\\copy Customer FROM '{csv_path}' WITH (FORMAT csv)\nANALYZE Customer;\n")
        return Source(self.state / "odbc-pg.ini", lambda: self.use(name))

    def use(self, name):
        """The program opens catalog projectmanage: the database of a size takes that name."""
        if self.current == name:
            return
        self.psql("postgres", f"ALTER DATABASE projectmanage RENAME TO {self.current or 'pm_empty'};\n"
                              f"ALTER DATABASE {name} RENAME TO projectmanage;", user="postgres")
        self.current = name


# --- layouts for the panel benchmark -----------------------------------------------------

KINDS = ["TLabel", "TEdit", "TComboBox", "TBitBtn", "TImage", "TDateTimePicker"]
PREFIX = {"TLabel": "Lbl", "TEdit": "Edt", "TComboBox": "Cbo", "TBitBtn": "Btn", "TImage": "Img",
          "TDateTimePicker": "Dtp"}


def panel_cells(count):
    for i in range(count):
        kind = KINDS[i % len(KINDS)]
        x, y = 12 + (i % 6) * 104, 24 + (i // 6) * 32
        yield kind, f"{PREFIX[kind]}{i + 1:04d}", x, y, 100, 28, i + 1


def write_panel_files(folder, count):
    """The same widgets, sizes and texts as a layout (Big5) and as a .ui file."""
    height = 24 + ((count + 5) // 6) * 32 + 16
    layout = ["object GroupBox1: TGroupBox", "  Left = 24", "  Top = 64", "  Width = 640",
              f"  Height = {height}", "  Caption = 客戶資料維護", "  Visible = True", "end", ""]
    ui = ['<?xml version="1.0" encoding="UTF-8"?>', '<ui version="4.0">', " <class>Panel</class>",
          ' <widget class="QGroupBox" name="GroupBox1">',
          f'  <property name="geometry"><rect><x>24</x><y>64</y><width>640</width><height>{height}</height></rect></property>',
          '  <property name="font"><font><family>AR PL UKai TW</family><pointsize>12</pointsize></font></property>',
          '  <property name="title"><string>客戶資料維護</string></property>']
    for kind, name, x, y, w, h, n in panel_cells(count):
        layout += [f"object {name}: {kind}", f"  Left = {x}", f"  Top = {y}", f"  Width = {w}", f"  Height = {h}"]
        geometry = f'<property name="geometry"><rect><x>{x}</x><y>{y}</y><width>{w}</width><height>{h}</height></rect></property>'
        if kind == "TLabel":
            layout.append(f"  Caption = 欄位{n}")
            ui.append(f'  <widget class="QLabel" name="{name}">{geometry}<property name="text"><string>欄位{n}</string></property></widget>')
        elif kind == "TEdit":
            layout.append(f"  Text = 內容{n}")
            ui.append(f'  <widget class="QLineEdit" name="{name}">{geometry}<property name="text"><string>內容{n}</string></property></widget>')
        elif kind == "TComboBox":
            layout.append(f"  Text = 選項{n}")
            ui.append(f'  <widget class="QComboBox" name="{name}">{geometry}<property name="editable"><bool>true</bool></property>'
                      f'<property name="currentText"><string>選項{n}</string></property></widget>')
        elif kind == "TBitBtn":
            layout += [f"  Caption = 確認{n}", "  Glyph = confirm.bmp"]
            ui.append(f'  <widget class="QPushButton" name="{name}">{geometry}<property name="text"><string>確認{n}</string></property>'
                      '<property name="icon"><iconset><normaloff>confirm.bmp</normaloff>confirm.bmp</iconset></property></widget>')
        elif kind == "TImage":
            layout.append("  Picture = logo.bmp")
            ui.append(f'  <widget class="QLabel" name="{name}">{geometry}<property name="pixmap"><pixmap>logo.bmp</pixmap></property></widget>')
        else:
            layout.append("  Kind = dtkDate")
            ui.append(f'  <widget class="QDateEdit" name="{name}">{geometry}<property name="calendarPopup"><bool>true</bool></property></widget>')
        layout.append("end")
    ui += [" </widget>", "</ui>"]
    (folder / f"Bench{count}.txt").write_bytes(("\r\n".join(layout) + "\r\n").encode("big5"))
    (folder / f"Bench{count}.ui").write_text("\n".join(ui) + "\n", encoding="utf-8")


# --- measuring ---------------------------------------------------------------------------

# The processor every measured process runs on (and what it starts): on a virtual machine
# one processor can run at times much slower than another, and a process's time then
# depended on where it landed. None: wherever the system puts it.
PIN_CPU = None


def pinned():
    if PIN_CPU is not None:
        os.sched_setaffinity(0, {PIN_CPU})


def run_once(label, cmd, env):
    p = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600,
                       preexec_fn=pinned)
    lines = p.stdout.decode(errors="replace").strip().splitlines()
    if p.returncode != 0 or not lines:
        raise RuntimeError(f"{label}: {' '.join(map(str, cmd))} failed ({p.returncode}): "
                           f"{p.stderr.decode(errors='replace')[-800:]}")
    return json.loads(lines[-1])


def summarize(label, results):
    out = {"ms": statistics.median(r["ms"] for r in results),
           "hwm_kb": statistics.median(r["hwm_kb"] for r in results),
           "runs": [round(r["ms"], 1) for r in results]}
    for key in results[-1]:
        if key not in ("ms", "hwm_kb"):
            out[key] = results[-1][key]
    if "base_kb" in results[0]:
        out["growth_kb"] = statistics.median(r["hwm_kb"] - r["base_kb"] for r in results)
    if "cpu_ms" in results[0]:
        out["cpu_ms"] = statistics.median(r["cpu_ms"] for r in results)
    log(f"  {label}: {out['ms']:.1f} ms, peak {out['hwm_kb'] / 1024:.1f} MiB  runs {out['runs']}")
    return out


def run_whole(label, cmd, env):
    """The process timed from outside, from its start to its end, with its own peak memory
    and processor time (wait4 gives them for this one child)."""
    with open(os.devnull, "rb") as stdin, tempfile.TemporaryFile() as err:
        start = time.perf_counter()
        p = subprocess.Popen(cmd, env=env, stdin=stdin, stdout=subprocess.PIPE, stderr=err, preexec_fn=pinned)
        out = p.stdout.read()
        p.stdout.close()
        _, status, usage = os.wait4(p.pid, 0)
        ms = (time.perf_counter() - start) * 1e3
        p.returncode = code = os.waitstatus_to_exitcode(status)  # reaped here, not by Popen
        if code != 0 or not out:
            err.seek(0)
            raise RuntimeError(f"{label}: {' '.join(map(str, cmd))} failed ({code}): "
                               f"{err.read().decode(errors='replace')[-800:]}")
    return {"ms": ms, "hwm_kb": usage.ru_maxrss, "cpu_ms": (usage.ru_utime + usage.ru_stime) * 1e3,
            "lines": out.count(b"\n")}


# With --beside: the bin folder of another build (an older commit, say) whose programs run in
# the same rounds as ours, each right after its own, so that a change is measured against what
# it replaced under the same load. None: ours alone.
BESIDE_BIN = None
BESIDE_SUFFIX = "@beside"


BINARY = None  # our build's bin folder


def with_beside(cases):
    """cases with, after each case whose command runs a program of our build, the same command
    run from BESIDE_BIN (key + BESIDE_SUFFIX), where that build has the program."""
    if BESIDE_BIN is None:
        return cases
    binary = BINARY
    out = []
    for case in cases:
        out.append(case)
        key, label, cmd, *rest = case
        if callable(cmd) or not any(str(a).startswith(str(binary) + "/") for a in cmd):
            continue
        twin = [str(BESIDE_BIN / Path(a).relative_to(binary)) if str(a).startswith(str(binary) + "/") else a
                for a in cmd]
        if all(Path(a).exists() for a in twin if str(a).startswith(str(BESIDE_BIN) + "/")):
            out.append((key + BESIDE_SUFFIX, label + " (beside)", twin, *rest))
    return out


def run_cases(runs, cases, once, prepare=True):
    """Each case in turn, `runs` rounds; a program of the other build that fails is dropped
    with its reason (an older program may not know a newer figure's arguments)."""
    got = {case[0]: [] for case in cases}
    dropped = set()
    # With twins, an even number of rounds: each side runs first as often as second.
    if runs % 2 and any(case[0].endswith(BESIDE_SUFFIX) for case in cases):
        runs += 1
    for round_ in range(runs):
        # A program and its twin of the other build run in turns, the twin first every other
        # round: what a process finds of the memory the one before it gave back (a large
        # read's pages) favours whichever runs second.
        order = list(cases)
        if round_ % 2 == 1:
            for i in range(len(order) - 1):
                if order[i + 1][0] == order[i][0] + BESIDE_SUFFIX:
                    order[i], order[i + 1] = order[i + 1], order[i]
        for key, label, cmd, env, *source in order:
            if key in dropped:
                continue
            if source and prepare:
                source[0].prepare()
            try:
                got[key].append(cmd() if callable(cmd) else once(label, cmd, env))
            except RuntimeError as e:
                if not key.endswith(BESIDE_SUFFIX):
                    raise
                log(f"  dropped {label}: {str(e)[:300]}")
                dropped.add(key)
    return {key: runs_of for key, runs_of in got.items() if key not in dropped}


def measure_side_by_side(runs, cases, once=run_once):
    """cases: (key, label, cmd, env[, source]). Runs them in turn, `runs` rounds, so that
    whatever else the machine does weighs on each of them alike; one median per case. A
    source is made ready before each run of its case."""
    cases = with_beside(cases)
    labels = {case[0]: case[1] for case in cases}
    return {key: summarize(labels[key], runs_of) for key, runs_of in run_cases(runs, cases, once).items()}


def measure(label, cmd, runs, env=None):
    return summarize(label, [run_once(label, cmd, env) for _ in range(runs)])


class Xvfb:
    def __enter__(self):
        for n in range(90, 140):
            if not Path(f"/tmp/.X11-unix/X{n}").exists() and not Path(f"/tmp/.X{n}-lock").exists():
                self.display = f":{n}"
                break
        self.proc = subprocess.Popen(["Xvfb", self.display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            if Path(f"/tmp/.X11-unix/X{self.display[1:]}").exists():
                break
            time.sleep(0.05)
        return self

    def __exit__(self, *exc):
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


# --- find ------------------------------------------------------------------------------

# A code prefix that matches ten customers at every size, and the full name of the first
# customer: a handful among 1,000, some fifty among 1,000,000 (gen_customers.py).
FIND_PREFIX = "C000001"
FIND_NAME = "台北曾科技股份有限公司"
# The complete list beside the first lines, each text once per run: the code prefix, a Latin
# fragment and a 2-character Chinese fragment that match a handful (gen_customers.py's rare
# remark: 1 among 1,000, 10 among 1,000,000), and a Chinese fragment that matches many (one
# name in twenty).
FIND_TEXTS = [("code prefix", FIND_PREFIX), ("Latin fragment", "longan"), ("Chinese fragment, few", "龍眼"),
              ("Chinese fragment, many", "科技")]
# The columns the finder searches, as it writes its SELECT (src/db/finder.cpp FindAll): the
# code by its start, every other text column by "contains"; the key and the first three
# columns shown; 50 lines and one more to tell that there are more.
FIND_TEXT_COLUMNS = ["CustName", "ShortName", "Contact", "Phone", "Fax", "Address", "Category", "Remark"]


def caseless(text):
    """finder.cpp's WithoutCase, for the bench's texts: no ASCII letter."""
    return not any("a" <= c.lower() <= "z" for c in text)


# How each backend's SELECT tests a column, by the finder's rule: "before" is the SELECT the
# finder sent until 2026-12-16 (LIKE on the lower-case column, on every server), "now" the
# one it sends: a text without letters that have case searched for as it stands, and on
# SQLite, whose LIKE folds ASCII letters itself, LIKE on the column as it is.
def find_test(backend, when, text):
    def test(column, value, start=False):
        if when == "now" and caseless(text):
            fn = "instr" if backend == "sqlite" else "strpos"
            return f"{fn}({column}, {value}) {'= 1' if start else '> 0'}"
        if when == "now" and backend == "sqlite":
            return f"{column} LIKE {value} ESCAPE '!'"
        return f"LOWER({column}) LIKE {value} ESCAPE '!'"
    return test


def find_sql(first, other, test=None):
    """The finder's SELECT with its parameters written as `first` (the code's) and `other`."""
    test = test or find_test("sqlite", "before", "")
    where = " OR ".join([test("CustCode", first, True)] + [test(c, other) for c in FIND_TEXT_COLUMNS])
    return (f"SELECT CustCode, CustCode, CustName, ShortName FROM Customer WHERE {where} "
            f"ORDER BY CustCode, CustCode LIMIT 51")


def find_patterns(text, backend="sqlite", when="before"):
    text = text.strip()
    if when == "now" and caseless(text):
        return text, text
    like = text.replace("!", "!!").replace("%", "!%").replace("_", "!_").lower()
    return like + "%", "%" + like + "%"


def sql_literal(text):
    """A text as an SQL string literal, its quotes doubled."""
    return "'" + text.replace("'", "''") + "'"


def find_filter(text):
    """The finder's condition as QSqlTableModel::setFilter takes it: SQL text, so the two
    patterns are written in it as literals."""
    first, other = find_patterns(text)
    sql = find_sql(*(sql_literal(p) for p in (first, other)))
    return sql.split(" WHERE ", 1)[1].rsplit(" ORDER BY ", 1)[0]


def sqlite_find(db, text, when="before"):
    """The find's SELECT in sqlite3, parameters bound; the time the shell's timer gives."""
    first, other = find_patterns(text, "sqlite", when)
    # The shell reads a dot-command's argument in double quotes, with backslash escapes, and
    # takes the value as an SQL expression: a literal inside the quotes.
    def arg(pattern):
        return '"' + sql_literal(pattern).replace("\\", "\\\\").replace('"', '\\"') + '"'
    script = (f".parameter set ?1 {arg(first)}\n.parameter set ?2 {arg(other)}\n.timer on\n"
              f"{find_sql('?1', '?2', find_test('sqlite', when, text))};\n")
    p = subprocess.run(["sqlite3", "-bail", str(db)], input=script.encode(), stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, check=True, preexec_fn=pinned)
    times = [line.split()[3] for line in p.stdout.decode().splitlines() if line.startswith("Run Time:")]
    return {"ms": float(times[-1]) * 1e3, "hwm_kb": 0, "lines": p.stdout.count(b"\n") - len(times)}


def psql_find(pg, text, when="before"):
    """The find's SELECT in psql, prepared and executed with its parameters; \\timing's time."""
    first, other = find_patterns(text, "pg", when)
    script = (f"PREPARE find(text, text) AS {find_sql('$1', '$2', find_test('pg', when, text))};\n\\timing on\n"
              f"EXECUTE find({sql_literal(first)}, {sql_literal(other)});\n")
    env = dict(os.environ, PGPASSWORD=pg.env["PGPASS"])
    p = subprocess.run(["psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h", pg.env["PGSOCK"],
                        "-p", pg.env["PGPORT"], "-U", "custmaint", "-d", "projectmanage"],
                       input=script.encode(), env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       check=True, preexec_fn=pinned)
    times = [line.split()[1] for line in p.stdout.decode().splitlines() if line.startswith("Time:")]
    return {"ms": float(times[-1]), "hwm_kb": 0, "lines": p.stdout.count(b"\n") - len(times)}


def sqlite_time(db, sql):
    """One statement in sqlite3; the time the shell's timer gives, in ms."""
    p = subprocess.run(["sqlite3", "-bail", str(db)], input=f".timer on\n{sql};\n".encode(), stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, check=True, preexec_fn=pinned)
    times = [line.split()[3] for line in p.stdout.decode().splitlines() if line.startswith("Run Time:")]
    return {"ms": float(times[-1]) * 1e3, "hwm_kb": 0}


def psql_time(pg, sql):
    """One statement in psql on the database of the size in use; \\timing's time, in ms."""
    env = dict(os.environ, PGPASSWORD=pg.env["PGPASS"])
    p = subprocess.run(["psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h", pg.env["PGSOCK"],
                        "-p", pg.env["PGPORT"], "-U", "custmaint", "-d", "projectmanage"],
                       input=f"\\timing on\n{sql};\n".encode(), env=env, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, check=True, preexec_fn=pinned)
    times = [line.split()[1] for line in p.stdout.decode().splitlines() if line.startswith("Time:")]
    return {"ms": float(times[-1]), "hwm_kb": 0}


def measure_find(runs, binary, pg, backends, mid, big, env):
    """bench_find_ours on both sizes, Modify of the first customer, the find's SQL in the
    database's own client (the SELECT sent before and the one sent now, for each text) and, on
    SQLite, the find in a QSqlTableModel (bench_find_peer), side by side per backend. Every
    figure bench_find_ours and its peer print is a median over the runs."""
    out = {}
    texts = [text for _, text in FIND_TEXTS]
    for name, (inis, layout, files) in backends.items():
        cases = []
        for n in (mid, big):
            find = [str(binary / "bench_find_ours"), str(layout), FIND_PREFIX, FIND_NAME] + texts
            cases.append((f"find/{name}/{n}", f"find {name} {n}", find, dict(env, ODBCINI=str(inis[n].ini)), inis[n]))
            if files:
                peer = [str(binary / "bench_find_peer"), str(files[n]), find_filter(FIND_PREFIX), find_filter(FIND_NAME)]
                cases.append((f"find/{name}/peer/{n}", f"QSqlTableModel find {n}", peer, env, inis[n]))
        cases.append((f"find/{name}/modify", f"Modify {name} {big}", [str(binary / "bench_modify_ours"), str(layout)],
                      dict(env, ODBCINI=str(inis[big].ini)), inis[big]))
        client_name = "sqlite3" if files else "psql"
        for n in (mid, big):
            for what, text in [("code", FIND_PREFIX), ("name", FIND_NAME)] + [(f"t{i}", t) for i, t in enumerate(texts)]:
                for when in ("before", "now") if what.startswith("t") else ("before",):
                    client = ((lambda f=files[n], t=text, w=when: sqlite_find(f, t, w)) if files
                              else (lambda t=text, w=when: psql_find(pg, t, w)))
                    suffix = "" if when == "before" else "/now"
                    cases.append((f"find/{name}/client/{what}/{n}{suffix}", f"{client_name} {what} {n} {when}",
                                  client, None, inis[n]))
        cases = with_beside(cases)
        got = run_cases(runs, cases, run_once)
        for key, label, *_ in cases:
            if key not in got:
                continue
            out[key] = summarize(label, got[key])
            if key.startswith("history/old/"):
                out[key]["build"] = old[0]
            for field, value in got[key][0].items():
                if field.endswith(("_ms", "_lines")) and isinstance(value, (int, float)):
                    out[key][field] = statistics.median(r[field] for r in got[key])
            # The finds' own runs, for their scatter (the runs summarize logs are of "ms").
            for field in ["code_ms", "name_ms"] + [f"t{i}_whole_ms" for i in range(len(texts))]:
                if field in got[key][0]:
                    out[key][field + "_runs"] = [round(r[field], 1) for r in got[key]]
                    log(f"    {field}: runs {out[key][field + '_runs']}")
    return out


# --- a desk far from its server --------------------------------------------------------

WAN_ROWS = 300
WAN_DELAY_MS = 25  # each way: 50 ms a round trip
WAN_FIND = "C000001"
# The round trips the program aims at on its busiest link, per action.
WAN_GOALS = {"startup": "≤ 6", "modify": "1", "confirm": "≤ 3", "next": "0", "find": "≤ 2"}
WAN_ACTIONS = ("startup", "modify", "confirm", "next", "find")


class MariaDb:
    """The private server of scripts/mariadb-test-server.sh, with the customers loaded."""

    def __init__(self, state):
        self.state = state
        self.env = {}
        self.loaded = None  # how many customers the table holds

    def start(self):
        run([str(ROOT / "scripts/mariadb-test-server.sh"), "start", str(self.state)], stdout=subprocess.DEVNULL)
        for line in (self.state / "mariadb.env").read_text().splitlines():
            key, _, value = line.partition("=")
            self.env[key] = value.strip("'")

    def stop(self):
        subprocess.run([str(ROOT / "scripts/mariadb-test-server.sh"), "stop", str(self.state)],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def load(self, csv_path, rows=WAN_ROWS):
        log(f"loading {rows} customers into MariaDB")
        columns = "CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category, StartDate, @remark"
        sql = ("USE projectmanage;\nDROP TABLE IF EXISTS Customer;\n" + (ROOT / "demo/schema.sql").read_text() +
               f"\nLOAD DATA LOCAL INFILE '{csv_path}' INTO TABLE Customer CHARACTER SET utf8mb4"
               f" FIELDS TERMINATED BY ',' OPTIONALLY ENCLOSED BY '\"' ({columns}) SET Remark = NULLIF(@remark, '');\n")
        run(["mariadb", "--no-defaults", "--local-infile=1", f"--socket={self.env['MYSOCK']}", "-u", self.env["MYADMIN"]],
            input=sql.encode(), stdout=subprocess.DEVNULL)
        self.loaded = rows
        return Source(self.state / "odbc-mariadb.ini")

    def query(self, sql, timed=False):
        """Runs `sql` in the mariadb client on projectmanage; with `timed`, the time the
        client gives for the last statement, in ms."""
        p = subprocess.run(["mariadb", "--no-defaults", f"--socket={self.env['MYSOCK']}", "-u", self.env["MYADMIN"],
                            "projectmanage"] + (["-vvv"] if timed else []), input=sql.encode(), stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, check=True, preexec_fn=pinned)
        if not timed:
            return None
        # "... rows in set (0.123 sec)" or "Empty set (0.123 sec)"
        times = [line.rsplit("(", 1)[1].split()[0] for line in p.stdout.decode().splitlines()
                 if line.endswith(" sec)") and "(" in line]
        return {"ms": float(times[-1]) * 1e3, "hwm_kb": 0}


def through_proxy(ini, port, folder):
    """A copy of `ini` whose data source "Account" reaches its server through the proxy."""
    out, section = [], None
    for line in Path(ini).read_text().splitlines():
        if line.startswith("["):
            section = line.strip()
        if section == "[Account]" and line.replace(" ", "").startswith("Port="):
            line = f"Port = {port}"
        out.append(line)
    path = Path(folder) / f"proxied-{Path(ini).name}"
    path.write_text("\n".join(out) + "\n")
    path.chmod(0o600)
    return path


def measure_wan(runs, binary, backends, env):
    """Each clerk action of bench_wan_ours and bench_wan_peer through the latency proxy, per
    backend: round trips on the busiest link and on all, and the time, medians over the runs."""
    sys.path.insert(0, str(ROOT / "bench"))
    from latency_proxy import LatencyProxy
    out = {}
    for name, (source, server_port, layout, table) in backends.items():
        source.prepare()
        with LatencyProxy(server_port, WAN_DELAY_MS) as proxy, tempfile.TemporaryDirectory() as folder:
            case_env = dict(env, ODBCINI=str(through_proxy(source.ini, proxy.port, folder)))
            sides = {"ours": [str(binary / "bench_wan_ours"), str(layout), WAN_FIND],
                     "peer": [str(binary / "bench_wan_peer"), table, WAN_FIND]}
            got = {side: {a: [] for a in WAN_ACTIONS} for side in sides}
            failed = {}
            for _ in range(runs):
                for side, cmd in sides.items():
                    if side in failed:
                        continue
                    p = subprocess.run(cmd, env=case_env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
                    if p.returncode != 0:
                        said = p.stderr.decode(errors="replace").strip().splitlines()[-1:]
                        if side == "ours":
                            raise RuntimeError(f"{cmd[0]} on {name}: {said}")
                        # The peer may not reach every server: its failure is the figure.
                        failed[side] = said[0] if said else f"exit {p.returncode}"
                        log(f"  {side} on {name} failed: {failed[side]}")
                        continue
                    for line in p.stdout.decode().splitlines():
                        if not line.startswith("{"):
                            continue
                        a = json.loads(line)
                        trips = proxy.round_trips(a["start_ns"], a["end_ns"])
                        got[side][a["action"]].append(
                            ((a["end_ns"] - a["start_ns"]) / 1e6, trips["busiest"], trips["all"]))
            for side in sides:
                if side in failed:
                    out[f"wan/{name}/{side}/failed"] = failed[side]
                    continue
                for action, samples in got[side].items():
                    if not samples:
                        raise RuntimeError(f"{side} on {name} did not report {action}")
                    key = f"wan/{name}/{side}/{action}"
                    out[key] = {"ms": statistics.median(x[0] for x in samples),
                                "busiest": statistics.median(x[1] for x in samples),
                                "all": statistics.median(x[2] for x in samples)}
                    log(f"  {key}: {out[key]['busiest']:.0f} round trips ({out[key]['all']:.0f} on all links),"
                        f" {out[key]['ms']:.0f} ms")
    return out


# --- the duplicate check of an Add ------------------------------------------------------

# The name of the first customer (some fifty among a million bear it) and its phone number as a
# clerk might write it otherwise (gen_customers.py): a check that finds customers.
def similar_question(csv_path):
    with open(csv_path, encoding="utf-8") as f:
        first = f.readline().split(",")
    area, number = first[4].split("-")
    return first[1], f"+886-{area[1:]}-{number[:3]}-{number[3:]}"


def measure_similar(runs, binary, servers, sizes, csv, env, indexed):
    """bench_similar_ours per server and size (the check started while typing and not, for a
    match and for none; medians of its own five rounds each), the check's two SELECTs in the
    database's own client, and at the largest size once more with the README's covering index.
    servers: name -> (ini for a size, prepare for a size, client timer, index make/drop)."""
    out = {}
    name, phone = similar_question(csv[sizes[-1]])
    for server, (ini_of, prepare, client, index) in servers.items():
        for n in sizes:
            for with_index in (False, True) if n == sizes[-1] and indexed else (False,):
                prepare(n)
                case_env = dict(env, ODBCINI=str(ini_of(n)))
                label = f"similar/{server}/{n}" + ("/indexed" if with_index else "")
                if with_index:
                    index(n, True)
                try:
                    sql = subprocess.run([str(binary / "bench_similar_ours"), "--sql", name, phone], env=case_env,
                                         stdout=subprocess.PIPE, check=True).stdout.decode().splitlines()
                    got, hit, miss = [], [], []
                    for _ in range(runs):
                        got.append(run_once(label, [str(binary / "bench_similar_ours"), name, phone], case_env))
                        hit.append(client(n, sql[0]))
                        miss.append(client(n, sql[1]))
                finally:
                    if with_index:
                        index(n, False)
                out[label] = summarize(label, got)
                for field in ("match_cold_ms", "match_warm_ms", "none_cold_ms", "none_warm_ms", "match_found", "none_found"):
                    out[label][field] = statistics.median(r[field] for r in got)
                out[label + "/client/match"] = summarize(label + " client, match", hit)
                out[label + "/client/none"] = summarize(label + " client, none", miss)
    return out


# --- the history of saves ----------------------------------------------------------------

HISTORY_POSTS = 40
HISTORY_COLUMNS = "ChangedAt, SaveNo, CustCode, FieldName, OldValue, NewValue, SaveKind, Clerk, DbUser, Desk"
# The first page of one customer's entries as the history window reads it (src/db/history.cpp).
HISTORY_PAGE = (f"SELECT {HISTORY_COLUMNS} FROM CustomerHistory WHERE 1 = 1 AND CustCode = {{}}"
                " ORDER BY ChangedAt DESC, SaveNo DESC, FieldName LIMIT 100")


def history_sizes(total):
    """The entries of the customer opened, and of one with a first page only, in a history of
    `total` rows (10,000 in 1,000,000; fewer at a small scale)."""
    heavy = 10_000 if total >= 100_000 else max(200, total // 10)
    return heavy, 100


def history_rows_sql(server, total, customers):
    """An INSERT of `total` history rows: the first customer's `heavy` entries, the second's
    100, the rest spread over the other customers; two fields a save, a minute apart."""
    heavy, light = history_sizes(total)
    others = customers - 2

    def expr(i, lpad, minutes):
        case = (f"CASE WHEN {i} < {heavy} THEN {i} WHEN {i} < {heavy + light} THEN {i} - {heavy}"
                f" ELSE ({i} - {heavy + light}) / {others} END")
        code = (f"CASE WHEN {i} < {heavy} THEN 1 WHEN {i} < {heavy + light} THEN 2"
                f" ELSE 3 + ({i} - {heavy + light}) % {others} END")
        return (f"{minutes(case)}, ({case}) / 2 + 1, {lpad(code)}, CASE ({case}) % 2 WHEN 0 THEN 'Phone' ELSE 'Remark' END,"
                f" 'old ' || {i}, 'new ' || {i}, '修改', 'clerk' || ({i} % 7), NULL, 'desk'")

    if server == "sqlite":
        select = expr("i", lambda c: f"printf('C%07d', {c})", lambda m: f"datetime('2020-01-01', '+' || ({m}) || ' minutes')")
        return (f"WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < {total - 1})\n"
                f"INSERT INTO CustomerHistory ({HISTORY_COLUMNS}) SELECT {select} FROM n;\nANALYZE;\n")
    select = expr("i", lambda c: f"'C' || lpad(({c})::text, 7, '0')",
                  lambda m: f"TIMESTAMP '2020-01-01' + ({m}) * INTERVAL '1 minute'")
    return (f"INSERT INTO CustomerHistory ({HISTORY_COLUMNS}) SELECT {select} FROM generate_series(0, {total - 1}) i;\n"
            "ANALYZE CustomerHistory;\n")


def sqlite_history_db(data, customers_db, customers, total):
    path = data / f"{Path(customers_db).stem}-history-{total}.sqlite"
    if not path.exists():
        log(f"writing a history of {total} rows into SQLite")
        tmp = path.with_suffix(".tmp")
        shutil.copy(customers_db, tmp)
        run(["sqlite3", "-bail", str(tmp)], input=history_rows_sql("sqlite", total, customers).encode(),
            stdout=subprocess.DEVNULL)
        tmp.rename(path)
    return path


def pg_history_db(pg, csv_path, customers, total):
    name = f"pmh{total}"
    log(f"loading {customers} customers and a history of {total} rows into PostgreSQL")
    pg.psql("postgres", f"CREATE DATABASE {name} OWNER custmaint ENCODING 'UTF8' TEMPLATE template0;", user="postgres")
    pg.psql(name, (ROOT / "demo/schema.sql").read_text() + f"\n\\copy Customer FROM '{csv_path}' WITH (FORMAT csv)\n"
            "ANALYZE Customer;\n" + history_rows_sql("pg", total, customers))
    return Source(pg.state / "odbc-pg.ini", lambda: pg.use(name))


def client_run(cmd, script, env=None):
    """The client as a whole process, from its start until it has printed the page and ended:
    its output and that wall time."""
    start = time.perf_counter()
    p = subprocess.run(cmd, input=script.encode(), env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       check=True, preexec_fn=pinned)
    return p.stdout.decode(), (time.perf_counter() - start) * 1e3


def sqlite_page(db, code):
    script = f".parameter set ?1 {chr(34)}{sql_literal(code)}{chr(34)}\n.timer on\n{HISTORY_PAGE.format('?1')};\n"
    out, whole = client_run(["sqlite3", "-bail", str(db)], script)
    times = [line.split()[3] for line in out.splitlines() if line.startswith("Run Time:")]
    return {"ms": float(times[-1]) * 1e3, "hwm_kb": 0, "lines": out.count("\n") - len(times), "whole_ms": whole}


def psql_page(pg, code):
    script = (f"PREPARE page(text) AS {HISTORY_PAGE.format('$1')};\n\\timing on\n"
              f"EXECUTE page({sql_literal(code)});\n")
    env = dict(os.environ, PGPASSWORD=pg.env["PGPASS"])
    out, whole = client_run(["psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h", pg.env["PGSOCK"],
                             "-p", pg.env["PGPORT"], "-U", "custmaint", "-d", "projectmanage"], script, env)
    times = [line.split()[1] for line in out.splitlines() if line.startswith("Time:")]
    return {"ms": float(times[-1]), "hwm_kb": 0, "lines": out.count("\n") - len(times), "whole_ms": whole}


def measure_history(runs, binary, pg, total, saves, pages, env, offscreen, old=None):
    """saves: name -> (source, its sqlite file or None); pages: name -> (source, layout, page reader).
    A save with the history table and without (the table dropped before each run without it,
    made again before each run with it), side by side; on PostgreSQL also through the latency
    proxy, the round trips of each save but the first. Then the history window opened on a
    customer with many entries and on one with a first page only, and the same first page read
    by the database's own client."""
    sys.path.insert(0, str(ROOT / "bench"))
    from latency_proxy import LatencyProxy
    history_sql = (ROOT / "demo/history.sql").read_text()
    out = {}
    for name, (source, db) in saves.items():
        def table(keep, source=source, db=db):
            def prepare():
                source.prepare()
                sql = history_sql if keep else "DROP TABLE IF EXISTS CustomerHistory;"
                if db is not None:
                    run(["sqlite3", "-bail", str(db)], input=sql.encode(), stdout=subprocess.DEVNULL)
                else:
                    pg.psql("projectmanage", sql)
            return Source(source.ini, prepare)

        with_table, without = table(True), table(False)
        save = [str(binary / "bench_history"), "save", str(HISTORY_POSTS)]
        got = measure_side_by_side(runs, [
            (f"history/save/{name}/with", f"save {name} with history", save, dict(env, ODBCINI=str(source.ini)), with_table),
            (f"history/save/{name}/without", f"save {name} without history", save, dict(env, ODBCINI=str(source.ini)), without)])
        if got[f"history/save/{name}/with"]["history"] is not True or got[f"history/save/{name}/without"]["history"] is not False:
            raise RuntimeError(f"history save {name}: the history table was not there, or not gone, as the run needed")
        out.update(got)
        if db is None:
            for key, src in (("with", with_table), ("without", without)):
                src.prepare()
                with LatencyProxy(int(pg.env["PGPORT"]), 1) as proxy, tempfile.TemporaryDirectory() as folder:
                    proxied = dict(env, ODBCINI=str(through_proxy(source.ini, proxy.port, folder)))
                    p = subprocess.run([str(binary / "bench_history"), "save", "11"], env=proxied,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300, check=True)
                    spans = [json.loads(line) for line in p.stdout.decode().splitlines() if '"action"' in line]
                    trips = [proxy.round_trips(a["start_ns"], a["end_ns"])["busiest"] for a in spans[1:]]
                out[f"history/trips/{name}/{key}"] = {"median": statistics.median(trips), "max": max(trips)}
                log(f"  round trips of a save {key} history ({name}): {trips}")
            with_table.prepare()
        else:
            with_table.prepare()
    for name, (source, layout, page) in pages.items():
        heavy, light = history_sizes(total)
        cases = [(f"history/open/{name}/heavy", f"history window {name}, {heavy} entries",
                  [str(binary / "bench_history"), "open", "C0000001"], dict(offscreen, ODBCINI=str(source.ini)), source),
                 (f"history/open/{name}/light", f"history window {name}, {light} entries",
                  [str(binary / "bench_history"), "open", "C0000002"], dict(offscreen, ODBCINI=str(source.ini)), source),
                 (f"history/client/{name}", f"first page by the client ({name})", lambda p=page: p("C0000001"), None, source),
                 # A plain Qt dialog with a table of 100 rows: what any window of the kind costs.
                 (f"history/floor/{name}", "QDialog with a QTableView of 100 rows", [str(binary / "bench_history_floor")],
                  offscreen, source)]
        if old is not None:
            cases.append((f"history/old/{name}", f"history window {name}, {heavy} entries, {old[0]}",
                          [str(old[1]), "open", "C0000001"], dict(offscreen, ODBCINI=str(source.ini)), source))
        got = {case[0]: [] for case in cases}
        for _ in range(runs):
            for key, label, cmd, case_env, src in cases:
                src.prepare()
                got[key].append(cmd() if callable(cmd) else run_once(label, cmd, case_env))
        for key, label, *_ in cases:
            out[key] = summarize(label, got[key])
            if key.startswith("history/old/"):
                out[key]["build"] = old[0]
            if "window_kb" in got[key][0]:
                out[key]["window_kb"] = statistics.median(r["window_kb"] for r in got[key])
                out[key]["read_ms"] = statistics.median(r.get("read_ms", 0) for r in got[key])
                out[key]["window_kb_runs"] = [r["window_kb"] for r in got[key]]
            if "again_ms" in got[key][0]:
                out[key]["again_ms"] = statistics.median(r["again_ms"] for r in got[key])
                out[key]["again_runs"] = [round(r["again_ms"], 2) for r in got[key]]
                log(f"    opened again: {out[key]['again_ms']:.1f} ms  runs {out[key]['again_runs']}")
            if "whole_ms" in got[key][0]:
                out[key]["whole_ms"] = statistics.median(r["whole_ms"] for r in got[key])
                out[key]["whole_runs"] = [round(r["whole_ms"], 1) for r in got[key]]
                log(f"    the client as a whole process: {out[key]['whole_ms']:.1f} ms  runs {out[key]['whole_runs']}")
        for side in ("heavy", "light"):
            if out[f"history/open/{name}/{side}"]["rows"] != 100:
                raise RuntimeError(f"the history window on {name} read {out[f'history/open/{name}/{side}']['rows']}"
                                   " entries, not a first page of 100")
    return out

def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--rows", type=int, default=1_000_000)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--only", default="startup,fetch,save,panel,cycle,modify,combo,find,similar,wan,history")
    ap.add_argument("--json", help="also write the results here")
    ap.add_argument("--beside", help="another build folder whose programs run beside ours, in the same rounds")
    ap.add_argument("--old-build", help="another build of the program (its bench/ built too) whose Modify runs beside "
                                        "this one's, in the same rounds, on the same data sources and layouts")
    ap.add_argument("--cpu", default="last",
                    help="processor to run the measured programs on: a number, 'last' or 'any'")
    args = ap.parse_args()
    global PIN_CPU
    if args.cpu == "last":
        PIN_CPU = max(os.sched_getaffinity(0))
    elif args.cpu != "any":
        PIN_CPU = int(args.cpu)
    build = Path(args.build).resolve()
    binary = build / "bin"
    global BINARY, BESIDE_BIN
    BINARY = binary
    if args.beside:
        BESIDE_BIN = Path(args.beside).resolve() / "bin"
    only = set(args.only.split(","))
    big, small, mid = args.rows, 10, 1000
    data = build / "bench-data"
    data.mkdir(exist_ok=True)
    base_env = dict(os.environ, LC_ALL="C.UTF-8")
    base_env.pop("ODBCINI", None)
    offscreen = dict(base_env, QT_QPA_PLATFORM="offscreen")

    # The panel figures read no customers: run alone, they need neither data nor a server.
    customers = bool(only & {"startup", "fetch", "save", "modify", "combo", "find", "similar", "wan", "history"})
    sizes = sorted({small, mid, big}) if customers else []
    csv = {n: make_csv(data, n) for n in sizes}
    wal = {n: make_sqlite(data, n, csv[n], "wal") for n in sizes}
    delete = {n: make_sqlite(data, n, csv[n], "delete") for n in (small, big) if customers}
    sqlite_wal = {n: sqlite_ini(data, wal[n], "WAL") for n in sizes}
    sqlite_delete = {n: sqlite_ini(data, delete[n], "DELETE") for n in delete}

    layouts = data / "layouts"
    layouts.mkdir(exist_ok=True)
    for f in ("confirm.bmp", "cancel.bmp", "logo.bmp"):
        shutil.copy(ROOT / "ModifyForm" / f, layouts / f)
    pg_layout = data / "layout-pg"
    pg_layout.mkdir(exist_ok=True)
    for f in ("confirm.bmp", "cancel.bmp", "logo.bmp"):
        shutil.copy(ROOT / "ModifyForm" / f, pg_layout / f)
    # Made by the build from CustPanel.txt (cmake/layouts.cmake).
    shutil.copy(binary / "ModifyForm/CustPanel-pg.txt", pg_layout / "CustPanel.txt")
    sqlite_layout = data / "layout-sqlite"
    sqlite_layout.mkdir(exist_ok=True)
    for f in ("confirm.bmp", "cancel.bmp", "logo.bmp", "CustPanel.txt"):
        shutil.copy(ROOT / "ModifyForm" / f, sqlite_layout / f)
    for count in (0, 500, 2000):
        write_panel_files(layouts, count)

    results = {}
    R = args.runs
    pg = Postgres(build / "bench-pg")
    maria = MariaDb(build / "bench-mariadb")
    try:
        if customers:
            pg.start()
        pg_ini = {n: pg.load(n, csv[n]) for n in sizes}

        def ours(source, env=base_env):
            source.prepare()
            return dict(env, ODBCINI=str(source.ini))

        if "startup" in only:
            log("start-up (launch until the main window is mapped, query open)")
            with Xvfb() as x:
                xenv = dict(base_env, DISPLAY=x.display)
                watch = [str(binary / "bench_startwatch")]
                for name, inis in (("sqlite", sqlite_wal), ("pg", pg_ini), ("sqlite-journal", sqlite_delete)):
                    results.update(measure_side_by_side(
                        R if name != "sqlite-journal" else max(3, R // 2),
                        [(f"startup/{name}/{n}", f"custmaint {name} {n}", watch + ["Form1", str(binary / "custmaint")],
                          dict(xenv, ODBCINI=str(inis[n].ini)), inis[n]) for n in (small, big)]))
                results.update(measure_side_by_side(R, [
                    (f"startup/peer/{n}", f"QSqlTableModel {n}", watch + ["PeerForm", str(binary / "bench_startup_peer"), str(wal[n])], xenv)
                    for n in (small, big)]))

        if "fetch" in only:
            log("fetching every row")
            fr = max(3, R // 2)
            fetch = str(binary / "bench_fetch_ours")
            plain = str(binary / "bench_fetch_plain")
            results.update(measure_side_by_side(fr, [
                ("fetch/sqlite/whole", "data set sqlite, read as it stands", [fetch, "whole"], ours(sqlite_wal[big])),
                ("fetch/sqlite/plain-unordered", "plain loop sqlite, unordered", [plain, "unordered"], ours(sqlite_wal[big])),
                ("fetch/peer-unordered", "QSqlQuery, unordered", [str(binary / "bench_fetch_qsql"), str(wal[big]), "unordered"], base_env),
                ("fetch/sqlite/walk", "data set sqlite, walked by key", [fetch, "walk"], ours(sqlite_wal[big])),
                ("fetch/sqlite/plain", "plain loop sqlite", [plain], ours(sqlite_wal[big])),
                ("fetch/sqlite/bound", "bound loop sqlite", [plain, "bound"], ours(sqlite_wal[big])),
                ("fetch/peer", "QSqlQuery", [str(binary / "bench_fetch_qsql"), str(wal[big])], base_env),
                ("fetch/sqlite/count", "open and count sqlite", [fetch, "count"], ours(sqlite_wal[big]))]))
            pg_env = ours(pg_ini[big])
            results.update(measure_side_by_side(fr, [
                ("fetch/pg/whole", "data set pg, read as it stands", [fetch, "whole"], pg_env),
                ("fetch/pg/plain-unordered", "plain loop pg, unordered", [plain, "unordered"], pg_env),
                ("fetch/pg/walk", "data set pg, walked by key", [fetch, "walk"], pg_env),
                ("fetch/pg/plain", "plain loop pg", [plain], pg_env),
                ("fetch/pg/bound", "bound loop pg", [plain, "bound"], pg_env),
                ("fetch/pg/count", "open and count pg", [fetch, "count"], pg_env)]))

        if "save" in only:
            log("saving one edited field")
            # Every run saves on the history it starts with: none (the files are kept between runs).
            for n in (mid, big):
                run(["sqlite3", str(wal[n]), "DELETE FROM CustomerHistory"], stdout=subprocess.DEVNULL)
            for name, inis in (("sqlite", sqlite_wal), ("pg", pg_ini)):
                # PostgreSQL has one database of each size at a time under the program's name.
                for n in (mid, big):
                    results.update(measure_side_by_side(R, [(f"save/{name}/{n}", f"post {name} {n}",
                                                              [str(binary / "bench_save")], ours(inis[n]))]))
                # Beside another clerk who has the same query open and saves the next customer
                # without a pause.
                env = ours(inis[big])
                other = subprocess.Popen([str(binary / "bench_save"), "0", "1"], env=env,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                try:
                    time.sleep(1.0)
                    results.update(measure_side_by_side(R, [(f"save/{name}/busy", f"post {name} {big} beside another clerk",
                                                              [str(binary / "bench_save")], env)]))
                    if other.poll() is not None:
                        raise RuntimeError("the other clerk stopped: its posts failed")
                finally:
                    other.terminate()
                    other.wait()

        if "panel" in only:
            log("building a panel")
            for count in (500, 2000):
                results.update(measure_side_by_side(R, [
                    (f"panel/ours/{count}", f"panel {count}", [str(binary / "bench_panel_ours"), str(layouts), f"Bench{count}.txt"], offscreen),
                    (f"panel/peer/{count}", f"QUiLoader {count}", [str(binary / "bench_panel_uiloader"), str(layouts / f"Bench{count}.ui")], offscreen)]))

        if "cycle" in only:
            # layoutcheck builds the panel as the program does, prints a line per control and
            # frees the panel; the peer loads, lists and frees the same widgets. Each process
            # also runs on a layout without controls, whose time is the process's start-up.
            log("a panel's whole life: build, list, free (whole processes)")
            check = [str(binary / "layoutcheck"), "--no-warnings", "--folder", str(layouts)]
            peer = [str(binary / "bench_panel_uiloader"), "--list"]
            results.update(measure_side_by_side(R, [
                case for count in (0, 500, 2000) for case in (
                    (f"cycle/ours/{count}", f"layoutcheck {count}", check + [f"Bench{count}.txt"], base_env),
                    (f"cycle/peer/{count}", f"QUiLoader list {count}", peer + [str(layouts / f"Bench{count}.ui")], offscreen))],
                once=run_whole))

        if "modify" in only:
            log("Modify on the large table")
            old = Path(args.old_build).resolve() / "bin" / "bench_modify_ours" if args.old_build else None
            sqlite_env, pg_env = ours(sqlite_wal[big], offscreen), ours(pg_ini[big], offscreen)
            results.update(measure_side_by_side(R, [
                ("modify/sqlite", "Modify sqlite", [str(binary / "bench_modify_ours"), str(sqlite_layout)], sqlite_env),
                ("modify/peer", "QDataWidgetMapper", [str(binary / "bench_modify_mapper"), str(wal[big]), str(sqlite_layout)], offscreen)]
                + ([("modify/old/sqlite", f"Modify sqlite, {args.old_build}", [str(old), str(sqlite_layout)], sqlite_env)]
                   if old else [])))
            results.update(measure_side_by_side(R, [
                ("modify/pg", "Modify pg", [str(binary / "bench_modify_ours"), str(pg_layout)], pg_env)]
                + ([("modify/old/pg", f"Modify pg, {args.old_build}", [str(old), str(pg_layout)], pg_env)] if old else [])))
            if old:
                results["modify/old"] = {"build": args.old_build}

        if "combo" in only:
            log("Modify with the category's stored values read in the background (12 categories)")
            cases = []
            for n in (mid, big):
                source = sqlite_ini(data, with_categories(data, wal[n]), "WAL")
                env = ours(source, offscreen)
                cases += [(f"combo/sqlite/{n}", f"Modify + values sqlite {n}", [str(binary / "bench_combo_ours"), str(sqlite_layout)], env),
                          (f"combo/modify/{n}", f"Modify sqlite {n}", [str(binary / "bench_modify_ours"), str(sqlite_layout)], env)]
            results.update(measure_side_by_side(R, cases))

        if "find" in only:
            log("find and move with the record bar")
            results.update(measure_find(R, binary, pg, {"sqlite": (sqlite_wal, sqlite_layout, wal), "pg": (pg_ini, pg_layout, None)},
                                        mid, big, offscreen))

        if "similar" in only:
            log("the duplicate check of an Add")
            maria.start()

            def maria_prepare(n):
                if maria.loaded != n:
                    maria.load(csv[n], n)

            # The README's covering index, made for the figure and dropped after it.
            check_index = "CREATE INDEX customer_check ON Customer (CustName, Phone, Fax, CustCode)"

            def sqlite_index(n, make):
                run(["sqlite3", "-bail", str(wal[n])], input=(check_index + ";" if make else
                                                                "DROP INDEX customer_check;").encode())

            def pg_index(n, make):
                # An index-only scan needs the table's visibility map: vacuumed once after loading.
                pg.psql("projectmanage", check_index + ";\nVACUUM ANALYZE customer;" if make else "DROP INDEX customer_check;")

            def maria_index(n, make):
                maria.query(check_index + ";" if make else "DROP INDEX customer_check ON Customer;")

            results.update(measure_similar(max(1, R // 2), binary, {
                "sqlite": (lambda n: sqlite_wal[n].ini, lambda n: None, lambda n, q: sqlite_time(wal[n], q), sqlite_index),
                "pg": (lambda n: pg_ini[n].ini, lambda n: pg_ini[n].prepare(), lambda n, q: psql_time(pg, q), pg_index),
                "mariadb": (lambda n: maria.state / "odbc-mariadb.ini", maria_prepare, lambda n, q: maria.query(q, True),
                            maria_index)}, [mid, big], csv, base_env, True))

        if "wan" in only:
            log(f"a desk {2 * WAN_DELAY_MS} ms from its server ({WAN_ROWS} customers, through the latency proxy)")
            wan_csv = make_csv(data, WAN_ROWS)
            pg_wan = pg.load(WAN_ROWS, wan_csv)
            maria.start()
            maria_wan = maria.load(wan_csv)
            results.update(measure_wan(max(1, R // 2), binary, {
                "pg": (pg_wan, int(pg.env["PGPORT"]), pg_layout, "customer"),
                "mariadb": (maria_wan, int(maria.env["MYPORT"]), sqlite_layout, "Customer")}, offscreen))

        if "history" in only:
            # A save with the history table beside one without it, on the large table; the
            # history window on a history of --rows entries, beside the database's own client.
            log(f"the history of saves (a history of {big:,} rows)")
            hist_sqlite = sqlite_history_db(data, wal[mid], mid, big)
            old_history = Path(args.old_build).resolve() / "bin" / "bench_history" if args.old_build else None
            results.update(measure_history(R, binary, pg, big, {
                "sqlite": (sqlite_wal[big], wal[big]), "pg": (pg_ini[big], None)}, {
                "sqlite": (sqlite_ini(data, hist_sqlite, "WAL"), sqlite_layout, lambda code: sqlite_page(hist_sqlite, code)),
                "pg": (pg_history_db(pg, csv[mid], mid, big), pg_layout, lambda code: psql_page(pg, code))},
                base_env, offscreen, (args.old_build, old_history) if old_history and old_history.exists() else None))
    finally:
        pg.stop()
        maria.stop()

    report(results, big, small, mid)
    if BESIDE_BIN is not None:
        report_beside(results)
    if args.json:
        Path(args.json).write_text(json.dumps(results, indent=1))
    return 0


def report_beside(r):
    """Every time of ours beside the same program of the other build, from the same rounds."""
    print(f"\nbeside {BESIDE_BIN.parent}: ours / the other build's (medians of the same rounds)")
    for key in sorted(k for k in r if k.endswith(BESIDE_SUFFIX)):
        ours_key = key[:-len(BESIDE_SUFFIX)]
        if ours_key not in r:
            continue
        ours, other = r[ours_key], r[key]
        fields = ["ms"] + sorted(f for f in ours if f.endswith("_ms") and f in other and f != "first_ms")
        for f in fields:
            a, b = ours[f], other[f]
            if not isinstance(a, (int, float)) or not isinstance(b, (int, float)):
                continue
            ratio = f"{a / b:.2f}" if b else "-"
            name = ours_key if f == "ms" else f"{ours_key} {f}"
            print(f"  {name:<58} {a:10.3f} {b:10.3f}  {ratio}")


def report(r, big, small, mid):
    def ms(key):
        return r[key]["ms"]

    def mib(key, field="hwm_kb"):
        return r[key][field] / 1024

    rows = []

    def row(figure, ours, peer, ratio, target):
        rows.append((figure, ours, peer, ratio, target))

    for name in ("sqlite", "pg", "sqlite-journal"):
        a, b = f"startup/{name}/{big}", f"startup/{name}/{small}"
        if a in r:
            row(f"1. start-up {name}: {big:,} vs {small} customers", f"{ms(a):.0f} ms / {ms(b):.0f} ms",
                f"peer {ms(f'startup/peer/{big}'):.0f} / {ms(f'startup/peer/{small}'):.0f} ms", f"{ms(a) / ms(b):.2f}", "≤ 1.2")
            row(f"   memory {name}", f"{mib(a):.1f} / {mib(b):.1f} MiB",
                f"peer {mib(f'startup/peer/{big}'):.1f} / {mib(f'startup/peer/{small}'):.1f} MiB",
                f"{r[a]['hwm_kb'] / r[b]['hwm_kb']:.2f}", "≤ 1.2")
    if "fetch/peer" in r:
        def wall_cpu(key):
            return f"{ms(key):.0f} ms (cpu {r[key]['cpu_ms']:.0f})"

        def ratio(a, b):
            return f"{ms(a) / ms(b):.2f} (cpu {r[a]['cpu_ms'] / r[b]['cpu_ms']:.2f})"

        for name in ("sqlite", "pg"):
            o, p = f"fetch/{name}/whole", f"fetch/{name}/plain-unordered"
            row(f"2. read {big:,} rows {name} into the data set (a result read as it stands) vs plain loop",
                wall_cpu(o), wall_cpu(p), ratio(o, p), "≤ 1.0")
            if name == "sqlite":
                row(f"   vs QSqlQuery (QSQLITE)", wall_cpu(o), wall_cpu("fetch/peer-unordered"),
                    ratio(o, "fetch/peer-unordered"), "≤ 0.5")
            values = r[p]["value_bytes"]
            row(f"   memory {name}: growth vs bytes of the values", f"{r[o]['growth_kb'] / 1024:.1f} MiB",
                f"{values / 1048576:.1f} MiB", f"{r[o]['growth_kb'] * 1024 / values:.2f}", "≤ 1.5")
            w, p = f"fetch/{name}/walk", f"fetch/{name}/plain"
            row(f"   walk {big:,} rows {name} by Next (read by key, a page at a time) vs plain loop",
                wall_cpu(w), wall_cpu(p), ratio(w, p), "-")
            row(f"   memory {name} of the walk: growth", f"{r[w]['growth_kb'] / 1024:.1f} MiB",
                f"{r[p]['value_bytes'] / 1048576:.1f} MiB of values", f"{r[w]['growth_kb'] * 1024 / r[p]['value_bytes']:.2f}", "-")
            b = f"fetch/{name}/bound"
            row(f"   driver floor (bound loop, keeps nothing) vs QSqlQuery", wall_cpu(b), wall_cpu("fetch/peer"),
                ratio(b, "fetch/peer"), "-")
            c = f"fetch/{name}/count"
            row(f"   open and count (COUNT(*) on the server) {name}", wall_cpu(c), "", "", "-")
    for name in ("sqlite", "pg"):
        a, b = f"save/{name}/{big}", f"save/{name}/{mid}"
        if a in r:
            row(f"3. save {name}: {big:,} vs {mid:,} customers", f"{ms(a):.3f} ms (first {r[a]['first_ms']:.1f})",
                f"{ms(b):.3f} ms (first {r[b]['first_ms']:.1f})", f"{ms(a) / ms(b):.2f}", "≤ 1.1")
            c = f"save/{name}/busy"
            row(f"   beside another clerk saving", f"{ms(c):.3f} ms (first {r[c]['first_ms']:.1f})",
                f"{ms(a):.3f} ms alone", f"{ms(c) / ms(a):.2f}", "-")
    if "panel/ours/500" in r:
        for count in (500, 2000):
            row(f"4. panel of {count} controls vs QUiLoader", f"{ms(f'panel/ours/{count}'):.0f} ms",
                f"{ms(f'panel/peer/{count}'):.0f} ms", f"{ms(f'panel/ours/{count}') / ms(f'panel/peer/{count}'):.2f}", "≤ 1.0" if count == 500 else "-")
        row("   2,000 vs 500 controls (ours)", f"{ms('panel/ours/2000'):.0f} ms", f"{ms('panel/ours/500'):.0f} ms",
            f"{ms('panel/ours/2000') / ms('panel/ours/500'):.2f}", "≤ 4.5")
    if "modify/peer" in r:
        for name in ("sqlite", "pg"):
            row(f"5. Modify on {big:,} ({name}) vs QDataWidgetMapper", f"{ms(f'modify/{name}'):.1f} ms",
                f"{ms('modify/peer'):.1f} ms", f"{ms(f'modify/{name}') / ms('modify/peer'):.2f}", "≤ 0.7")
            if f"modify/old/{name}" in r:
                row(f"   vs the same Modify of {r['modify/old']['build']}", f"{ms(f'modify/{name}'):.1f} ms",
                    f"{ms(f'modify/old/{name}'):.1f} ms", f"{ms(f'modify/{name}') / ms(f'modify/old/{name}'):.2f}", "≤ 1.05")
    for n in (big, mid):
        a, m = f"combo/sqlite/{n}", f"combo/modify/{n}"
        if a not in r:
            continue
        label = (f"11. Modify with the combo box's values ({big:,} customers, 12 categories, sqlite)" if n == big
                 else f"   the same on {mid:,} customers")
        row(label, f"panel {ms(a):.0f} ms, values {r[a]['values_ms']:.0f} ms ({r[a]['items']} items)",
            f"Modify {ms(m):.0f} ms", f"{ms(a) / ms(m):.2f}" + ("; values came with the panel" if r[a]["arrived_with_panel"] else ""),
            "panel ≤ 1.05 × Modify, values after it")
    if "cycle/ours/0" in r:
        def beyond(side, count, field="ms"):
            return r[f"cycle/{side}/{count}"][field] - r[f"cycle/{side}/0"][field]

        for count in (500, 2000):
            ours, peer = beyond("ours", count), beyond("peer", count)
            ours_cpu, peer_cpu = beyond("ours", count, "cpu_ms"), beyond("peer", count, "cpu_ms")
            row(f"6. build and free {count} controls, beyond start-up: layoutcheck vs QUiLoader",
                f"{ours:.0f} ms (cpu {ours_cpu:.0f})", f"{peer:.0f} ms (cpu {peer_cpu:.0f})",
                f"{ours / peer:.2f} (cpu {ours_cpu / peer_cpu:.2f})", "≤ 1.0")
        row("   start-up (no controls)", f"{ms('cycle/ours/0'):.0f} ms", f"{ms('cycle/peer/0'):.0f} ms", "", "-")
    if "find/sqlite/modify" in r:
        for name in ("sqlite", "pg"):
            a, b = r[f"find/{name}/{big}"], r[f"find/{name}/{mid}"]
            ca, cb = ms(f"find/{name}/client/code/{big}"), ms(f"find/{name}/client/code/{mid}")
            client = "sqlite3" if name == "sqlite" else "psql"
            # The peer, QSqlTableModel over Qt's SQLite driver, beside the client: ours is at
            # most as slow as the peer.
            pa, pb = r.get(f"find/{name}/peer/{big}"), r.get(f"find/{name}/peer/{mid}")
            code_peer = f"; QSqlTableModel {pa['code_ms']:.1f} / {pb['code_ms']:.1f} ms" if pa else ""
            code_ratio = f" (vs peer {a['code_ms'] / pa['code_ms']:.2f} / {b['code_ms'] / pb['code_ms']:.2f})" if pa else ""
            row(f"7. find code prefix {name}: {big:,} vs {mid:,} customers", f"{a['code_ms']:.1f} / {b['code_ms']:.1f} ms",
                f"{client} {ca:.1f} / {cb:.1f} ms{code_peer}", f"{a['code_ms'] / b['code_ms']:.2f}{code_ratio}",
                "≤ 1.2" + ("; vs peer ≤ 1.0" if pa else ""))
            # The first lines are the codes read by the key; the rest of the find completes the
            # list in the background, reading the table through like the client's SELECT.
            row(f"   the same list complete ({name})", f"{a['code_whole_ms']:.1f} / {b['code_whole_ms']:.1f} ms",
                f"{client} {ca:.1f} / {cb:.1f} ms", f"{a['code_whole_ms'] / ca:.2f} / {b['code_whole_ms'] / cb:.2f} of {client}", "")
            row(f"   the code prefix typed while the name's find runs ({name}, {big:,})", f"{a['retype_ms']:.1f} ms",
                f"alone {a['code_ms']:.1f} ms", f"{a['retype_ms'] / a['code_ms']:.2f}", "")
            if "retype_late_ms" in a:
                # Typed once the name's search has read the table for 50 ms: it is stopped
                # (SQLCancel) while the code's first lines are read; beside the same code found
                # again later, alone (FIND_TEXTS[0]).
                row(f"   — typed 50 ms into the name's search ({name}, {big:,})", f"{a['retype_late_ms']:.1f} ms",
                    f"alone {a['t0_first_ms']:.1f} ms", f"{a['retype_late_ms'] / a['t0_first_ms']:.2f}", "")
            for n, x, p in ((big, a, pa), (mid, b, pb)):
                c = ms(f"find/{name}/client/name/{n}")
                name_peer = f"; QSqlTableModel {p['name_ms']:.1f} ms ({p['name_lines']:.0f} lines)" if p else ""
                name_ratio = f" (vs peer {x['name_ms'] / p['name_ms']:.2f})" if p else ""
                row(f"   find name fragment {name} on {n:,} vs {client}", f"{x['name_ms']:.1f} ms ({x['name_lines']:.0f} lines)",
                    f"{client} {c:.1f} ms{name_peer}", f"{x['name_ms'] / c:.2f}{name_ratio}",
                    "≤ 1.1" + ("; vs peer ≤ 1.0" if p else ""))
            # Each text's first lines and complete list, beside the client running the SELECT
            # the finder sent before (the goal: never slower) and the one it sends now.
            for i, (what, text) in enumerate(FIND_TEXTS):
                for n, x in ((big, a), (mid, b)):
                    before, now = ms(f"find/{name}/client/t{i}/{n}"), ms(f"find/{name}/client/t{i}/{n}/now")
                    row(f"   {what} \"{text}\" {name} on {n:,}: first lines / complete ({x[f't{i}_lines']:.0f} lines)",
                        f"{x[f't{i}_first_ms']:.1f} / {x[f't{i}_whole_ms']:.1f} ms",
                        f"{client} before {before:.1f} ms, now {now:.1f} ms",
                        f"{x[f't{i}_whole_ms'] / before:.2f} of before", "≤ 1.0" + ("; ≤ 500 ms" if "few" in what and n == big else "")
                        + ("; first ≤ 100 ms" if "many" in what and n == big else ""))
            m = ms(f"find/{name}/modify")
            row(f"   choose the last line on {big:,} ({name}) vs Modify of the first", f"{a['choose_ms']:.1f} ms",
                f"{m:.1f} ms", f"{a['choose_ms'] / m:.2f}", "≤ 1.2")
            row(f"   Next / Prior, median of 200 ({name}, {big:,})", f"{a['next_ms']:.3f} / {a['prior_ms']:.3f} ms",
                f"{mid:,}: {b['next_ms']:.3f} / {b['prior_ms']:.3f} ms", "", "< 1 ms")
            row(f"   peak memory after 20 finds and moves ({name})", f"{a['hwm_kb'] / 1024:.1f} / {b['hwm_kb'] / 1024:.1f} MiB",
                "", f"{a['hwm_kb'] / b['hwm_kb']:.2f}", "≤ 1.2")
    if "wan/pg/ours/startup" in r:
        for name in ("pg", "mariadb"):
            for action in WAN_ACTIONS:
                o, p = r[f"wan/{name}/ours/{action}"], r.get(f"wan/{name}/peer/{action}")
                label = (f"8. {2 * WAN_DELAY_MS} ms away, {name}: {action}" if action == "startup"
                         else f"   {name}: {action}")
                peer = (f"{p['busiest']:.0f} trips ({p['all']:.0f} all), {p['ms']:.0f} ms" if p
                        else "peer failed: " + r.get(f"wan/{name}/peer/failed", "?")[:60])
                row(label, f"{o['busiest']:.0f} trips ({o['all']:.0f} all), {o['ms']:.0f} ms", peer,
                    f"{o['ms'] / p['ms']:.2f}" if p and p["ms"] > 0 else "", WAN_GOALS[action] + " trips")
    for server in ("sqlite", "pg", "mariadb"):
        for n, suffix in ((mid, ""), (big, ""), (big, "/indexed")):
            key = f"similar/{server}/{n}{suffix}"
            if key not in r:
                continue
            x = r[key]
            first = server == "sqlite" and n == mid and not suffix
            where = f"{server} on {n:,}" + (", covering index" if suffix else "")
            for what in ("match", "none"):
                c = ms(f"{key}/client/{what}")
                row(("9. duplicate check, extra time of 確認: " if first and what == "match" else "   ") +
                    f"{where}, {'a match' if what == 'match' else 'no match'}: started while typing / not",
                    f"{x[what + '_warm_ms']:.1f} / {x[what + '_cold_ms']:.1f} ms ({x[what + '_found']:.0f} found)",
                    f"client {c:.1f} ms", f"{x[what + '_cold_ms'] / c:.2f} of client" if c > 0 else "",
                    "≤ 100 ms" if n == big else "")
    if "history/save/sqlite/with" in r:
        heavy, light = history_sizes(big)
        for name in ("sqlite", "pg"):
            a, b = f"history/save/{name}/with", f"history/save/{name}/without"
            row(f"10. save with history vs without ({name}, {big:,})", f"{ms(a):.3f} ms", f"{ms(b):.3f} ms",
                f"{ms(a) / ms(b):.2f}", "≤ 1.15")
        t, u = r["history/trips/pg/with"], r["history/trips/pg/without"]
        row("   round trips of a save (pg)", f"{t['median']:.0f} (most {t['max']})", f"{u['median']:.0f} (most {u['max']})",
            f"+{t['max'] - u['median']:.0f}", "≤ +1")
        for name in ("sqlite", "pg"):
            o, c = f"history/open/{name}/heavy", f"history/client/{name}"
            client = "sqlite3" if name == "sqlite" else "psql"
            # sqlite3's timer counts whole milliseconds: a page under one reads as 0.
            def over_client(value):
                return f"{value / ms(c):.2f}" if ms(c) > 0 else "client < 1 ms"

            row(f"   history window of {heavy:,} entries in {big:,} ({name}) vs {client}'s first page", f"{ms(o):.1f} ms",
                f"{ms(c):.1f} ms", over_client(ms(o)), "≤ 1.2")
            row(f"   the first page alone, as the window reads it ({name})", f"{r[o]['read_ms']:.1f} ms", f"{ms(c):.1f} ms",
                over_client(r[o]['read_ms']), "")
            f = f"history/floor/{name}"
            row(f"   the window vs a plain QDialog with a QTableView of 100 rows, first / again", f"{ms(o):.1f} / "
                f"{r[o]['again_ms']:.1f} ms", f"{ms(f):.1f} / {r[f]['again_ms']:.1f} ms",
                f"{ms(o) / ms(f):.2f} / {r[o]['again_ms'] / r[f]['again_ms']:.2f}", "")
            row(f"   the window vs {client} as a whole process (started, connected, first page printed)",
                f"{ms(o):.1f} ms", f"{r[c]['whole_ms']:.1f} ms", f"{ms(o) / r[c]['whole_ms']:.2f}", "")
            row(f"   the window closed and opened again ({name}) vs {client}'s first page", f"{r[o]['again_ms']:.1f} ms",
                f"{ms(c):.1f} ms", over_client(r[o]['again_ms']), "≤ 1.2")
            x = f"history/old/{name}"
            if x in r:
                row(f"   the window, first / again, vs {r[x]['build']}", f"{ms(o):.1f} / {r[o]['again_ms']:.1f} ms",
                    f"{ms(x):.1f} / {r[x].get('again_ms', float('nan')):.1f} ms", f"{ms(o) / ms(x):.2f} / "
                    f"{r[o]['again_ms'] / r[x].get('again_ms', float('nan')):.2f}", "")
            l = f"history/open/{name}/light"
            row(f"   the window's memory, {heavy:,} vs {light} entries ({name})", f"{r[o]['window_kb'] / 1024:.1f} MiB",
                f"{r[l]['window_kb'] / 1024:.1f} MiB", f"{r[o]['window_kb'] / max(1, r[l]['window_kb']):.2f}", "no growth")
    widths = [max(len(str(x[i])) for x in rows + [("figure", "ours", "peer / other", "ratio", "target")]) for i in range(5)]
    line = lambda t: "  ".join(str(v).ljust(widths[i]) for i, v in enumerate(t))
    print(line(("figure", "ours", "peer / other", "ratio", "target")))
    for t in rows:
        print(line(t))


if __name__ == "__main__":
    sys.exit(main())
