#!/usr/bin/env python3
"""Drives the built vaultpak binary end to end.

Usage: cli_test.py GROUP --exe PATH [--runner CMD...]
GROUP is one of: usage, roundtrip, failures, protected, terminal. The runner (for example the Wine
wrapper) is put in front of the binary. The terminal group needs a pseudo-terminal and runs
natively only.
"""

import argparse
import filecmp
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import protected_format  # beside this script

EXE = []
FAILURES = []


def check(condition, what):
    if not condition:
        FAILURES.append(what)
        print("FAIL:", what, file=sys.stderr)


def limit_file_size(limit):
    """For a child: writes past `limit` bytes fail (EFBIG) instead of stopping the process."""
    def apply():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    return apply


def run(args, cwd, stdin_data=None, file_limit=None):
    """Runs vaultpak without a terminal (stdin a pipe); returns (status, stdout, stderr)."""
    p = subprocess.run(EXE + args, cwd=cwd, input=(stdin_data or "").encode(), capture_output=True,
                       timeout=300, preexec_fn=limit_file_size(file_limit) if file_limit else None)
    err = p.stderr.decode("utf-8", "replace")
    if len(EXE) > 1:  # under Wine: drop Wine's own diagnostics, which are not the tool's output
        err = "".join(l for l in err.splitlines(True) if not l.startswith("wine: "))
    return p.returncode, p.stdout.decode("utf-8", "replace"), err


def expect(args, cwd, status, err_has=None, out_has=None):
    code, out, err = run(args, cwd)
    check(code == status, f"{args}: status {code}, wanted {status}; stderr: {err.strip()}")
    if status != 0:
        lines = [l for l in err.splitlines() if l.strip()]
        check(lines and lines[0].startswith("vaultpak: error: "),
              f"{args}: first stderr line is not 'vaultpak: error: ...': {err!r}")
    if err_has is not None:
        check(err_has in err, f"{args}: stderr lacks {err_has!r}: {err!r}")
    if out_has is not None:
        check(out_has in out, f"{args}: stdout lacks {out_has!r}: {out!r}")
    return out, err


def make_tree(root):
    os.makedirs(os.path.join(root, "sub dir", "deep"))
    with open(os.path.join(root, "a file.txt"), "w") as f:
        f.write("hello, world\n" * 100)
    with open(os.path.join(root, "sub dir", "random.bin"), "wb") as f:
        f.write(os.urandom(300_000))
    with open(os.path.join(root, "sub dir", "deep", "empty"), "wb"):
        pass
    with open(os.path.join(root, "sub dir", "deep", "zeros"), "wb") as f:
        f.write(bytes(70_000))


def same_tree(a, b):
    cmp = filecmp.dircmp(a, b)
    if cmp.left_only or cmp.right_only or cmp.funny_files:
        return False
    _, mismatch, errors = filecmp.cmpfiles(a, b, cmp.common_files, shallow=False)
    if mismatch or errors:
        return False
    return all(same_tree(os.path.join(a, d), os.path.join(b, d)) for d in cmp.common_dirs)


