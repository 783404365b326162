#!/usr/bin/env python3
"""Checks that scripts/packages.txt brings in every package the program really uses.

A new machine gets only its base system and what `make deps` installs from packages.txt,
without recommends. A package that this machine happens to hold, and that the program uses,
would make every test pass here and the program fail there. So the program's real work runs
under strace (Modify and a save on SQLite and on PostgreSQL through the end-to-end driver, and
layoutcheck drawing a panel with a picture of every kind), every file it opens under /usr, /lib
and /etc is mapped to the package that installed it, and each such package must lie in what
packages.txt brings in through Pre-Depends and Depends alone (or in the base system: the
essential and required packages). Recommends never count: `make deps` does not install them.
"""
import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

TRACE = ["strace", "-f", "-qq", "-e", "trace=openat,open,execve", "-e", "signal=none"]
CALL_RE = re.compile(r'^(\d+)\s+(?:openat\([^,]+, |open\(|execve\()"((?:[^"\\]|\\.)*)"')
RESULT_RE = re.compile(r'\) = (\d+)')
RESUMED_RE = re.compile(r'^(\d+)\s+<\.\.\. \w+ resumed>')
ROOTS = ("/usr/", "/lib", "/etc/", "/bin/", "/sbin/")
# The loader's cache and the like are written on the machine, not installed by a package.
UNOWNED_OK = ("/etc/ld.so.cache",)
# fontconfig reads the configuration of every installed font, whatever the program draws; the
# font files it then opens are what counts.
SCANNED_EVERYWHERE = ("/etc/fonts/", "/usr/share/fontconfig/")
# Used when present, never needed: Qt's X11 support loads libXcursor for themed mouse pointers
# and looks icon themes up; without them it takes the X server's own pointers and its built-in
# icons. These are the only packages whose files the program may open without their being
# brought in by packages.txt.
USED_WHEN_PRESENT = {"libxcursor1", "adwaita-icon-theme", "hicolor-icon-theme"}


# --- what the program opens ---------------------------------------------------------------------

def opened_files(trace_file):
    """Paths of files a traced run opened successfully (or executed)."""
    found, pending = set(), {}
    with open(trace_file, errors="replace") as f:
        for line in f:
            call, resumed = CALL_RE.match(line), RESUMED_RE.match(line)
            if call and line.rstrip().endswith("<unfinished ...>"):
                pending[call.group(1)] = call.group(2)  # another thread ran in between
                continue
            path = call.group(2) if call else pending.pop(resumed.group(1), None) if resumed else None
            if path is not None and RESULT_RE.search(line):
                found.add(path.encode().decode("unicode_escape"))
    return found


