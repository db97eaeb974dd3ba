#!/usr/bin/env python3
"""Protected containers (version 3) between vaultpak and an independent implementation of the
format note (protected_format.py): each reads what the other writes, and a changed byte in a
container the other wrote is refused with nothing of the file restored.

Usage: protected_interop_test.py --exe PATH [--runner CMD...]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import protected_format  # noqa: E402

EXE = []
FAILURES = []
PASSWORD = "pässword"
COMMENT = "protected, ü"


def check(condition, what):
    if not condition:
        FAILURES.append(what)
        print("FAIL:", what, file=sys.stderr)


def run(args, cwd):
    p = subprocess.run(EXE + args, cwd=cwd, capture_output=True, timeout=300)
    err = p.stderr.decode("utf-8", "replace")
    if len(EXE) > 1:  # under Wine: drop Wine's own diagnostics
        err = "".join(l for l in err.splitlines(True) if not l.startswith("wine: "))
    return p.returncode, p.stdout.decode("utf-8", "replace"), err


def make_tree(root):
    os.makedirs(os.path.join(root, "sub", "empty folder"))
    with open(os.path.join(root, "notes \u30c6\u30b9\u30c8.txt"), "w", encoding="utf-8") as f:
        f.write("hello, world\n" * 300)
    with open(os.path.join(root, "sub", "random.bin"), "wb") as f:
        f.write(os.urandom((1 << 20) * 2 + 4321))  # three tag chunks, restored streamed
    with open(os.path.join(root, "sub", "empty"), "wb"):
        pass
    with open(os.path.join(root, "sub", "seventeen"), "wb") as f:
        f.write(b"x" * 17)


def tree_of(root):
    """(relative path with "/", None for a folder or the bytes), sorted; the root folder included."""
    out = [(os.path.basename(root), None)]
    for folder, dirs, files in os.walk(root):
        rel = os.path.relpath(folder, os.path.dirname(root)).replace(os.sep, "/")
        out += [(rel + "/" + d, None) for d in dirs]
        for name in files:
            with open(os.path.join(folder, name), "rb") as f:
                out.append((rel + "/" + name, f.read()))
    return sorted(out, key=lambda e: e[0])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--runner", nargs="*", default=[])
    args = parser.parse_args()
    EXE[:] = [r for r in args.runner if r] + [args.exe]

    work = tempfile.mkdtemp(prefix="vpk_interop_")
    try:
        src = os.path.join(work, "data")
        make_tree(src)
        expected = tree_of(src)
        # vaultpak writes, the independent reader reads and verifies every tag.
        for name, extra in (("ours.vpak", []), ("ours-comp.vpak", ["-eComp"])):
            code, _, err = run(["a", "--protected", "-p" + PASSWORD, "-c" + COMMENT] + extra +
                               [name, "data"], work)
            check(code == 0, f"{name}: vaultpak a --protected: {code} {err}")
            try:
                comment, entries = protected_format.read_container(os.path.join(work, name),
                                                                   PASSWORD)
                check(comment == COMMENT, f"{name}: comment {comment!r}")
                check(sorted(entries, key=lambda e: e[0]) == expected,
                      f"{name}: the independent reader's tree differs")
            except protected_format.Refused as refused:
                check(False, f"{name}: the independent reader refuses it: {refused}")
            try:
                protected_format.read_container(os.path.join(work, name), PASSWORD + "x")
                check(False, f"{name}: a wrong password was taken")
            except protected_format.Refused as refused:
                check(str(refused) == "wrong password", f"{name}: {refused}")

        # The independent writer writes, vaultpak tests and restores.
        for name, compress in (("theirs.vpak", False), ("theirs-comp.vpak", True)):
            path = os.path.join(work, name)
            protected_format.write_container(path, PASSWORD, src, COMMENT, compress, log2n=12)
            code, out, err = run(["t", "--protected", "-p" + PASSWORD, name], work)
            check(code == 0 and ": OK, " in out and "every byte" in out,
                  f"{name}: vaultpak t: {code} {out} {err}")
            code, out, _ = run(["i", name], work)
            check("version 3 (protected)" in out and "N = 2^12" in out, f"{name}: i: {out}")
            dest = os.path.join(work, "out-" + name)
            code, _, err = run(["e", "--protected", "-p" + PASSWORD, "-edir" + dest, "-edo0", name],
                               work)
            check(code == 0, f"{name}: vaultpak e: {code} {err}")
            check(tree_of(os.path.join(dest, "data")) == expected,
                  f"{name}: vaultpak restored another tree")
            code, _, err = run(["e", "-p" + PASSWORD + "x", "-edir" + dest + "x", name], work)
            check(code == 3 and "wrong password" in err, f"{name}: wrong password: {code} {err}")

        # A changed byte of the last file's data: refused, naming the file, nothing of it left.
        bad = os.path.join(work, "changed.vpak")
        shutil.copy(os.path.join(work, "theirs.vpak"), bad)
        with open(bad, "r+b") as f:
            f.seek(-1000, os.SEEK_END)
            byte = f.read(1)
            f.seek(-1000, os.SEEK_END)
            f.write(bytes([byte[0] ^ 1]))
        dest = os.path.join(work, "out-changed")
        code, _, err = run(["e", "-p" + PASSWORD, "-edir" + dest, "-edo0", "changed.vpak"], work)
        check(code == 1 and "random.bin\" does not match its tag" in err,
              f"changed byte: status {code}: {err}")
        left = [n for _, _, files in os.walk(dest) for n in files]
        check("random.bin" not in left and all(not n.startswith(".") for n in left),
              f"changed byte: files left {left}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if FAILURES:
        print(f"{len(FAILURES)} failure(s)", file=sys.stderr)
        return 1
    print("protected interop: OK")
    return 0


if __name__ == "__main__":
    sys.exit(main())