def group_usage(work):
    out, _ = expect(["--help"], work, 0, out_has="usage: vaultpak a [options] CONTAINER INPUT...")
    check("Examples" in out and "  vaultpak e " in out, "--help shows an example")
    check("32 by default, so AES-256" in out, "--help names the default key length")
    expect(["--version"], work, 0, out_has="vaultpak ")
    code, _, err = run([], work)
    check(code == 2 and "usage:" in err, "no arguments: status 2 and the usage text on stderr")
    cases = [
        (["x", "c.vpak"], "unknown command"),
        (["a", "-zzz", "c.vpak", "in"], "unknown option -zzz"),
        (["a", "c.vpak"], "a needs a container and at least one input"),
        (["e", "-cHello", "-pp", "c.vpak"], "option -c does not apply to the command e"),
        (["a", "-ao1", "-pp", "c.vpak", "in"], "option -ao does not apply to the command a"),
        (["l", "-edirX", "-pp", "c.vpak"], "does not apply to the command l"),
        (["e", "-pp", "one.vpak", "two.vpak"], "one container only"),
        (["e", "-pk", "-edir", "out", "c.vpak"],
         "one container only, but 2 paths given\nvaultpak: hint: values are glued to their "
         "options: -edirout, not -edir out\n"),
        (["i", "-pp", "c.vpak"], "option -p does not apply to the command i"),
        (["e", "--legacy", "-pp", "c.vpak"], "--legacy applies to the command a only"),
        (["a", "--codepage", "abc", "c.vpak", "in"], "--codepage needs a code page number"),
        (["a", "--frobnicate", "c.vpak", "in"], "unknown option --frobnicate"),
        (["a", "--protected", "-pp", "-u00", "c.vpak", "in"], "password only: -u does not apply"),
        (["a", "--protected", "-pp", "-ekl16", "c.vpak", "in"], "always enciphered with AES-256"),
        (["a", "--protected", "--legacy", "-pp", "c.vpak", "in"], "exclude each other"),
        (["i", "--protected", "c.vpak"], "--protected applies to the commands a, e, l and t"),
    ]
    for args, message in cases:
        expect(args, work, 2, err_has=message)
    # Requests the library refuses: cipher parameters and option values.
    os.makedirs(os.path.join(work, "in"), exist_ok=True)
    for args in (["a", "-pp", "-etAES", "-ekl24", "c.vpak", "in"],
                 ["a", "-pp", "-etBLOWFISH", "-ekl56", "-ebl16", "c.vpak", "in"],
                 ["a", "-pp", "-etDES", "c.vpak", "in"]):
        expect(args, work, 2, err_has="the request was refused")
        check(not os.path.exists(os.path.join(work, "c.vpak")), f"{args}: nothing written")
    # In a, a value given apart makes a container and inputs of the words; the failure that
    # follows carries the hint.
    expect(["a", "-pp", "-et", "AES", "c.vpak", "in"], work, 2,
           err_has="vaultpak: hint: values are glued to their options: -etAES, not -et AES")
    expect(["a", "-p", "secret", "c.vpak", "in"], work, 2,
           err_has="vaultpak: hint: values are glued to their options: -psecret, not -p secret")
    expect(["a", "-u00", "c.vpak", "in"], work, 2, err_has="-u needs a machine key")
    check(not os.path.exists(os.path.join(work, "c.vpak")), "nothing written")


PASSWORD = 'pa"ss wo"rd "'
COMMENT = 'a "quoted" comment  with blanks'


