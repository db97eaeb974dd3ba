#!/usr/bin/env python3
"""The Debian package of vaultpak, built and installed as README.md says.

Usage: package_test.py --repo PATH

- The two indented commands of README.md's section on the Debian package run as written, in
  order, from the repository's folder: the first builds the package (and names it on a line of
  its own), the second installs it. Where the user is root and there is no sudo, a sudo that
  runs its command is put on PATH. The installed tool, page and completion are looked at, and
  the package is removed again unless it was installed before.
- lintian shows no errors, and every warning it shows is named in that README section.
- The package holds the tool, its manual page, its bash completion, copyright and changelog,
  nothing else. Unpacked with dpkg -x:
  - the tool tells its version, and the manual page's examples run as written (examples.py),
    packs and extractions among them;
  - man -l renders the page without a warning, and it lists the same commands and options as
    --help;
  - the completion (bash, compgen) offers the commands, every option of each command that --help
    lists, glued values, folder names after -edir and file names.
"""

import argparse
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile

import examples

SECTION = "## Installing on Debian"
FAILURES = []


def check(condition, what):
    if not condition:
        FAILURES.append(what)
        print("FAIL:", what, file=sys.stderr)


def run(args, **kw):
    kw.setdefault("capture_output", True)
    kw.setdefault("timeout", 300)
    p = subprocess.run(args, **kw)
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


