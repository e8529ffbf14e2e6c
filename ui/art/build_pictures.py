"""Draws the launcher's default skin and its logo mark, and writes them where the
page takes them from:

- src/assets/default-skin.png: a 64 x 64 skin in the standard layout (classic
  4-pixel arms): a tinkerer in a teal jacket with goggles on the hat layer;
- src/assets/logo-mark.png and logo-mark.svg: the grey mark, a block seen from
  above with a T set into its top face (the PNG is 64 x 64, grey with alpha);
- src/assets/inline-pictures.ts: both PNGs as data URLs, for the page script.

Run with Debian's python3 and python3-pil:  /usr/bin/python3 ui/art/build_pictures.py
"""

import base64
import io
import math
import random
from pathlib import Path

from PIL import Image, ImageDraw

ASSETS = Path(__file__).resolve().parent.parent / "src/assets"

# --- default skin -------------------------------------------------------------

# Each part's box: (left, top) of its unfolded net and its size (w, d, h); the
# net holds top and bottom (each w x d) above the four sides (d, w, d, w wide,
# h high) in the order right, front, left, back.
PARTS = {
    "head": ((0, 0), (8, 8, 8)), "hat": ((32, 0), (8, 8, 8)),
    "body": ((16, 16), (8, 4, 12)), "jacket": ((16, 32), (8, 4, 12)),
    "rightArm": ((40, 16), (4, 4, 12)), "rightSleeve": ((40, 32), (4, 4, 12)),
    "leftArm": ((32, 48), (4, 4, 12)), "leftSleeve": ((48, 48), (4, 4, 12)),
    "rightLeg": ((0, 16), (4, 4, 12)), "rightTrouser": ((0, 32), (4, 4, 12)),
    "leftLeg": ((16, 48), (4, 4, 12)), "leftTrouser": ((0, 48), (4, 4, 12)),
}


def faces(part):
    (x, y), (w, d, h) = PARTS[part]
    return {
        "top": (x + d, y, w, d), "bottom": (x + d + w, y, w, d),
        "right": (x, y + d, d, h), "front": (x + d, y + d, w, h),
        "left": (x + d + w, y + d, d, h), "back": (x + d + w + d, y + d, w, h),
    }


class Skin:
    def __init__(self):
        self.image = Image.new("RGBA", (64, 64), (0, 0, 0, 0))
        self.random = random.Random(7)

    def paint(self, box, colour, grain=6):
        x, y, w, h = box
        for j in range(h):
            for i in range(w):
                shift = self.random.randint(-grain, grain)
                self.image.putpixel((x + i, y + j), tuple(max(0, min(255, c + shift)) for c in colour) + (255,))

    def dot(self, x, y, colour):
        self.image.putpixel((x, y), colour + (255,))

    def row(self, box, row, colour, rows=1):
        x, y, w, _ = box
        for j in range(rows):
            for i in range(w):
                self.dot(x + i, y + row + j, colour)

    def whole(self, part, colour, grain=6):
        for box in faces(part).values():
            self.paint(box, colour, grain)


SKIN_TONE = (214, 164, 126)
HAIR = (92, 52, 30)
JACKET = (38, 132, 128)
JACKET_DARK = (28, 100, 98)
ZIP = (226, 214, 170)
TROUSERS = (78, 82, 96)
BOOTS = (52, 38, 30)
STRAP = (46, 40, 44)
LENS = (242, 170, 60)
LENS_RIM = (120, 110, 104)


def default_skin():
    skin = Skin()
    head = faces("head")
    skin.whole("head", SKIN_TONE, 4)
    skin.paint(head["top"], HAIR)
    for side in ("right", "left", "back"):
        skin.row(head[side], 0, HAIR, 3)
    skin.row(head["back"], 3, HAIR, 3)
    fx, fy, _, _ = head["front"]
    skin.row(head["front"], 0, HAIR, 2)
    for i in (0, 1, 6, 7):
        skin.dot(fx + i, fy + 2, HAIR)
    for i in (1, 2, 5, 6):  # eyes: white and a dark pupil inwards
        skin.dot(fx + i, fy + 4, (245, 245, 240) if i in (1, 6) else (40, 60, 70))
    skin.dot(fx + 3, fy + 6, (168, 100, 84))
    skin.dot(fx + 4, fy + 6, (168, 100, 84))
    skin.paint(head["bottom"], (190, 142, 108), 3)

    # The goggles sit on the hat layer: a strap round the forehead, two lenses in front.
    hat = faces("hat")
    for side in ("right", "front", "left", "back"):
        skin.row(hat[side], 2, STRAP)
    hx, hy, _, _ = hat["front"]
    for lens_left in (1, 5):
        for i in range(2):
            skin.dot(hx + lens_left + i, hy + 1, LENS_RIM)
            skin.dot(hx + lens_left + i, hy + 2, LENS)
            skin.dot(hx + lens_left + i, hy + 3, LENS_RIM)

    skin.whole("body", JACKET)
    body = faces("body")
    bx, by, _, _ = body["front"]
    for j in range(12):
        skin.dot(bx + 3, by + j, ZIP if j % 3 else JACKET_DARK)
    skin.row(body["front"], 11, JACKET_DARK)
    skin.row(body["back"], 11, JACKET_DARK)
    skin.dot(bx + 1, by + 6, JACKET_DARK)  # pockets
    skin.dot(bx + 6, by + 6, JACKET_DARK)

    for arm in ("rightArm", "leftArm"):
        skin.whole(arm, JACKET)
        arm_faces = faces(arm)
        for side in ("right", "front", "left", "back"):
            skin.row(arm_faces[side], 9, JACKET_DARK)
            skin.paint((arm_faces[side][0], arm_faces[side][1] + 10, arm_faces[side][2], 2), SKIN_TONE, 4)
        skin.paint(arm_faces["bottom"], SKIN_TONE, 4)

    for leg in ("rightLeg", "leftLeg"):
        skin.whole(leg, TROUSERS)
        leg_faces = faces(leg)
        for side in ("right", "front", "left", "back"):
            skin.paint((leg_faces[side][0], leg_faces[side][1] + 9, leg_faces[side][2], 3), BOOTS, 5)
        skin.paint(leg_faces["bottom"], BOOTS, 3)

    # A scarf on the jacket layer: a collar row all round and a tail in front.
    jacket = faces("jacket")
    for side in ("right", "front", "left", "back"):
        skin.row(jacket[side], 0, (196, 72, 58))
    jx, jy, _, _ = jacket["front"]
    for j in (1, 2, 3):
        skin.dot(jx + 5, jy + j, (176, 60, 50))
    return skin.image