def group_roundtrip(work):
    src = os.path.join(work, "my src")
    make_tree(src)
    variants = [
        ("default", [], "AES-256 CBC", "not compressed"),  # AES-256 unless -ekl says otherwise
        ("aes128", ["-ekl16"], "AES-128 CBC", "not compressed"),
        ("aes256comp", ["-etAES", "-ekl32", "-eComp"], "AES-256 CBC", "compressed"),
        ("blowfish", ["-etblowfish", "-ekl56", "-ebl8"], "BLOWFISH-448 CBC", "not compressed"),
        ("camellia", ["-ETCAMELLIA", "-EKL32"], "CAMELLIA-256 CBC", "not compressed"),
    ]
    listings = {}
    for name, options, cipher, data in variants:
        box = f"{name} box.vpak"
        expect(["a", "-p" + PASSWORD, "-c" + COMMENT] + options + [box, "my src"], work, 0)
        out, _ = expect(["i", box], work, 0)
        check("version 2" in out and cipher in out and ("data:        " + data) in out,
              f"{name}: info shows version, cipher and data kind: {out!r}")
        check(("comment:     " + COMMENT + "\n") in out.replace("\r\n", "\n"),
              f"{name}: the comment arrives unchanged: {out!r}")
        out, _ = expect(["l", "-p" + PASSWORD, box], work, 0)
        lines = out.replace("\r\n", "\n").splitlines()
        listings[name] = lines
        paths = sorted(l[44:] for l in lines)
        check(paths == sorted(["my src", "my src/a file.txt", "my src/sub dir",
                               "my src/sub dir/random.bin", "my src/sub dir/deep",
                               "my src/sub dir/deep/empty", "my src/sub dir/deep/zeros"]),
              f"{name}: listing paths {paths}")
        check(any(l.startswith("file") and "  300000  " in l and l.endswith("random.bin")
                  for l in lines), f"{name}: listing shows kind and size: {lines}")
        check(any(l.startswith("folder") and l.endswith("deep") for l in lines),
              f"{name}: listing shows folders")
        out, _ = expect(["t", "-p" + PASSWORD, box], work, 0, out_has="OK")
        dest = os.path.join(work, "out " + name)
        os.makedirs(dest)
        code, out, err = run(["e", "-p" + PASSWORD, "-edir" + dest, box], work)
        check(code == 0 and err == "", f"{name}: extract: {code} {err!r}")
        check(same_tree(src, os.path.join(dest, f"{name} box", "my src")),
              f"{name}: the extracted tree equals the source")

    # The legacy format: written with --legacy, told by its version when read.
    expect(["a", "--legacy", "-p" + PASSWORD, "-c" + COMMENT, "old.vpak", "my src"], work, 0)
    out, _ = expect(["i", "old.vpak"], work, 0, out_has="version 1 (legacy)")
    check(("comment:     " + COMMENT + "\n") in out.replace("\r\n", "\n"), f"legacy comment: {out!r}")
    dest = os.path.join(work, "out legacy")
    os.makedirs(dest)
    expect(["e", "-pwrong", "-edir" + dest, "old.vpak"], work, 3, err_has="wrong password")
    expect(["e", "-p" + PASSWORD, "-edir" + dest, "old.vpak"], work, 0)
    check(same_tree(src, os.path.join(dest, "old", "my src")), "legacy round trip")
    expect(["a", "--legacy", "-p" + PASSWORD, "-eComp", "old2.vpak", "my src"], work, 2,
           err_has="does not exist in the legacy format")
    expect(["a", "--legacy", "-p" + PASSWORD, "-ekl32", "old2.vpak", "my src"], work, 2,
           err_has="refused")
    # Listed and tested like a current container: file lines are those of the current format's
    # listing; folders keep no time in the legacy format.
    out, _ = expect(["l", "-p" + PASSWORD, "old.vpak"], work, 0)
    lines = out.replace("\r\n", "\n").splitlines()
    current = listings["aes128"]
    check(sorted(l for l in lines if l.startswith("file")) ==
          sorted(l for l in current if l.startswith("file")),
          f"legacy file lines equal the current format's: {lines} / {current}")
    folders = sorted(l for l in lines if l.startswith("folder"))
    check(folders == sorted("folder " + " " * 13 + "0" + " " * 23 + p
                            for p in ("my src", "my src/sub dir", "my src/sub dir/deep")),
          f"legacy folder lines: {folders}")
    expect(["t", "-p" + PASSWORD, "old.vpak"], work, 0,
           out_has="old.vpak: structure OK, 7 entries, 371300 bytes of file data")

    # The password from a file, -edir defaulting to the current folder, -edo0.
    with open(os.path.join(work, "pw.txt"), "w", encoding="utf-8") as f:
        f.write(PASSWORD + "\nsecond line\n")
    expect(["a", "--password-file", "pw.txt", "file.vpak", "my src"], work, 0)
    here = os.path.join(work, "here")
    os.makedirs(here)
    expect(["e", "--password-file=../pw.txt", "-edo0", "../file.vpak"], here, 0)
    check(same_tree(src, os.path.join(here, "my src")), "extract into the current folder, -edo0")
    # A missing -edir folder is made, parents included, for both formats; a file in its way is
    # an error naming the path.
    for box, name in (("file.vpak", "file"), ("old.vpak", "old")):
        deeper = os.path.join("made", name, "deeper")
        expect(["e", "-p" + PASSWORD, "-edir" + deeper, box], work, 0)
        check(same_tree(src, os.path.join(work, deeper, name, "my src")),
              f"{box}: extracted into a folder made with its parents")
    _, err = expect(["e", "-p" + PASSWORD, "-edir" + os.path.join("pw.txt", "inside"), "file.vpak"],
                    work, 1)
    check(re.search(r"pw\.txt[\\/]inside: ", err), f"the error names the folder: {err!r}")


