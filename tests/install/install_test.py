#!/usr/bin/env python3
"""Checks the installed program as an administrator gets it: `prefix` installs the build tree
into a temporary prefix and starts the installed command under Xvfb; `package` builds the
Debian package and checks its control data and files, then installs it into a private dpkg
root (never the system's) and upgrades it over an edited layout."""
import argparse
import json
import os
import posixpath
import re
import shutil
import stat
import subprocess
import sys
import tempfile

# The Debian packages the program needs at run time, as patterns over the package names:
# the libraries come from the linker's view (so their sonames may move), the rest by name.
REQUIRED_DEPENDS = [
    r"libqt6widgets6", r"libqt6gui6", r"libqt6svg6", r"libqt6core6",
    r"libodbc\d", r"libodbcinst\d", r"libemf2svg\d", r"libwmf-[\d.]+-\d",
    r"libsqliteodbc", r"fonts-arphic-ukai", r"fonts-dejavu-core", r"fonts-urw-base35",
]

PROGRAMS = ("custmaint", "layoutcheck")
# The module of metafile libraries that the programs load beside themselves.
METAFILE_MODULE = "modules/custmaint-metafiles.so"

# Every clerk runs the program and reads its layouts, whatever umask the installer had.
MODES = {"d": "rwxr-xr-x", "x": "rwxr-xr-x", "-": "rw-r--r--"}


def private_umask():
    os.umask(0o077)


def run(*args, **kw):
    return subprocess.run(args, check=True, text=True, capture_output=True, **kw).stdout


def fail(message):
    raise SystemExit("FAIL: " + message)


def expected_tree(prefix, etc):
    """Path (relative to the root, without ./) -> kind, for what an install must hold:
    'x' an executable file, 'f' a plain file, ('l', folder) a link that resolves to folder."""
    lib = posixpath.join(prefix, "lib/custmaint")
    tree = {}
    for program in PROGRAMS:
        tree[posixpath.join(lib, program)] = "x"
        tree[posixpath.join(prefix, "bin", program)] = ("l", posixpath.join(lib, program))
    tree[posixpath.join(lib, METAFILE_MODULE)] = "f"
    tree[posixpath.join(lib, "ModifyForm")] = ("l", posixpath.join(etc, "custmaint/ModifyForm"))
    share = posixpath.join(prefix, "share")
    tree[posixpath.join(share, "applications/custmaint.desktop")] = "f"
    tree[posixpath.join(share, "icons/hicolor/64x64/apps/custmaint.png")] = "f"
    tree[posixpath.join(share, "icons/hicolor/scalable/apps/custmaint.svg")] = "f"
    return tree


def layout_files(source, build):
    """Name -> path of each file the layout folder ships: the source folder's, and the layouts
    that the build makes from them (cmake/layouts.cmake)."""
    files = {}
    for folder in (os.path.join(source, "ModifyForm"), os.path.join(build, "layouts")):
        for name in os.listdir(folder):
            if os.path.isfile(os.path.join(folder, name)):
                files[name] = os.path.join(folder, name)
    return files


def layout_names(source, build):
    return sorted(layout_files(source, build))


def check_tree(tree, entries):
    """entries: path -> (kind letter of ls -l, its nine mode letters, link target or None),
    as found; kind 'x' is an executable file."""
    for path, (kind, mode, _) in entries.items():
        if kind in MODES and mode != MODES[kind]:
            fail("%s has mode %s, not %s" % (path, mode, MODES[kind]))
    for path, want in tree.items():
        if path not in entries:
            fail("%s is missing" % path)
        kind, _, target = entries[path]
        if want == "x" and kind != "x":
            fail("%s is not an executable file (%s)" % (path, kind))
        if want == "f" and kind != "-":
            fail("%s is not a plain file (%s)" % (path, kind))
        if isinstance(want, tuple):
            if kind != "l":
                fail("%s is not a link" % path)
            if target.startswith("/"):
                fail("%s links to the absolute %s: it would break under another root" % (path, target))
            resolved = posixpath.normpath(posixpath.join(posixpath.dirname(path), target))
            if resolved != want[1]:
                fail("%s resolves to %s, not %s" % (path, resolved, want[1]))


def scan(root):
    """The installed tree under root, root itself as '.', in the form check_tree takes."""
    entries = {}
    for folder, dirs, files in os.walk(root):
        for name in [os.curdir] + dirs + files if folder == root else dirs + files:
            full = os.path.normpath(os.path.join(folder, name))
            rel = os.path.relpath(full, root)
            mode = stat.filemode(os.lstat(full).st_mode)
            kind, perms = mode[0], mode[1:]
            if kind == "-" and "x" in perms:
                kind = "x"
            entries[rel] = (kind, perms, os.readlink(full) if kind == "l" else None)
    return entries


