#!/usr/bin/env python3
"""Installs the build into a temporary prefix and checks that the desktop
entry starts the installed executable and shows the installed icon, whatever
the prefix: desktops run Exec without the prefix's bin on their PATH."""

import shlex
import subprocess
import sys
import tempfile
from pathlib import Path


def main(build):
    with tempfile.TemporaryDirectory(prefix="aurelune install ") as prefix:
        subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL)
        entry = Path(prefix, "share/applications/aurelune.desktop").read_text(encoding="utf-8")
        keys = dict(line.split("=", 1) for line in entry.splitlines() if "=" in line)
        command = shlex.split(keys["Exec"])
        executable = Path(command[0])
        icon = Path(keys["Icon"])
        failures = []
        if not executable.is_absolute() or not executable.is_file():
            failures.append(f"Exec names no installed file: {keys['Exec']}")
        elif not executable.resolve().is_relative_to(Path(prefix).resolve()):
            failures.append(f"Exec is outside the prefix: {executable}")
        if not icon.is_absolute() or not icon.is_file():
            failures.append(f"Icon names no installed file: {keys['Icon']}")
        for failure in failures:
            print(failure, file=sys.stderr)
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
