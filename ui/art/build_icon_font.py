"""Builds the icon font "TeskIcon" (src/assets/fonts/Icon.ttf) from the line
drawings of icon_glyphs.py. The page's own table of names to characters is
src/look/icons.ts; src/assets/assets.test.ts checks that the font covers it.

Run with Debian's python3 and its fontforge module (python3-fontforge):
    /usr/bin/python3 ui/art/build_icon_font.py
"""

import re
import sys
from pathlib import Path

import fontforge

from icon_glyphs import ICONS, STROKE

UI = Path(__file__).resolve().parent.parent
FONT_OUT = UI / "src/assets/fonts/Icon.ttf"

# One grid unit is 50 font units; the 24-unit grid fills the em box exactly
# (ascent 1050, descent 150), so an icon set at line height 1 sits centred.
UNIT = 50
EM = 24 * UNIT
ASCENT = 1050
DESCENT = EM - ASCENT


def to_font(x, y):
    return (round(x * UNIT, 2), round(ASCENT - y * UNIT, 2))


def subpaths(path):
    """Splits an absolute M/L/C/Z path into (closed, commands) pieces."""
    tokens = re.findall(r"[MLCZ]|-?[0-9.]+", path)
    pieces, current, index = [], None, 0
    while index < len(tokens):
        command = tokens[index]
        index += 1
        if command == "M":
            if current:
                pieces.append((False, current))
            current = [("M", float(tokens[index]), float(tokens[index + 1]))]
            index += 2
        elif command == "L":
            current.append(("L", float(tokens[index]), float(tokens[index + 1])))
            index += 2
        elif command == "C":
            current.append(("C", *map(float, tokens[index:index + 6])))
            index += 6
        elif command == "Z":
            pieces.append((True, current))
            current = None
        else:
            raise ValueError(f"unexpected token {command!r} in {path!r}")
    if current:
        pieces.append((False, current))
    return pieces


def draw(pen, path):
    for closed, commands in subpaths(path):
        start = commands[0][1:3]
        if closed and commands[-1][0] == "L" and abs(commands[-1][1] - start[0]) < 1e-3 and abs(commands[-1][2] - start[1]) < 1e-3:
            commands = commands[:-1]
        for command in commands:
            if command[0] == "M":
                pen.moveTo(to_font(*command[1:3]))
            elif command[0] == "L":
                pen.lineTo(to_font(*command[1:3]))
            else:
                pen.curveTo(to_font(*command[1:3]), to_font(*command[3:5]), to_font(*command[5:7]))
        if closed:
            pen.closePath()
        else:
            pen.endPath()


def build_glyph(font, name, code, parts):
    glyph = font.createChar(code, name)
    glyph.width = EM
    lines = [path for kind, path in parts if kind == "line"]
    fills = [path for kind, path in parts if kind == "fill"]
    if lines:
        pen = glyph.glyphPen()
        for path in lines:
            draw(pen, path)
        pen = None
        glyph.stroke("circular", STROKE * UNIT, "round", "round")
    if fills:
        pen = glyph.glyphPen(replace=False)
        for path in fills:
            draw(pen, path)
        pen = None
    glyph.removeOverlap()
    glyph.correctDirection()
    glyph.addExtrema()
    glyph.round()


def build_font():
    font = fontforge.font()
    font.encoding = "UnicodeBmp"
    font.em = EM
    font.ascent = ASCENT
    font.descent = DESCENT
    font.fontname = "TeskIcon"
    font.familyname = "TeskIcon"
    font.fullname = "TeskIcon"
    font.weight = "Regular"
    font.version = "1.0"
    font.copyright = "Tesk Launcher icon glyphs, drawn for the launcher."
    for attribute, value in (
        ("os2_winascent", ASCENT), ("os2_windescent", DESCENT),
        ("os2_typoascent", ASCENT), ("os2_typodescent", -DESCENT), ("os2_typolinegap", 0),
        ("hhea_ascent", ASCENT), ("hhea_descent", -DESCENT), ("hhea_linegap", 0),
    ):
        setattr(font, attribute, value)
    for attribute in ("os2_winascent_add", "os2_windescent_add", "os2_typoascent_add",
                      "os2_typodescent_add", "hhea_ascent_add", "hhea_descent_add"):
        setattr(font, attribute, False)
    space = font.createChar(0x20, "space")
    space.width = EM
    for name, code, parts in ICONS:
        build_glyph(font, name, code, parts)
    FONT_OUT.parent.mkdir(parents=True, exist_ok=True)
    font.generate(str(FONT_OUT))
    font.close()


def main():
    names = [name for name, _, _ in ICONS]
    codes = [code for _, code, _ in ICONS]
    if len(ICONS) != 56 or len(set(names)) != 56 or len(set(codes)) != 56:
        sys.exit("icon table must hold 56 distinct names at 56 distinct characters")
    build_font()
    print(f"{FONT_OUT.name}: {FONT_OUT.stat().st_size} bytes, {len(ICONS)} glyphs")


if __name__ == "__main__":
    main()
