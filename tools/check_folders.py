#!/usr/bin/env python3
"""Fails when a folder of src/ includes a folder above it in the build order.

Each folder builds one library and the libraries link one way, so an include
from a lower folder into a higher one (or a loop between two folders) breaks
the build order. A lower folder that needs a higher one's work gets it
through a function in its services that the assembly wires at start-up.

Usage: check_folders.py [SRC_DIR]
"""

import pathlib
import re
import sys

# Lowest first: a folder may include only itself and the folders before it.
ORDER = [
    "platform",
    "core",
    "accounts",
    "content",  # below game: the launch reads its server addresses and screenshots
    "game",
    "capes",
    "community",
    "update",
    "page",
    "shell",
    "launcher",
    "carrier",
    "desktop",
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/')


def folder_includes(src):
    """(from folder, to folder, file) for every include between two folders."""
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or len(path.relative_to(src).parts) < 2:
            continue
        here = path.relative_to(src).parts[0]
        for line in path.read_text(errors="replace").splitlines():
            match = INCLUDE.match(line)
            if match and match.group(1) != here and (src / match.group(1)).is_dir():
                yield here, match.group(1), path.relative_to(src)


def problems(src):
    rank = {name: index for index, name in enumerate(ORDER)}
    found = []
    for folder in sorted(p.name for p in src.iterdir() if p.is_dir()):
        if folder not in rank:
            found.append(f"src/{folder}: not in the folder order of {pathlib.Path(__file__).name}")
    for here, there, path in folder_includes(src):
        if here in rank and there in rank and rank[there] > rank[here]:
            found.append(f"src/{path}: {here} includes {there}, which builds on it")
    return found


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "src")
    found = problems(src)
    for line in found:
        print(line, file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
