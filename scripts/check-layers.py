#!/usr/bin/env python3
"""Fails when a source file includes a layer above its own.

platform knows no subsystem; player and remote know only platform;
checks knows player and platform; app knows everything. Inside player,
engine knows no other part, model knows engine, and window and aids know
model and engine (and each other).

Usage: check-layers.py SRC [TESTS/LAYER ...]. Each tests folder named after
a layer is held to that layer's rule, plus the shared test support.
Includes in quotes or angle brackets count, and so do relative ones.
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
INCLUDE = re.compile(r'^\s*#\s*include\s*["<]([^">]+)[">]')


def target_of(path: pathlib.Path, root: pathlib.Path, name: str):
    """The (layer, part) an include names, or None for other headers."""
    if name.startswith("."):
        resolved = (path.parent / name).resolve()
        try:
            parts = resolved.relative_to(root.resolve()).parts
        except ValueError:
            return None
    else:
        parts = pathlib.PurePosixPath(name).parts
    if len(parts) < 2 or parts[0] not in ALLOWED:
        return None
    return parts[0], parts[1] if len(parts) > 2 else None


def check_tests(folder: pathlib.Path, src: pathlib.Path, bad: list) -> None:
    layer = folder.name
    allowed = ALLOWED[layer] | {"support"}
    for path in sorted(folder.rglob("*")):
        if path.suffix not in {".cpp", ".hpp", ".c", ".h"}:
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = target_of(path, src, match.group(1))
            if target and target[0] not in allowed:
                bad.append(f"{path}:{number}: tests of {layer} include {target[0]}")


def main(root: pathlib.Path, test_folders: list) -> int:
    bad = []
    for folder in test_folders:
        check_tests(folder, root, bad)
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
            found = target_of(path, root, match.group(1)) if match else None
            if not found:
                continue
            target, target_part = found
            if target not in allowed:
                bad.append(f"{path}:{number}: {layer} includes {target}")
            elif part and target == "player" and target_part not in PLAYER_PARTS[part]:
                bad.append(f"{path}:{number}: player/{part} includes player/{target_part}")
    for line in bad:
        print(line)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1]), [pathlib.Path(p) for p in sys.argv[2:]]))