def layoutcheck_first(command, env):
    """The group box line that the installed layoutcheck prints for the shipped panel, read
    from the layout folder beside the program, as the program itself finds it. Run as the
    administrator runs it: the tool goes off screen by itself."""
    result = subprocess.run([command, "CustPanel.txt"], env=env, text=True, capture_output=True, cwd="/")
    if result.returncode != 0:
        fail("%s CustPanel.txt exited %d: %s%s" % (command, result.returncode, result.stdout, result.stderr))
    first = json.loads(result.stdout.splitlines()[0])
    if first.get("class") != "TGroupBox":
        fail("%s built %r first" % (command, first))
    return first


def empty_metafile():
    """An enhanced metafile of nothing, 32 pixels square: its header and its end."""
    words = [1, 88, 0, 0, 31, 31, 0, 0, 847, 847, 0x464D4520, 0x10000, 108, 2, 1, 0, 0, 0, 1920, 1080, 508, 286,
             14, 20, 0, 16, 20]
    return b"".join(w.to_bytes(4, "little") for w in words)


def layoutcheck_metafile(command, work):
    """The installed layoutcheck draws a metafile: it finds its module of metafile libraries."""
    folder = os.path.join(work, "metafile")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "logo.emf"), "wb") as f:
        f.write(empty_metafile())
    with open(os.path.join(folder, "Emf.txt"), "wb") as f:
        f.write(b"object Logo: TImage\r\n  Picture = logo.emf\r\nend\r\n")
    result = subprocess.run([command, "--no-warnings", "--folder", folder, "Emf.txt"], text=True,
                            capture_output=True, cwd="/")
    if result.returncode != 0:
        fail("%s draws no metafile (%d): %s" % (command, result.returncode, result.stderr))


def check_desktop_entry(path, prefix):
    result = subprocess.run(["desktop-file-validate", path], text=True, capture_output=True)
    if result.returncode != 0 or result.stdout.strip():
        fail("desktop-file-validate %s: %s%s" % (path, result.stdout, result.stderr))
    keys = dict(line.split("=", 1) for line in open(path, encoding="utf-8").read().splitlines() if "=" in line)
    if keys.get("Name") != "客戶資料維護":
        fail("the menu entry is named %r" % keys.get("Name"))
    if not keys.get("Name[en]"):
        fail("the menu entry has no English name")
    # The menu starts the command on the PATH and finds the icon by its theme name.
    if keys.get("Exec", "").split()[0] != "custmaint":
        fail("the menu entry runs %r" % keys.get("Exec"))
    if not os.path.exists(os.path.join(prefix, "bin", keys["Exec"].split()[0])):
        fail("the menu entry's command is not installed in bin")
    if keys.get("Icon") != "custmaint":
        fail("the menu entry's icon is %r" % keys.get("Icon"))


