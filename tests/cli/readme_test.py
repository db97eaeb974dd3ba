#!/usr/bin/env python3
"""Runs the command examples of README.md's set-up section exactly as they are written there.

Usage: readme_test.py --repo PATH

Every indented line of that section is an example command. Those that start with scripts/run.sh
and hold no placeholder (a word like ARGUMENTS...) run here, in that order, through bash, from a
new empty folder, with scripts/run.sh taken from the repository; the others (the test command,
which needs apt-get and Wine) are listed and skipped. Inputs that the examples pack but that do
not exist are made first as a small sample tree. Every command must succeed, and every folder the
examples restored under an input's name must equal that input: names, bytes and times.
"""

import argparse
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

SECTION = "## Set-up"
RUNNER = "scripts/run.sh"
PLACEHOLDER = re.compile(r"^[A-Z][A-Z_]*\.\.\.$")


def example_lines(readme):
    """The indented lines of the set-up section, in order."""
    lines, inside = [], False
    with open(readme, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("## "):
                inside = line.startswith(SECTION)
                continue
            if inside and line.startswith("    ") and line.strip():
                lines.append(line.strip())
    return lines


def runnable(words):
    return words[:1] == [RUNNER] and not any(PLACEHOLDER.match(w) for w in words)


def command_of(words):
    """The tool's command letter and its paths (the words after the runner that are no option)."""
    paths = [w for w in words[1:] if not w.startswith("-")]
    return (paths[0].lower(), paths[1:]) if paths else ("", [])


def packed_inputs(words):
    """The inputs of an `a` command: its paths after the container."""
    command, paths = command_of(words)
    return paths[1:] if command == "a" else []


def make_sample(path):
    """A small tree: nested folders, an empty file, a file of more than one buffer, a name
    outside ASCII."""
    os.makedirs(os.path.join(path, "2024", "summer"))
    with open(os.path.join(path, "notes.txt"), "w", encoding="utf-8") as f:
        f.write("holiday notes\n" * 50)
    with open(os.path.join(path, "2024", "summer", "beach.jpg"), "wb") as f:
        f.write(os.urandom(1_500_000))
    with open(os.path.join(path, "2024", "写真.png"), "wb") as f:
        f.write(os.urandom(5000))
    open(os.path.join(path, "2024", "summer", "empty"), "wb").close()


def tree(root):
    """Relative path -> (kind, bytes or None, last write second) for everything below root."""
    out = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            full = os.path.join(folder, name)
            st = os.stat(full)
            data = None
            if name in files:
                with open(full, "rb") as f:
                    data = f.read()
            out[os.path.relpath(full, root)] = ("file" if data is not None else "folder", data,
                                                int(st.st_mtime))
    return out


def differences(expected, actual):
    a, b = tree(expected), tree(actual)
    found = []
    for path in sorted(set(a) | set(b)):
        if path not in b:
            found.append(f"missing {path}")
        elif path not in a:
            found.append(f"extra {path}")
        elif a[path][:2] != b[path][:2]:
            found.append(f"different contents: {path}")
        elif a[path][2] != b[path][2]:
            found.append(f"different last write time: {path}")
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repo", required=True)
    repo = os.path.abspath(parser.parse_args().repo)
    lines = example_lines(os.path.join(repo, "README.md"))
    commands = []
    for line in lines:
        words = shlex.split(line)
        if runnable(words):
            commands.append((line, words))
        else:
            print(f"skipped (needs apt-get, Wine or is a pattern): {line}")
    if not commands:
        print(f"FAIL: no runnable {RUNNER} example in the section {SECTION!r}", file=sys.stderr)
        return 1

    env = dict(os.environ)
    env.setdefault("CMAKE_BUILD_PARALLEL_LEVEL", "2")  # the run script builds the tool first
    work = tempfile.mkdtemp(prefix="vaultpak-readme-")
    failures = []
    inputs = []
    try:
        for _, words in commands:
            for name in packed_inputs(words):
                path = os.path.join(work, name)
                if not os.path.exists(path) and path not in inputs:
                    make_sample(path)
                    inputs.append(path)
        for line, _ in commands:
            command = shlex.quote(os.path.join(repo, RUNNER)) + line[len(RUNNER):]
            print(f"$ {line}")
            p = subprocess.run(["bash", "-c", command], cwd=work, env=env, stdin=subprocess.DEVNULL,
                               capture_output=True, timeout=1500)
            err = p.stderr.decode("utf-8", "replace")
            if p.returncode != 0 or "vaultpak: error" in err:
                failures.append(f"{line}: status {p.returncode}: {err.strip()}")
                break
        if not failures:
            extracted = any(command_of(w)[0] == "e" for _, w in commands)
            for source in inputs:
                name = os.path.basename(source)
                copies = [os.path.join(d, name) for d, dirs, _ in os.walk(work)
                          if name in dirs and os.path.join(d, name) != source]
                if extracted and not copies:
                    failures.append(f"no restored copy of {name} below the work folder")
                for copy in copies:
                    failures += [f"{os.path.relpath(copy, work)}: {d}"
                                 for d in differences(source, copy)]
    finally:
        if not failures:
            shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("FAIL:", failure, file=sys.stderr)
    if failures:
        print(f"files kept in {work}", file=sys.stderr)
        return 1
    print(f"ok: {len(commands)} example(s) ran")
    return 0


if __name__ == "__main__":
    sys.exit(main())
