"""Draws every glyph of the built icon font on one sheet, to look at by eye:
    /usr/bin/python3 ui/art/preview_icons.py /tmp/icons.png
"""

import sys
from pathlib import Path

from PIL import Image, ImageDraw, ImageFont

from icon_glyphs import ICONS

FONT = Path(__file__).resolve().parent.parent / "src/assets/fonts/Icon.ttf"
CELL, SIZE, COLUMNS = 96, 48, 8


def main(out):
    icons = ImageFont.truetype(str(FONT), SIZE)
    rows = (len(ICONS) + COLUMNS - 1) // COLUMNS
    sheet = Image.new("RGB", (COLUMNS * CELL, rows * CELL), "white")
    pen = ImageDraw.Draw(sheet)
    for index, (name, code, _) in enumerate(ICONS):
        x, y = index % COLUMNS * CELL, index // COLUMNS * CELL
        pen.rectangle((x + 24, y + 10, x + 72, y + 58), outline=(220, 220, 255))
        pen.text((x + 24, y + 10), chr(code), font=icons, fill="black")
        pen.text((x + 6, y + 74), name, fill=(90, 90, 90))
    sheet.save(out)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "/tmp/icons.png")