def flip_byte(path, offset_from_end):
    with open(path, "r+b") as f:
        f.seek(-offset_from_end, os.SEEK_END)
        b = f.read(1)
        f.seek(-offset_from_end, os.SEEK_END)
        f.write(bytes([b[0] ^ 0x55]))


def group_failures(work):
    src = os.path.join(work, "src")
    make_tree(src)
    expect(["a", "-psecret", "box.vpak", "src"], work, 0)
    # Wrong password and no usable key: 3.
    for cmd in ("e", "l", "t"):
        expect([cmd, "-pwrong", "box.vpak"], work, 3, err_has="wrong password")
    expect(["l", "-u", "box.vpak"], work, 3, err_has="machine's key does not open")
    # A password given nowhere, without a terminal: 2.
    for cmd in ("e", "l", "t"):
        expect([cmd, "box.vpak"], work, 2, err_has="no password given")
    expect(["a", "x.vpak", "src"], work, 2, err_has="no password given")
    # Missing files, folders and files that are not containers: 1, naming the path.
    expect(["l", "-psecret", "missing.vpak"], work, 1, err_has="missing.vpak: no such file")
    expect(["i", "src"], work, 1, err_has="not a Vaultpak2 container")
    expect(["e", "-psecret", os.path.join("src", "a file.txt")], work, 1,
           err_has="a file.txt: not a Vaultpak2 container")
    expect(["a", "-psecret", "y.vpak", "no such input"], work, 1, err_has="no such input")
    check(not os.path.exists(os.path.join(work, "y.vpak")), "failed pack leaves no container")
    # Other versions: the version field alone tells the formats apart (3 is the protected one).
    shutil.copy(os.path.join(work, "box.vpak"), os.path.join(work, "v4.vpak"))
    with open(os.path.join(work, "v4.vpak"), "r+b") as f:
        f.seek(16)
        f.write((4).to_bytes(4, "little"))
    expect(["e", "-psecret", "v4.vpak"], work, 1, err_has="another version (4)")
    expect(["l", "-psecret", "v4.vpak"], work, 1, err_has="another version (4)")
    expect(["i", "v4.vpak"], work, 1, err_has="another version (4)")
    # --protected refuses a container that is not protected, before asking for anything.
    for cmd in ("e", "l", "t"):
        expect([cmd, "--protected", "-psecret", "box.vpak"], work, 1,
               err_has="box.vpak: not a protected container, but version 2")
    # Damage the format can see: a compressed stream's check, a truncated file. t and e fail
    # with 1, and e leaves no half-written file behind.
    expect(["a", "-psecret", "-eComp", "comp.vpak", "src"], work, 0)
    shutil.copy(os.path.join(work, "comp.vpak"), os.path.join(work, "bad.vpak"))
    flip_byte(os.path.join(work, "bad.vpak"), 1000)
    shutil.copy(os.path.join(work, "box.vpak"), os.path.join(work, "short.vpak"))
    with open(os.path.join(work, "short.vpak"), "r+b") as f:
        f.truncate(os.path.getsize(os.path.join(work, "box.vpak")) - 5000)
    for bad in ("bad.vpak", "short.vpak"):
        expect(["t", "-psecret", bad], work, 1, err_has=bad + ": the container is damaged")
        out_dir = os.path.join(work, "out-" + bad)
        os.makedirs(out_dir)
        expect(["e", "-psecret", "-edir" + out_dir, bad], work, 1, err_has="damaged")
        leftovers = [n for _, _, names in os.walk(out_dir) for n in names
                     if n not in ("a file.txt", "empty", "zeros")]
        check(leftovers == [], f"{bad}: no partial or temporary files remain: {leftovers}")
    # Legacy containers: wrong password 3; damage that l and t see (the data record's digest, a
    # cut file) 1; damage in a file's last block, which only t sees through its zero padding.
    expect(["a", "--legacy", "-psecret", "old.vpak", "src"], work, 0)
    with open(os.path.join(work, "pad.txt"), "w") as f:
        f.write("12345")
    expect(["a", "--legacy", "-psecret", "oldpad.vpak", "pad.txt"], work, 0)
    for cmd in ("l", "t"):
        expect([cmd, "-pwrong", "old.vpak"], work, 3, err_has="old.vpak: wrong password")
    shutil.copy(os.path.join(work, "old.vpak"), os.path.join(work, "old-header.vpak"))
    flip_byte(os.path.join(work, "old-header.vpak"), os.path.getsize(os.path.join(work, "old.vpak")) - 100)
    shutil.copy(os.path.join(work, "old.vpak"), os.path.join(work, "old-short.vpak"))
    with open(os.path.join(work, "old-short.vpak"), "r+b") as f:
        f.truncate(os.path.getsize(os.path.join(work, "old.vpak")) - 5000)
    for bad in ("old-header.vpak", "old-short.vpak"):
        for cmd in ("l", "t"):
            expect([cmd, "-psecret", bad], work, 1, err_has=bad + ": the container is damaged")
    flip_byte(os.path.join(work, "oldpad.vpak"), 1)
    expect(["l", "-psecret", "oldpad.vpak"], work, 0, out_has="pad.txt")
    expect(["t", "-psecret", "oldpad.vpak"], work, 1, err_has="oldpad.vpak: the container is damaged")
    # The same in the current format, uncompressed: extraction cannot tell, t sees the padding.
    expect(["a", "-psecret", "newpad.vpak", "pad.txt"], work, 0)
    flip_byte(os.path.join(work, "newpad.vpak"), 1)
    expect(["l", "-psecret", "newpad.vpak"], work, 0, out_has="pad.txt")
    expect(["t", "-psecret", "newpad.vpak"], work, 1, err_has="newpad.vpak: the container is damaged")
    expect(["t", "-psecret", "-u", "old.vpak"], work, 2, err_has="does not exist in the legacy format")
    # Bytes after the last file's data break the layout a writer gives a container: t sees it.
    shutil.copy(os.path.join(work, "box.vpak"), os.path.join(work, "long.vpak"))
    with open(os.path.join(work, "long.vpak"), "ab") as f:
        f.write(bytes(16))
    expect(["t", "-psecret", "long.vpak"], work, 1, err_has="long.vpak: the container is damaged")
    # What t claims: uncompressed file data carry no check, so a changed byte inside them passes
    # the structure checks, and t says that it could not verify those contents; compressed data
    # are verified.
    shutil.copy(os.path.join(work, "box.vpak"), os.path.join(work, "inner.vpak"))
    flip_byte(os.path.join(work, "inner.vpak"), 100_000)
    for box, status, says in (
            ("inner.vpak", 0, "not verified: the contents of uncompressed file data"),
            ("comp.vpak", 0, "Adler-32 of each compressed stream"),
            ("old.vpak", 0, "not verified: the contents of uncompressed file data")):
        out, _ = expect(["t", "-psecret", box], work, status, out_has=says)
        check((": OK, 7 entries" in out) == (box == "comp.vpak"), f"{box}: plain OK only when "
              f"everything could be verified: {out!r}")
    # Overwrite questions without a terminal cancel (130) and leave the file as it was.
    os.makedirs(os.path.join(work, "o"))
    expect(["e", "-psecret", "-edir" + os.path.join(work, "o"), "box.vpak"], work, 0)
    victim = os.path.join(work, "o", "box", "src", "a file.txt")
    with open(victim, "w") as f:
        f.write("mine")
    for ao in ("-ao0", "-ao2"):
        if ao == "-ao2":
            os.utime(victim, (time.time() + 86400 * 400, time.time() + 86400 * 400))
        expect(["e", "-psecret", ao, "-edir" + os.path.join(work, "o"), "box.vpak"], work, 130,
               err_has="no terminal to ask")
        with open(victim) as f:
            check(f.read() == "mine", f"{ao}: the existing file is kept")
    expect(["e", "-psecret", "-ao1", "-edir" + os.path.join(work, "o"), "box.vpak"], work, 0)
    check(same_tree(src, os.path.join(work, "o", "box", "src")), "-ao1 replaces without asking")
    # Passwords made of quotes and blanks reach the library unchanged.
    for i, password in enumerate(['"', '""', ' "', '" ', 'a" "b', ' ']):
        name = f"q{i}.vpak"
        expect(["a", "-p" + password, name, "src"], work, 0)
        expect(["t", "-p" + password, name], work, 0)
        expect(["t", "-p" + password + "x", name], work, 3)
    # A write that fails names the user's file, never the temporary written in its place; the
    # previous file stays as it was and nothing is left behind. Natively a file-size limit makes
    # writes fail as a full disk would.
    if len(EXE) == 1:
        with open(os.path.join(work, "box.vpak"), "rb") as f:
            before = f.read()
        code, _, err = run(["a", "-psecret", "box.vpak", "src"], work, file_limit=64 << 10)
        check(code == 1 and os.path.join(work, "box.vpak") + ": the file is too large" in err
              and ".~vpk" not in err, f"failed pack names the container: {code} {err!r}")
        with open(os.path.join(work, "box.vpak"), "rb") as f:
            check(f.read() == before, "failed pack keeps the previous container")
        out_dir = os.path.join(work, "limited")
        code, _, err = run(["e", "-psecret", "-edir" + out_dir, "box.vpak"], work,
                           file_limit=64 << 10)
        named = err.partition("vaultpak: error: ")[2].partition(": the file is too large")[0]
        check(code == 1 and os.path.basename(named) in ("zeros", "random.bin") and
              named.startswith(os.path.join(out_dir, "box", "src", "sub dir") + os.sep),
              f"failed extraction names the restored file: {code} {err!r}")
        left = [n for d in (work, out_dir) for _, _, names in os.walk(d) for n in names
                if n.startswith(".~vpk")]
        check(left == [], f"no temporary remains: {left}")
    # Without a terminal the progress line stays off.
    code, _, err = run(["t", "-psecret", "box.vpak"], work)
    check(code == 0 and err == "", f"no progress output without a terminal: {err!r}")