def test_prefix(args):
    sys.path.insert(0, os.path.join(args.source, "tests", "e2e"))
    import e2e  # the Xvfb screen and the demo database set-up of the end-to-end tests

    work = tempfile.mkdtemp(prefix="custmaint-install-")
    screen = app = None
    try:
        prefix = os.path.join(work, "prefix")
        run(args.cmake, "--install", args.build, "--prefix", prefix, preexec_fn=private_umask)
        check_tree(expected_tree("", "etc"), scan(prefix))
        forms = os.path.join(prefix, "lib", "custmaint", "ModifyForm")
        for name, path in sorted(layout_files(args.source, args.build).items()):
            with open(os.path.join(forms, name), "rb") as got, \
                 open(path, "rb") as want:
                if got.read() != want.read():
                    fail("installed %s differs from the source" % name)
        check_desktop_entry(os.path.join(prefix, "share", "applications", "custmaint.desktop"), prefix)

        layoutcheck_first(os.path.join(prefix, "bin", "layoutcheck"), os.environ)
        layoutcheck_metafile(os.path.join(prefix, "bin", "layoutcheck"), work)

        # Started through the link on the PATH, as a clerk's menu or shell starts it.
        backend = e2e.Backend("sqlite", args.source, None, work)
        backend.prepare()
        screen = e2e.Screen()
        env = dict(screen.env(), ODBCINI=os.path.join(work, "odbc.ini"))
        env.pop("QT_QPA_PLATFORM", None)
        env["PATH"] = os.path.join(prefix, "bin") + os.pathsep + env.get("PATH", "")
        app = subprocess.Popen(["custmaint"], env=env, cwd="/", stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
        screen.wait_window("Form1")
        if app.poll() is not None:
            fail("the installed program ended: %s" % app.stderr.read().decode(errors="replace"))
        print("install.prefix: installed tree complete, installed program opened Form1")
    finally:
        e2e.stop(app)
        if screen:
            screen.close()
        shutil.rmtree(work, ignore_errors=True)


def deb_entries(deb):
    entries = {}
    for line in run("dpkg-deb", "-c", deb).splitlines():
        # drwxr-xr-x root/root 0 2024-01-01 00:00 ./usr/  |  lrwxrwxrwx ... ./a -> b
        match = re.match(r"^(\S)(\S{9})\s+\S+\s+\d+\s+\S+\s+\S+\s+\./(.*?)(?: -> (.*))?$", line)
        if not match:
            fail("cannot read dpkg-deb -c line %r" % line)
        kind, mode, path, target = match.groups()
        if kind == "-" and "x" in mode:
            kind = "x"
        entries[path.rstrip("/") or "."] = (kind, mode, target)
    return entries


def dpkg_root(root, *args):
    env = dict(os.environ, PATH="/usr/sbin:/usr/bin:/sbin:/bin")
    return run("dpkg", "--root=" + root, "--log=" + os.path.join(root, "dpkg.log"), *args,
               env=env, stdin=subprocess.DEVNULL)


def test_package(args):
    work = tempfile.mkdtemp(prefix="custmaint-package-")
    try:
        out = os.path.join(work, "out")
        run(args.cpack, "--config", os.path.join(args.build, "CPackConfig.cmake"), "-G", "DEB", "-B", out,
            preexec_fn=private_umask)
        debs = [f for f in os.listdir(out) if f.endswith(".deb")]
        if len(debs) != 1:
            fail("cpack made %r" % debs)
        deb = os.path.join(out, debs[0])

        package = run("dpkg-deb", "-f", deb, "Package").strip()
        version = run("dpkg-deb", "-f", deb, "Version").strip()
        if package != "custmaint" or version != args.version:
            fail("package is %s %s, not custmaint %s" % (package, version, args.version))
        depends = [alt.strip().split()[0] for dep in run("dpkg-deb", "-f", deb, "Depends").split(",")
                   for alt in dep.split("|")]
        for pattern in REQUIRED_DEPENDS:
            if not any(re.fullmatch(pattern, name) for name in depends):
                fail("Depends has no %s: %s" % (pattern, ", ".join(depends)))

        entries = deb_entries(deb)
        check_tree(expected_tree("usr", "etc"), entries)
        names = layout_names(args.source, args.build)
        wanted = ["/etc/custmaint/ModifyForm/" + name for name in names]
        # A package without conffiles has no such member: dpkg-deb then fails, and the list is empty.
        listed = subprocess.run(["dpkg-deb", "-I", deb, "conffiles"], text=True, capture_output=True)
        conffiles = listed.stdout.split() if listed.returncode == 0 else []
        if sorted(conffiles) != wanted:
            fail("conffiles are %r, the layout folder holds %r" % (conffiles, wanted))
        for path in wanted:
            if entries.get(path[1:], ("?",))[0] != "-":
                fail("conffile %s is not a plain file in the package" % path)

        # A private dpkg root: the package's links and conffiles behave as on a desk, and the
        # system's own dpkg database is never touched.
        root = os.path.join(work, "root")
        os.makedirs(os.path.join(root, "var", "lib", "dpkg", "updates"))
        os.makedirs(os.path.join(root, "var", "lib", "dpkg", "info"))
        open(os.path.join(root, "var", "lib", "dpkg", "status"), "w").close()
        dpkg_root(root, "--force-depends", "-i", deb)
        layoutcheck = os.path.join(root, "usr", "bin", "layoutcheck")
        left = layoutcheck_first(layoutcheck, os.environ)["left"]
        layoutcheck_metafile(layoutcheck, work)

        # The administrator moves the panel; then an upgrade arrives with the same layouts.
        panel = os.path.join(root, "etc", "custmaint", "ModifyForm", "CustPanel.txt")
        text = open(panel, "rb").read()
        edited, count = re.subn(rb"(?m)^(\s*Left = )%d(\r?)$" % left, rb"\g<1>%d\2" % (left + 1), text, count=1)
        if count != 1:
            fail("no 'Left = %d' line in the installed CustPanel.txt" % left)
        open(panel, "wb").write(edited)

        unpacked = os.path.join(work, "unpacked")
        run("dpkg-deb", "-R", deb, unpacked)
        control = os.path.join(unpacked, "DEBIAN", "control")
        newer = args.version + "+upgrade1"
        lines = open(control, encoding="utf-8").read()
        open(control, "w", encoding="utf-8").write(re.sub(r"(?m)^Version: .*$", "Version: " + newer, lines))
        upgrade = os.path.join(work, "custmaint-upgrade.deb")
        run("dpkg-deb", "--build", unpacked, upgrade)
        dpkg_root(root, "--force-depends", "--force-confdef", "--force-confold", "-i", upgrade)

        status = run("dpkg-query", "--admindir=" + os.path.join(root, "var", "lib", "dpkg"),
                     "-W", "-f", "${Version}", "custmaint")
        if status != newer:
            fail("the upgrade left version %r" % status)
        if open(panel, "rb").read() != edited:
            fail("the upgrade replaced the administrator's CustPanel.txt")
        moved = layoutcheck_first(layoutcheck, os.environ)["left"]
        if moved != left + 1:
            fail("after the upgrade the program reads Left %d, not the edited %d" % (moved, left + 1))
        print("install.package: %s with %d dependencies, %d conffiles kept across an upgrade"
              % (debs[0], len(depends), len(conffiles)))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["prefix", "package"])
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--cpack", default="cpack")
    parser.add_argument("--version", default="")
    args = parser.parse_args()
    (test_prefix if args.mode == "prefix" else test_package)(args)


if __name__ == "__main__":
    sys.exit(main())