def sample_pictures(folder):
    """A bitmap, an icon and both kinds of metafile, and a layout that shows each of them."""
    def u16(*v): return struct.pack("<%dH" % len(v), *v)
    def u32(*v): return struct.pack("<%dI" % len(v), *v)

    # An icon of one 16 x 16 picture, 32 bits a pixel, with its (empty) transparency mask.
    pixels = b"\x00\x80\x00\xff" * 256
    mask = b"\x00" * (4 * 16)
    dib = u32(40, 16, 32) + u16(1, 32) + u32(0, len(pixels) + len(mask), 0, 0, 0, 0) + pixels + mask
    icon = u16(0, 1, 1) + bytes([16, 16, 0, 0]) + u16(1, 32) + u32(len(dib), 22) + dib

    def emf(color, w, h):
        records = b""
        for rtype, params in ((39, (1, 0, color, 0)), (37, (1,)), (37, (0x80000008,)), (43, (0, 0, w, h)),
                              (14, (0, 16, 20))):
            records += u32(rtype, 8 + 4 * len(params)) + u32(*params)
        header = u32(1, 88, 0, 0, w - 1, h - 1, 0, 0, w * 2540 // 96, h * 2540 // 96, 0x464D4520, 0x10000,
                     88 + len(records), 6) + u16(2, 0) + u32(0, 0, 0, 1920, 1080, 508, 286)
        return header + records

    def wmf(color, w, h):
        records = b""
        for function, params in ((0x020B, (0, 0)), (0x020C, (h, w)), (0x02FC, (0, color & 0xFFFF, color >> 16, 0)),
                                 (0x02FA, (5, 0, 0, 0, 0)), (0x012D, (0,)), (0x012D, (1,)), (0x041B, (h, w, 0, 0)),
                                 (0x0000, ())):
            records += u32(3 + len(params)) + u16(function, *params)
        header = u16(1, 9, 0x0300) + u32(9 + len(records) // 2) + u16(2) + u32(7) + u16(0)
        placeable = u32(0x9AC6CDD7) + u16(0, 0, 0, w, h, 96) + u32(0)
        checksum = 0
        for (word,) in struct.iter_unpack("<H", placeable):
            checksum ^= word
        return placeable + u16(checksum) + header + records

    files = {"sample.ico": icon, "sample.emf": emf(0x0079BCFF, 40, 20), "sample.wmf": wmf(0x00FF0000, 40, 20)}
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    blocks = ["object GroupBox1: TGroupBox\n  Left = 8\n  Top = 8\n  Width = 400\n  Height = 200\n"
              "  Visible = True\nend\n",
              "object Mark: TBitBtn\n  Left = 8\n  Top = 8\n  Caption = OK\n  Glyph = confirm.bmp\nend\n"]
    for i, name in enumerate(["confirm.bmp", *files]):
        blocks.append("object Picture%d: TImage\n  Left = %d\n  Top = 60\n  Picture = %s\nend\n" % (i, 8 + 50 * i, name))
    blocks.append("object Note: TLabel\n  Left = 8\n  Top = 120\n  Caption = Sample\nend\n")
    with open(os.path.join(folder, "Pictures.txt"), "w") as f:
        f.write("".join(blocks))


def trace_runs(args, work):
    """Runs the program's real work under strace; gives the trace files."""
    traces = []
    e2e = os.path.join(args.source, "tests", "e2e", "e2e.py")
    for backend in ("sqlite", "pg"):
        trace = os.path.join(work, "e2e-%s.trace" % backend)
        subprocess.run([sys.executable, e2e, "--backend", backend, "--exe", args.exe, "--source", args.source,
                        "--state", args.state, "--trace", trace], check=True)
        traces.append(trace)

    folder = os.path.join(work, "forms")
    os.makedirs(folder)
    shutil.copy(os.path.join(args.source, "ModifyForm", "confirm.bmp"), folder)
    sample_pictures(folder)
    trace = os.path.join(work, "layoutcheck.trace")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    run = subprocess.run(TRACE + ["-o", trace, args.layoutcheck, "--no-warnings", "--folder", folder + "/", "--png",
                                  os.path.join(work, "panel.png"), "Pictures.txt"],
                         env=env, capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit("layoutcheck failed on the sample pictures:\n" + run.stdout + run.stderr)
    traces.append(trace)
    return traces


# --- which package a file comes from --------------------------------------------------------------

def file_owners():
    """Every path that an installed package holds, with the package (without its architecture)."""
    owners = {}
    info = "/var/lib/dpkg/info"
    for entry in os.listdir(info):
        if not entry.endswith(".list"):
            continue
        package = entry[:-len(".list")].split(":")[0]
        with open(os.path.join(info, entry), errors="replace") as f:
            for line in f:
                owners.setdefault(line.rstrip("\n"), package)
    return owners


def owner_of(path, owners):
    """The package of a path, trying it as opened, with /usr merged or not, and resolved."""
    candidates = []
    for p in (path, os.path.realpath(path)):
        candidates.append(p)
        if p.startswith("/usr/"):
            candidates.append(p[len("/usr"):])
        else:
            candidates.append("/usr" + p)
    for p in candidates:
        if p in owners:
            return owners[p]
    return None


# --- what packages.txt brings in ------------------------------------------------------------------

def installed_packages():
    """Name -> (pre-depends and depends, provides) of every installed package."""
    out = subprocess.run(["dpkg-query", "-W", "-f=${Package}\t${db:Status-Abbrev}\t${Pre-Depends}\t${Depends}\t"
                          "${Provides}\t${Essential}\t${Priority}\n"],
                         check=True, capture_output=True, text=True).stdout
    packages, base = {}, set()
    for line in out.splitlines():
        name, status, pre, dep, provides, essential, priority = line.split("\t")
        if not status.startswith("ii"):
            continue
        packages[name] = (", ".join(x for x in (pre, dep) if x), provides)
        if essential == "yes" or priority == "required":
            base.add(name)
    return packages, base


def names(field):
    """The alternatives of each dependency of a field, names only."""
    groups = []
    for group in field.split(","):
        alternatives = [re.sub(r"\(.*?\)|:\w+", "", a).strip() for a in group.split("|")]
        alternatives = [a for a in alternatives if a]
        if alternatives:
            groups.append(alternatives)
    return groups


def brought_in(wanted, packages, base):
    """The packages that the wanted ones and the base system bring in through Depends alone."""
    providers = {}
    for name, (_, provides) in packages.items():
        for (virtual, *_) in names(provides):
            providers.setdefault(virtual, []).append(name)
    closure, queue = set(), list(wanted) + sorted(base)
    while queue:
        name = queue.pop()
        if name in closure or name not in packages:
            continue
        closure.add(name)
        for alternatives in names(packages[name][0]):
            # What apt took for a group: the first alternative present, or the packages that
            # provide it.
            for alt in alternatives:
                chosen = [alt] if alt in packages else providers.get(alt, [])
                if chosen:
                    queue.extend(chosen)
                    break
    return closure


def listed(packages_txt):
    with open(packages_txt) as f:
        return [l.strip() for l in f if l.strip() and not l.lstrip().startswith("#")]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--layoutcheck", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--state", required=True)
    args = parser.parse_args()

    packages, base = installed_packages()
    wanted = listed(os.path.join(args.source, "scripts", "packages.txt"))
    missing = [p for p in wanted if p not in packages]
    if missing:
        sys.exit("listed in scripts/packages.txt but not installed (run make deps): " + " ".join(missing))
    allowed = brought_in(wanted, packages, base)

    work = tempfile.mkdtemp(prefix="custmaint-packages-")
    try:
        files = set()
        for trace in trace_runs(args, work):
            files |= opened_files(trace)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    owners = file_owners()
    used = {}
    for path in sorted(files):
        if not path.startswith(ROOTS) or path.startswith(SCANNED_EVERYWHERE) or os.path.isdir(path) \
                or path in UNOWNED_OK:
            continue
        package = owner_of(path, owners)
        if package is not None:
            used.setdefault(package, path)
    outside = sorted(p for p in used if p not in allowed and p not in USED_WHEN_PRESENT)
    for package in outside:
        print("package %s is used (it holds %s) but scripts/packages.txt does not bring it in through "
              "Depends: add it to scripts/packages.txt" % (package, used[package]))
    print("packages: %d used by the program, %d outside scripts/packages.txt" % (len(used), len(outside)))
    return 1 if outside else 0


if __name__ == "__main__":
    sys.exit(main())
