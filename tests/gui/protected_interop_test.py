#!/usr/bin/env python3
"""The protected container between Vaultpak2.exe and the independent implementation of its format
note (tests/cli/protected_format.py): writes independent.vpak, runs ProtectedInteropTest (which
restores it through the program and leaves program.vpak, packed by the program), then reads
program.vpak and compares every file.

Usage: protected_interop_test.py --work DIR --run RUNNER... GUI_TESTS_EXE
"""

import argparse
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cli"))
import protected_format  # noqa: E402

# The C++ side holds the same (protected_interop_test.cpp).
PASSWORD = "p\u00e4ssword \u5408\u8a00\u8449"
COMMENT = "\u30d7\u30ed\u30b0\u30e9\u30e0\u304b\u3089"
THEIR_ROOT = "\u72ec\u7acb"
OUR_ROOT = "\u30d7\u30ed\u30b0\u30e9\u30e0"
KILLED = "X Error of failed request"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--work", required=True)
    parser.add_argument("--run", nargs=argparse.REMAINDER, required=True)
    args = parser.parse_args()
    work = args.work
    shutil.rmtree(work, ignore_errors=True)
    src = os.path.join(work, THEIR_ROOT)
    os.makedirs(os.path.join(src, "sub"))
    with open(os.path.join(src, "\u30e1\u30e2.txt"), "w", encoding="utf-8") as f:
        f.write("written by the independent writer\n")
    with open(os.path.join(src, "sub", "seventeen"), "wb") as f:
        f.write(b"x" * 17)
    with open(os.path.join(src, "sub", "empty"), "wb"):
        pass
    protected_format.write_container(os.path.join(work, "independent.vpak"), PASSWORD, src,
                                     "\u72ec\u7acb\u3057\u305f\u66f8\u304d\u624b", False, log2n=12)

    environment = dict(os.environ, VPK_INTEROP_DIR=os.path.abspath(work))
    done = subprocess.run(args.run + ["--gtest_filter=ProtectedInteropTest.*"], env=environment,
                          capture_output=True, text=True, errors="replace", timeout=240)
    print(done.stdout + done.stderr)
    if done.returncode != 0 or "[  PASSED  ] 1 test" not in done.stdout or KILLED in done.stdout:
        print("ProtectedInteropTest did not pass", file=sys.stderr)
        return 1

    try:
        comment, entries = protected_format.read_container(os.path.join(work, "program.vpak"),
                                                           PASSWORD)
    except protected_format.Refused as refused:
        print(f"the independent reader refuses program.vpak: {refused}", file=sys.stderr)
        return 1
    expected = sorted([
        (OUR_ROOT, None),
        (OUR_ROOT + "/\u624b\u7d19.txt", b"written by the program\n"),
        (OUR_ROOT + "/\u4e2d", None),
        (OUR_ROOT + "/\u4e2d/big.bin", b"b" * ((1 << 20) + 4321)),
    ])
    got = sorted(entries, key=lambda e: e[0])
    if comment != COMMENT or got != expected:
        print(f"program.vpak: comment {comment!r}, entries "
              f"{[(name, None if data is None else len(data)) for name, data in got]}",
              file=sys.stderr)
        return 1
    print("program.vpak: read by the independent reader, every tag compared")
    return 0


if __name__ == "__main__":
    sys.exit(main())