def group_terminal(work):
    import pty
    import select

    src = os.path.join(work, "src")
    make_tree(src)

    def session(args, script, cwd=work, interrupt_after=None):
        """Runs vaultpak on a pseudo-terminal. script: list of (wait_for, send) pairs."""
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(cwd)
            os.execv(EXE[0], EXE + args)
        output = b""

        def read_until(marker, timeout=60):
            nonlocal output
            end = time.time() + timeout
            while marker.encode() not in output and time.time() < end:
                ready, _, _ = select.select([fd], [], [], 0.2)
                if ready:
                    try:
                        chunk = os.read(fd, 4096)
                    except OSError:
                        break
                    if not chunk:
                        break
                    output += chunk
            return marker.encode() in output

        for wait_for, send in script:
            check(read_until(wait_for), f"{args}: no {wait_for!r} on the terminal: {output!r}")
            os.write(fd, send.encode())
        read_until("\0", timeout=120)  # to the end
        _, status = os.waitpid(pid, 0)
        os.close(fd)
        return os.waitstatus_to_exitcode(status), output.decode("utf-8", "replace")

    # Packing asks twice without echo; a mismatch is a usage error.
    code, out = session(["a", "tty.vpak", "src"],
                        [("Password: ", "typed secret\n"), ("Password again: ", "typed secret\n")])
    check(code == 0, f"pack with prompted password: {code} {out!r}")
    check("typed secret" not in out, "the password is not echoed")
    code, out = session(["a", "mismatch.vpak", "src"],
                        [("Password: ", "one\n"), ("Password again: ", "two\n")])
    check(code == 2 and "the passwords do not match" in out, f"mismatch: {code} {out!r}")
    code, out = session(["l", "tty.vpak"], [("Password: ", "typed secret\n")])
    check(code == 0 and "src/sub dir/random.bin" in out, f"list with prompted password: {out!r}")
    code, out = session(["t", "tty.vpak"], [("Password: ", "wrong\n")])
    check(code == 3 and "wrong password" in out, f"prompted wrong password: {code}")
    # Ctrl-C at the password prompt cancels.
    code, out = session(["e", "tty.vpak"], [("Password: ", "\x03")])
    check(code == 130, f"Ctrl-C at the prompt: {code} {out!r}")

    # Overwrite questions: Yes, No, Always, Skip all, Quit.
    dest = os.path.join(work, "dest")
    os.makedirs(dest)
    expect(["e", "-ptyped secret", "-edir" + dest, "tty.vpak"], work, 0)
    files = [os.path.join(dest, "tty", "src", *p) for p in
             (("a file.txt",), ("sub dir", "random.bin"), ("sub dir", "deep", "empty"),
              ("sub dir", "deep", "zeros"))]

    def mark():
        for path in files:
            with open(path, "w") as f:
                f.write("mine")

    def kept():
        result = []
        for path in files:
            with open(path, "rb") as f:
                result.append(f.read() == b"mine")
        return result

    base = ["e", "-ptyped secret", "-edir" + dest, "tty.vpak"]
    mark()
    code, out = session(base, [("Replace it?", "n\n"), ("Replace it?", "y\n"),
                               ("Replace it?", "maybe\n"), ("answer y, n, a, s or q", "s\n")])
    check(code == 0, f"answers n, y, s: {code} {out!r}")
    check(kept().count(False) == 1, f"exactly one file replaced after n, y, skip all: {kept()}")
    mark()
    code, out = session(base, [("Replace it?", "a\n")])
    check(code == 0 and kept() == [False] * 4, f"always replaces everything: {kept()}")
    mark()
    code, out = session(base, [("Replace it?", "q\n")])
    check(code == 130 and kept() == [True] * 4, f"quit cancels: {code} {kept()}")
    mark()
    code, out = session(base, [("Replace it?", "\x03")])
    check(code == 130 and kept() == [True] * 4, f"Ctrl-C at the question cancels: {code}")

    # Progress goes to a terminal; Ctrl-C during a job cancels it through the library.
    with open(os.path.join(work, "big.bin"), "wb") as f:
        f.write(os.urandom(48 << 20))
    with open(os.path.join(work, "small.txt"), "w") as f:
        f.write("x")
    code, out = session(["a", "-pp", "big.vpak", "big.bin", "small.txt"], [("%", "\x03")])
    check(code == 130 and "cancelled" in out, f"Ctrl-C during packing: {code} {out!r}")
    check(not os.path.exists(os.path.join(work, "big.vpak")), "a cancelled pack leaves nothing")
    expect(["a", "--legacy", "-pp", "big-legacy.vpak", "big.bin", "small.txt"], work, 0)
    code, out = session(["t", "-pp", "big-legacy.vpak"], [("%", "\x03")])
    check(code == 130 and "cancelled" in out, f"Ctrl-C while testing a legacy container: {code} {out!r}")
    code, out = session(["a", "-pp", "small.vpak", "small.txt"], [])
    check(code == 0 and "%" in out and "MB/s" in out, f"progress line on a terminal: {out!r}")


