#!/usr/bin/env python3
"""Runs the command examples of README.md's set-up section exactly as they are written there.

Usage: readme_test.py --repo PATH

Every indented line of that section is an example command. Those that start with scripts/run.sh
and hold no placeholder (a word like ARGUMENTS...) run here, in that order, as examples.py runs
examples, with scripts/run.sh taken from the repository; the others (the test command, which
needs apt-get and Wine) are listed and skipped.
"""

import argparse
import os
import re
import shlex
import sys

import examples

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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repo", required=True)
    repo = os.path.abspath(parser.parse_args().repo)
    commands = []
    for line in example_lines(os.path.join(repo, "README.md")):
        if runnable(shlex.split(line)):
            commands.append(line)
        else:
            print(f"skipped (needs apt-get, Wine or is a pattern): {line}")
    if not commands:
        print(f"FAIL: no runnable {RUNNER} example in the section {SECTION!r}", file=sys.stderr)
        return 1

    env = dict(os.environ)
    env.setdefault("CMAKE_BUILD_PARALLEL_LEVEL", "2")  # the run script builds the tool first
    runner = shlex.quote(os.path.join(repo, RUNNER))
    failures = examples.run(commands, lambda line: runner + line[len(RUNNER):], env)
    for failure in failures:
        print("FAIL:", failure, file=sys.stderr)
    if failures:
        return 1
    print(f"ok: {len(commands)} example(s) ran")
    return 0


if __name__ == "__main__":
    sys.exit(main())
