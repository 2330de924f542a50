#!/usr/bin/env python3
"""Fails when a source file includes a layer above its own.

platform knows no subsystem; player and remote know only platform;
checks knows player and platform; app knows everything. Inside player,
engine knows no other part, model knows engine, and window and aids know
model and engine (and each other).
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
PLAYER_PARTS = {
    "engine": {"engine"},
    "model": {"model", "engine"},
    "window": {"window", "aids", "model", "engine"},
    "aids": {"aids", "window", "model", "engine"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z]+)/(?:([a-z]+)/)?')


def main(root: pathlib.Path) -> int:
    bad = []
    for path in sorted(root.rglob("*")):
        if path.suffix not in {".cpp", ".hpp", ".c", ".h"}:
            continue
        parts = path.relative_to(root).parts
        layer = parts[0]
        allowed = ALLOWED.get(layer)
        if allowed is None:
            continue
        part = parts[1] if layer == "player" and len(parts) > 2 else None
        if layer == "player" and part not in PLAYER_PARTS:
            bad.append(f"{path}: player sources live in one of {sorted(PLAYER_PARTS)}")
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match or match.group(1) not in ALLOWED:
                continue
            target, target_part = match.group(1), match.group(2)
            if target not in allowed:
                bad.append(f"{path}:{number}: {layer} includes {target}")
            elif part and target == "player" and target_part not in PLAYER_PARTS[part]:
                bad.append(f"{path}:{number}: player/{part} includes player/{target_part}")
    for line in bad:
        print(line)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1])))
