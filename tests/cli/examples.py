"""Runs vaultpak command examples (the README's, the manual page's) as they are written.

The examples run in order, through bash, from a new empty folder. What they name and that does
not exist is made first: the inputs of an `a` command (a name with a dot in it as a small text
file, any other as a small sample tree) and the file of --password-file (one password line).
Every command must succeed; afterwards every copy of an input that the examples restored (a
file or folder of the input's name elsewhere below the work folder) must equal the input:
names, bytes and last write times.
"""

import os
import shlex
import shutil
import subprocess
import tempfile

PASSWORD = "correct horse battery staple"
LONG_WITH_VALUE = ("--password-file", "--codepage")


def parse(words):
    """(command letter, paths, password files) of the words after the program."""
    paths, password_files = [], []
    i = 0
    while i < len(words):
        word = words[i]
        if word in LONG_WITH_VALUE:
            if word == "--password-file" and i + 1 < len(words):
                password_files.append(words[i + 1])
            i += 2
            continue
        if word.startswith("--password-file="):
            password_files.append(word.partition("=")[2])
        elif not word.startswith("-"):
            paths.append(word)
        i += 1
    command = paths[0].lower() if paths else ""
    return command, paths[1:], password_files


def make_sample(path):
    """A small tree: nested folders, an empty file, a file of more than one buffer, a name
    outside ASCII."""
    os.makedirs(os.path.join(path, "2024", "summer"))
    with open(os.path.join(path, "diary.txt"), "w", encoding="utf-8") as f:
        f.write("holiday notes\n" * 50)
    with open(os.path.join(path, "2024", "summer", "beach.jpg"), "wb") as f:
        f.write(os.urandom(1_500_000))
    with open(os.path.join(path, "2024", "写真.png"), "wb") as f:
        f.write(os.urandom(5000))
    open(os.path.join(path, "2024", "summer", "empty"), "wb").close()


def tree(root):
    """Relative path -> (kind, bytes or None, last write second) for root and everything below."""
    out = {}
    entries = [(root, "")]
    if os.path.isdir(root):
        for folder, dirs, files in os.walk(root):
            entries += [(os.path.join(folder, n), None) for n in dirs + files]
    for full, _ in entries:
        st = os.stat(full)
        data = None
        if os.path.isfile(full):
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


def run(lines, to_shell, env, timeout=1500):
    """Runs the example lines (each a program and its words) in a new empty folder; to_shell(line)
    gives the bash command for a line. Returns the failures (empty when all is well)."""
    parsed = [parse(shlex.split(line)[1:]) for line in lines]
    work = tempfile.mkdtemp(prefix="vaultpak-examples-")
    failures, inputs = [], []
    try:
        for command, paths, password_files in parsed:
            for name in password_files:
                path = os.path.join(work, name)
                if not os.path.exists(path):
                    with open(path, "w", encoding="utf-8") as f:
                        f.write(PASSWORD + "\n")
            for name in (paths[1:] if command == "a" else []):
                path = os.path.join(work, name)
                if not os.path.exists(path) and path not in inputs:
                    if "." in os.path.basename(name):
                        with open(path, "w", encoding="utf-8") as f:
                            f.write("a note to keep\n" * 20)
                    else:
                        make_sample(path)
                    inputs.append(path)
        for line in lines:
            print(f"$ {line}")
            p = subprocess.run(["bash", "-c", to_shell(line)], cwd=work, env=env,
                               stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
            err = p.stderr.decode("utf-8", "replace")
            if p.returncode != 0 or "vaultpak: error" in err:
                failures.append(f"{line}: status {p.returncode}: {err.strip()}")
                break
        if not failures:
            extracted = any(command == "e" for command, _, _ in parsed)
            for source in inputs:
                name = os.path.basename(source)
                copies = [os.path.join(d, name) for d, dirs, files in os.walk(work)
                          if name in dirs + files and os.path.join(d, name) != source]
                copies = [c for c in copies if not any(c.startswith(s + os.sep) for s in inputs)]
                if extracted and not copies:
                    failures.append(f"no restored copy of {name} below the work folder")
                for copy in copies:
                    failures += [f"{os.path.relpath(copy, work)}: {d}"
                                 for d in differences(source, copy)]
    finally:
        if not failures:
            shutil.rmtree(work, ignore_errors=True)
        else:
            failures.append(f"files kept in {work}")
    return failures