# Protected containers between vaultpak and an independent implementation of the format note
# (protected_format.py, written from the note alone): each reads what the other writes, and a
# changed byte in a container the other wrote is refused with nothing of the file restored.
PROTECTED_PASSWORD = "p\u00e4ssword"
PROTECTED_COMMENT = "protected, \u00fc"


def make_protected_tree(root):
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
    """(path with "/", None for a folder or the bytes) sorted, the root folder included."""
    out = [(os.path.basename(root), None)]
    for folder, dirs, files in os.walk(root):
        rel = os.path.relpath(folder, os.path.dirname(root)).replace(os.sep, "/")
        out += [(rel + "/" + d, None) for d in dirs]
        for name in files:
            with open(os.path.join(folder, name), "rb") as f:
                out.append((rel + "/" + name, f.read()))
    return sorted(out, key=lambda e: e[0])


def group_protected(work):
    src = os.path.join(work, "data")
    make_protected_tree(src)
    expected = tree_of(src)
    # vaultpak writes, the independent reader reads and verifies every tag.
    for name, extra in (("ours.vpak", []), ("ours-comp.vpak", ["-eComp"])):
        code, _, err = run(["a", "--protected", "-p" + PROTECTED_PASSWORD,
                            "-c" + PROTECTED_COMMENT] + extra + [name, "data"], work)
        check(code == 0, f"{name}: vaultpak a --protected: {code} {err}")
        try:
            comment, entries = protected_format.read_container(os.path.join(work, name),
                                                               PROTECTED_PASSWORD)
            check(comment == PROTECTED_COMMENT, f"{name}: comment {comment!r}")
            check(sorted(entries, key=lambda e: e[0]) == expected,
                  f"{name}: the independent reader's tree differs")
        except protected_format.Refused as refused:
            check(False, f"{name}: the independent reader refuses it: {refused}")
        try:
            protected_format.read_container(os.path.join(work, name), PROTECTED_PASSWORD + "x")
            check(False, f"{name}: a wrong password was taken")
        except protected_format.Refused as refused:
            check(str(refused) == "wrong password", f"{name}: {refused}")

    # The independent writer writes, vaultpak tests and restores.
    for name, compress in (("theirs.vpak", False), ("theirs-comp.vpak", True)):
        path = os.path.join(work, name)
        protected_format.write_container(path, PROTECTED_PASSWORD, src, PROTECTED_COMMENT,
                                         compress, log2n=12)
        code, out, err = run(["t", "--protected", "-p" + PROTECTED_PASSWORD, name], work)
        check(code == 0 and ": OK, " in out and "every byte" in out,
              f"{name}: vaultpak t: {code} {out} {err}")
        code, out, _ = run(["i", name], work)
        check("version 3 (protected)" in out and "N = 2^12" in out, f"{name}: i: {out}")
        dest = os.path.join(work, "out-" + name)
        code, _, err = run(["e", "--protected", "-p" + PROTECTED_PASSWORD, "-edir" + dest,
                            "-edo0", name], work)
        check(code == 0, f"{name}: vaultpak e: {code} {err}")
        check(tree_of(os.path.join(dest, "data")) == expected,
              f"{name}: vaultpak restored another tree")
        # The job finds the wrong password (scrypt runs once): the folders made for it go again.
        code, _, err = run(["e", "-p" + PROTECTED_PASSWORD + "x", "-edir" + dest + "x/new",
                            name], work)
        check(code == 3 and "wrong password" in err, f"{name}: wrong password: {code} {err}")
        check(not os.path.exists(dest + "x"), f"{name}: a wrong password left {dest}x behind")

    # A changed byte of the last file's data: refused, naming the file, nothing of it left.
    bad = os.path.join(work, "changed.vpak")
    shutil.copy(os.path.join(work, "theirs.vpak"), bad)
    with open(bad, "r+b") as f:
        f.seek(-1000, os.SEEK_END)
        byte = f.read(1)
        f.seek(-1000, os.SEEK_END)
        f.write(bytes([byte[0] ^ 1]))
    dest = os.path.join(work, "out-changed")
    code, _, err = run(["e", "-p" + PROTECTED_PASSWORD, "-edir" + dest, "-edo0", "changed.vpak"],
                       work)
    check(code == 1 and "random.bin\" does not match its tag" in err,
          f"changed byte: status {code}: {err}")
    left = [n for _, _, files in os.walk(dest) for n in files]
    check("random.bin" not in left and all(not n.startswith(".") for n in left),
          f"changed byte: files left {left}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("group", choices=["usage", "roundtrip", "failures", "protected", "terminal"])
    argv = sys.argv[1:]
    runner = []
    if "--runner" in argv:  # everything after it is the runner's command line
        runner = [r for r in argv[argv.index("--runner") + 1:] if r]
        argv = argv[:argv.index("--runner")]
    args = parser.parse_args(argv)
    EXE.extend(runner + [os.path.abspath(args.exe)])
    work = tempfile.mkdtemp(prefix=f"vaultpak-{args.group}-", dir=os.getcwd())
    try:
        globals()["group_" + args.group](work)
    finally:
        if not FAILURES:
            shutil.rmtree(work, ignore_errors=True)
    if FAILURES:
        print(f"{len(FAILURES)} check(s) failed; files kept in {work}", file=sys.stderr)
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
