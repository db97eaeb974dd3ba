#!/usr/bin/env python3
"""Runs the examples of README.md's section on the Windows program exactly as they are written.

Usage: readme_gui_test.py --repo PATH --state DIR --prefix PREFIX

The section's indented lines and the commands in backticks of its table are its examples:
- scripts/run-gui.sh ...: run from a new empty folder (sample inputs made under the names it
  gives, options such as /unregister passed as they are) on a display of its own
  (scripts/gui-session.sh run); it must show the program's window,
  titled "Vaultpak2", within two minutes; then the program is ended.
- scripts/package.sh: run from a new empty folder; the zip it names must hold both programs.
- scripts/gallery.sh runs ctest itself: scripts/test.sh runs it as written after the test run.
"""

import argparse
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

SECTION = "## The Windows program"


def examples(readme):
    lines, inside = [], False
    with open(readme, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("## "):
                inside = line.startswith(SECTION)
                continue
            if not inside:
                continue
            if line.startswith("    ") and line.strip():
                lines.append(line.strip())
            elif line.startswith("|") and line.count("`") >= 2:
                command = line.rstrip(" |").rsplit("|", 1)[-1].strip()
                if command.startswith("`") and command.endswith("`"):
                    lines.append(command.strip("`"))
    return lines


def run_gui(repo, line, state, prefix):
    words = shlex.split(line)
    work = tempfile.mkdtemp(prefix="vaultpak-readme-gui-")
    for name in words[1:]:
        if name.startswith(("-", "/")):
            continue  # an option, not a sample input
        os.makedirs(os.path.join(work, name, "2026"), exist_ok=True)
        with open(os.path.join(work, name, "2026", "海.jpg"), "wb") as f:
            f.write(os.urandom(3000))
    command = shlex.quote(os.path.join(repo, words[0])) + line[len(words[0]):]
    # Inside the session: the example in the background, then its window looked for on the display.
    inner = f"""
set -u
cd {shlex.quote(work)}
VPK_WINEPREFIX="$WINEPREFIX" bash -c {shlex.quote(command)} >run-gui.log 2>&1 &
example=$!
for i in $(seq 600); do
  if xwininfo -root -tree 2>/dev/null | grep -q '"Vaultpak2"'; then
    echo "window shown after $((i / 5)) s"; wineserver -k; wait $example; exit 0
  fi
  kill -0 $example 2>/dev/null || {{ echo "the example ended without a window"; cat run-gui.log; exit 1; }}
  sleep 0.2
done
echo "no window titled Vaultpak2 within two minutes"; cat run-gui.log; wineserver -k; exit 1
"""
    p = subprocess.run([os.path.join(repo, "scripts", "gui-session.sh"), "run", "--state", state,
                        "--prefix", prefix, "--", "bash", "-c", inner],
                       capture_output=True, timeout=1200)
    print(p.stdout.decode("utf-8", "replace"))
    shutil.rmtree(work, ignore_errors=True)
    if p.returncode != 0:
        return [f"{line}: {p.stderr.decode('utf-8', 'replace')[-2000:]}"]
    return []


def run_package(repo, line):
    work = tempfile.mkdtemp(prefix="vaultpak-readme-package-")
    command = shlex.quote(os.path.join(repo, line.split()[0])) + line[len(line.split()[0]):]
    p = subprocess.run(["bash", "-c", command], cwd=work, capture_output=True, timeout=1500)
    shutil.rmtree(work, ignore_errors=True)
    if p.returncode != 0:
        return [f"{line}: status {p.returncode}: {p.stderr.decode('utf-8', 'replace')[-2000:]}"]
    zip_path = p.stdout.decode().strip().splitlines()[-1]
    names = set(zipfile.ZipFile(zip_path).namelist())
    wanted = {"Vaultpak2/Vaultpak2.exe", "Vaultpak2/vaultpak.exe"}
    return [] if wanted <= names else [f"{line}: {zip_path} holds {sorted(names)}"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repo", required=True)
    parser.add_argument("--state", required=True)
    parser.add_argument("--prefix", required=True)
    args = parser.parse_args()
    repo = os.path.abspath(args.repo)
    failures, ran = [], 0
    for line in examples(os.path.join(repo, "README.md")):
        print(f"$ {line}")
        if line.startswith("scripts/run-gui.sh"):
            failures += run_gui(repo, line, args.state, args.prefix)
        elif line.startswith("scripts/package.sh"):
            failures += run_package(repo, line)
        elif line.startswith("scripts/gallery.sh"):
            print("  (run as written by scripts/test.sh after the test run)")
            continue
        else:
            failures.append(f"an example this test does not know how to run: {line}")
            continue
        ran += 1
    for failure in failures:
        print("FAIL:", failure, file=sys.stderr)
    if not ran:
        print(f"FAIL: no example in the section {SECTION!r}", file=sys.stderr)
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
