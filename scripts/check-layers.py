#!/usr/bin/env python3
"""Fails when a source file includes a layer above its own.

platform knows no subsystem; player and remote know only platform;
checks knows player and platform; app knows everything.
"""
import pathlib
import re
import sys

ALLOWED = {
    "platform": {"platform"},
    "player": {"player", "platform"},
    "remote": {"remote", "platform"},
    "checks": {"checks", "player", "platform"},
    "app": {"app", "checks", "remote", "player", "platform"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z]+)/')


def main(root: pathlib.Path) -> int:
    bad = []
    for path in sorted(root.rglob("*")):
        if path.suffix not in {".cpp", ".hpp", ".c", ".h"}:
            continue
        layer = path.relative_to(root).parts[0]
        allowed = ALLOWED.get(layer)
        if allowed is None:
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if match and match.group(1) in ALLOWED and match.group(1) not in allowed:
                bad.append(f"{path}:{number}: {layer} includes {match.group(1)}")
    for line in bad:
        print(line)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1])))