def readme_section(readme):
    """The section's text and its indented lines."""
    text, lines, inside = [], [], False
    with open(readme, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("## "):
                inside = line.startswith(SECTION)
                continue
            if inside:
                text.append(line)
                if line.startswith("    ") and line.strip():
                    lines.append(line.strip())
    return "\n".join(text), lines


def installed_version():
    code, out, _ = run(["dpkg-query", "-W", "-f=${Status} ${Version}", "vaultpak"])
    return out.split()[-1] if code == 0 and out.startswith("install ok installed") else None


def readme_commands(repo, lines, env):
    """Runs the README's two commands; returns the package's path."""
    check(len(lines) == 2, f"the section {SECTION!r} shows two commands: {lines}")
    if len(lines) != 2:
        return None
    before = installed_version()
    deb = None
    try:
        for line in lines:
            print(f"$ {line}")
            code, out, err = run(["bash", "-c", line], cwd=repo, env=env, timeout=3000,
                                 stdin=subprocess.DEVNULL)
            check(code == 0, f"{line}: status {code}: {err[-3000:]}")
            if code != 0:
                return None
            if deb is None:
                debs = [l for l in out.splitlines() if l.endswith(".deb")]
                check(len(debs) == 1, f"{line}: names one package: {out!r}")
                deb = debs[0] if debs else None
        check(installed_version() is not None, "the package is installed")
        code, out, _ = run(["vaultpak", "--version"], env=env)
        check(code == 0 and out.startswith("vaultpak "), f"vaultpak --version on PATH: {out!r}")
        code, out, _ = run(["man", "-w", "vaultpak"], env=env)
        check(code == 0 and out.strip() == "/usr/share/man/man1/vaultpak.1.gz",
              f"man finds the page: {out!r}")
        check(os.path.isfile("/usr/share/bash-completion/completions/vaultpak"),
              "the completion is installed where bash-completion loads it")
    finally:
        if before is None and installed_version() is not None:
            run(["dpkg", "--purge", "vaultpak"])
    return deb


def lintian(deb, section_text):
    code, out, err = run(["lintian", "--tag-display-limit", "0", deb], timeout=600)
    tags = re.findall(r"^([EW]): vaultpak[^:]*: (\S+)", out, re.M)
    errors = sorted({t for kind, t in tags if kind == "E"})
    check(code in (0, 1), f"lintian ran: {code} {out!r} {err!r}")
    check(not errors, f"lintian errors: {errors}\n{out}")
    for tag in sorted({t for kind, t in tags if kind == "W"}):
        check(f"`{tag}`" in section_text, f"lintian warning {tag} is not explained in the README")


def help_entries(text):
    """Commands of --help, and its options as (head, name, command letters or None for all)."""
    commands = re.findall(r"^  ([a-z])  ", text, re.M)
    options = []
    for line in text.splitlines():
        head = re.match(r"^  (-\S+(?: [A-Z]+)?)(?:  |$)", line)
        if head:
            name = re.sub(r"[A-Z]+$", "", head.group(1).split()[0])
            options.append([head.group(1), name, line[head.end():]])
        elif options and line.startswith(" " * 20):
            options[-1][2] += " " + line.strip()
    out = []
    for head, name, said in options:
        letters = re.search(r"\[([a-z, ]+)\]$", said.strip())
        out.append((head, name, letters.group(1).split(", ") if letters else None))
    return commands, out


def man_entries(page):
    """Commands and options of the rendered page's sections."""
    sections = dict(re.findall(r"^([A-Z][A-Z ]+)\n(.*?)(?=^[A-Z]|\Z)", page, re.M | re.S))
    commands = re.findall(r"^       ([a-z])\s", sections.get("COMMANDS", ""), re.M)
    options = re.findall(r"^       (-\S+(?: [A-Z]+)?)(?:\s|$)", sections.get("OPTIONS", ""), re.M)
    examples_text = sections.get("EXAMPLES", "")
    lines = [l.strip() for l in examples_text.splitlines() if l.startswith(" " * 11 + "vaultpak ")]
    return commands, options, lines


def completions(script, line, cwd):
    """What the completion offers for `line` (the cursor at its end)."""
    program = f"""
source {script!r}
read -ra COMP_WORDS <<< "$1"
[[ $1 == *" " ]] && COMP_WORDS+=("")
COMP_CWORD=$((${{#COMP_WORDS[@]}} - 1))
_vaultpak
printf '%s\\n' "${{COMPREPLY[@]}}"
"""
    code, out, err = run(["bash", "-c", program, "bash", line], cwd=cwd)
    check(code == 0 and not err, f"completion of {line!r}: {code} {err!r}")
    return [w for w in out.splitlines() if w]


def unpacked(deb, repo_env):
    root = tempfile.mkdtemp(prefix="vaultpak-deb-")
    try:
        code, out, _ = run(["dpkg-deb", "-c", deb])
        files = sorted(l.split()[-1] for l in out.splitlines() if not l.startswith("d"))
        check(files == ["./usr/bin/vaultpak",
                        "./usr/share/bash-completion/completions/vaultpak",
                        "./usr/share/doc/vaultpak/changelog.gz",
                        "./usr/share/doc/vaultpak/copyright",
                        "./usr/share/man/man1/vaultpak.1.gz"], f"the package's files: {files}")
        code, _, err = run(["dpkg", "-x", deb, root])
        check(code == 0, f"dpkg -x: {err}")
        binary = os.path.join(root, "usr", "bin", "vaultpak")
        env = dict(repo_env, PATH=os.path.dirname(binary) + os.pathsep + repo_env["PATH"])
        code, out, _ = run([binary, "--version"])
        check(code == 0 and re.match(r"vaultpak \d+\.\d+\.\d+ ", out), f"--version: {out!r}")
        code, usage, _ = run([binary, "--help"])

        page_path = os.path.join(root, "usr", "share", "man", "man1", "vaultpak.1.gz")
        code, page, err = run(["man", "--warnings", "-l", page_path],
                              env=dict(env, MANWIDTH="80", MAN_KEEP_FORMATTING=""))
        check(code == 0 and not err.strip(), f"man -l renders the page: {code} {err!r}")
        for heading in ("NAME", "SYNOPSIS", "DESCRIPTION", "COMMANDS", "OPTIONS", "EXIT STATUS",
                        "LIMITS OF THE FORMAT", "EXAMPLES"):
            check(f"\n{heading}\n" in page, f"the page has the section {heading}")
        check(all(ord(c) < 128 for c in page), "the rendered page is plain ASCII (no hyphens "
              "or minus signs that a copied command would not take)")
        for said in ("CBC", "authenticat", "MD5", "compatib"):
            check(said in page.split("\nLIMITS OF THE FORMAT\n")[-1], f"the limits say {said}")
        help_commands, help_options = help_entries(usage)
        man_commands, man_options, lines = man_entries(page)
        check(help_commands == man_commands and len(help_commands) == 5,
              f"commands: --help {help_commands}, page {man_commands}")
        heads = [head for head, _, _ in help_options]
        check(heads == man_options and len(heads) > 10,
              f"options: --help {heads}, page {man_options}")
        with gzip.open(page_path, "rt", encoding="utf-8") as f:
            source = f.read().replace("\\-", "-")
        check(all(f"\n{l}\n" in source for l in lines),
              "the examples are taken from the page as written")
        check(len(lines) >= 5, f"the page's examples: {lines}")
        for failure in examples.run(lines, lambda line: line, env):
            check(False, failure)

        script = os.path.join(root, "usr", "share", "bash-completion", "completions", "vaultpak")
        work = tempfile.mkdtemp(prefix="vaultpak-completion-")
        os.makedirs(os.path.join(work, "Restored here"))
        open(os.path.join(work, "photos.vpak"), "wb").close()
        check(completions(script, "vaultpak ", work) ==
              ["a", "e", "l", "t", "i", "--help", "--version"], "the commands are offered")
        for letter in help_commands:
            offered = completions(script, f"vaultpak {letter} -", work)
            for _, name, letters in help_options:
                if name in ("--help", "--version") or (letters and letter not in letters):
                    continue
                check(any(w.startswith(name) for w in offered),
                      f"{letter}: {name} is offered: {offered}")
        for line, wanted in (("vaultpak a -et", ["-etAES", "-etBLOWFISH", "-etCAMELLIA"]),
                             ("vaultpak a -ekl3", ["-ekl32"]),
                             ("vaultpak e -edir", ["-edirRestored\\ here/"]),
                             ("vaultpak E -p -edirR", ["-edirRestored\\ here/"]),
                             ("vaultpak l pho", ["photos.vpak"]),
                             ("vaultpak l --password-file pho", ["photos.vpak"]),
                             ("vaultpak l -- -", [])):
            got = completions(script, line, work)
            check(got == wanted, f"{line!r} offers {got}, wanted {wanted}")
        shutil.rmtree(work, ignore_errors=True)
    finally:
        shutil.rmtree(root, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repo", required=True)
    repo = os.path.abspath(parser.parse_args().repo)
    section_text, lines = readme_section(os.path.join(repo, "README.md"))
    env = dict(os.environ, LC_ALL="C.UTF-8", LANG="C.UTF-8")
    env.pop("LANGUAGE", None)
    shim = tempfile.mkdtemp(prefix="vaultpak-sudo-")
    if os.geteuid() == 0 and shutil.which("sudo") is None:
        with open(os.path.join(shim, "sudo"), "w") as f:
            f.write('#!/bin/sh\nexec "$@"\n')
        os.chmod(os.path.join(shim, "sudo"), 0o755)
        env["PATH"] = shim + os.pathsep + env["PATH"]
    try:
        deb = readme_commands(repo, lines, env)
        if deb:
            lintian(deb, section_text)
            unpacked(deb, env)
    finally:
        shutil.rmtree(shim, ignore_errors=True)
    if FAILURES:
        print(f"{len(FAILURES)} check(s) failed", file=sys.stderr)
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