# --- logo mark ----------------------------------------------------------------

MARK_SIZE = 64
CENTRE, RADIUS = (32, 32), 29
TOP_GREY, LEFT_GREY, RIGHT_GREY, T_GREY = 222, 150, 96, 120


def hexagon():
    cx, cy = CENTRE
    return [(cx + RADIUS * math.cos(math.radians(a)), cy + RADIUS * math.sin(math.radians(a))) for a in (-90, -30, 30, 90, 150, 210)]


def mark_shapes():
    """(grey, polygon) pairs of the mark in 64-unit coordinates, back to front."""
    top, upper_right, lower_right, bottom, lower_left, upper_left = hexagon()
    centre = CENTRE

    def on_top(u, v):
        return (top[0] + u * (upper_right[0] - top[0]) + v * (upper_left[0] - top[0]),
                top[1] + u * (upper_right[1] - top[1]) + v * (upper_left[1] - top[1]))

    bar = [on_top(u, v) for u, v in ((0.2, 0.2), (0.8, 0.2), (0.8, 0.4), (0.2, 0.4))]
    stem = [on_top(u, v) for u, v in ((0.4, 0.4), (0.6, 0.4), (0.6, 0.82), (0.4, 0.82))]
    return [
        (TOP_GREY, [top, upper_right, centre, upper_left]),
        (LEFT_GREY, [upper_left, centre, bottom, lower_left]),
        (RIGHT_GREY, [centre, upper_right, lower_right, bottom]),
        (T_GREY, bar),
        (T_GREY, stem),
    ]


def logo_png():
    scale = 8
    big = Image.new("LA", (MARK_SIZE * scale, MARK_SIZE * scale), (0, 0))
    pen = ImageDraw.Draw(big)
    for grey, polygon in mark_shapes():
        pen.polygon([(x * scale, y * scale) for x, y in polygon], fill=(grey, 255))
    return big.resize((MARK_SIZE, MARK_SIZE), Image.LANCZOS)


def logo_svg():
    shapes = "\n".join(
        f'  <polygon fill="rgb({g},{g},{g})" points="{" ".join(f"{x:.2f},{y:.2f}" for x, y in polygon)}"/>'
        for g, polygon in mark_shapes()
    )
    return f'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 {MARK_SIZE} {MARK_SIZE}" width="{MARK_SIZE}" height="{MARK_SIZE}">\n{shapes}\n</svg>\n'


# --- output -------------------------------------------------------------------


def png_bytes(image):
    buffer = io.BytesIO()
    image.save(buffer, "PNG", optimize=True)
    return buffer.getvalue()


def data_url(data):
    return "data:image/png;base64," + base64.b64encode(data).decode("ascii")


def main():
    ASSETS.mkdir(parents=True, exist_ok=True)
    skin = png_bytes(default_skin())
    logo = png_bytes(logo_png())
    (ASSETS / "default-skin.png").write_bytes(skin)
    (ASSETS / "logo-mark.png").write_bytes(logo)
    (ASSETS / "logo-mark.svg").write_text(logo_svg(), encoding="utf-8")
    (ASSETS / "inline-pictures.ts").write_text(
        "// Generated by ui/art/build_pictures.py from default-skin.png and logo-mark.png:\n"
        "// the pictures the page script carries inline.\n\n"
        "/** The built-in 64 x 64 skin shown for accounts that have none. */\n"
        f'export const DEFAULT_SKIN_PNG = "{data_url(skin)}";\n\n'
        "/** The launcher's 64 x 64 logo mark in grey levels with transparency. */\n"
        f'export const LOGO_MARK_PNG = "{data_url(logo)}";\n',
        encoding="utf-8",
    )
    print(f"default-skin.png: {len(skin)} bytes, logo-mark.png: {len(logo)} bytes")


if __name__ == "__main__":
    main()
