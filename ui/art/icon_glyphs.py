"""The icon font's drawings: 56 line icons on a 24 x 24 grid (y downwards).

Each icon is a name, the character it sits at, and a list of parts. A part is
("line", path), drawn as a 2-unit round-capped stroke, or ("fill", path), a
filled shape. Paths use absolute M, L, C and Z commands only; the helpers below
write them for circles, arcs, rounded boxes and polylines.
"""

import math

STROKE = 2.0


def _num(value):
    return f"{value:.3f}".rstrip("0").rstrip(".")


def _pt(x, y):
    return f"{_num(x)} {_num(y)}"


def poly(*points, closed=False):
    text = "M" + _pt(*points[0]) + "".join(" L" + _pt(*p) for p in points[1:])
    return text + (" Z" if closed else "")


def line(x1, y1, x2, y2):
    return poly((x1, y1), (x2, y2))


def _arc_segments(cx, cy, rx, ry, a0, a1):
    """Cubic pieces of an elliptic arc from angle a0 to a1 (degrees, clockwise on screen)."""
    pieces = max(1, math.ceil(abs(a1 - a0) / 90))
    step = math.radians(a1 - a0) / pieces
    k = 4 / 3 * math.tan(step / 4)
    text = ""
    angle = math.radians(a0)
    for _ in range(pieces):
        c0, s0 = math.cos(angle), math.sin(angle)
        c1, s1 = math.cos(angle + step), math.sin(angle + step)
        p1 = (cx + rx * (c0 - k * s0), cy + ry * (s0 + k * c0))
        p2 = (cx + rx * (c1 + k * s1), cy + ry * (s1 - k * c1))
        p3 = (cx + rx * c1, cy + ry * s1)
        text += " C" + _pt(*p1) + " " + _pt(*p2) + " " + _pt(*p3)
        angle += step
    return text


def arc(cx, cy, r, a0, a1, ry=None):
    ry = r if ry is None else ry
    start = (cx + r * math.cos(math.radians(a0)), cy + ry * math.sin(math.radians(a0)))
    return "M" + _pt(*start) + _arc_segments(cx, cy, r, ry, a0, a1)


def circle(cx, cy, r, ry=None):
    return arc(cx, cy, r, 0, 360, ry) + " Z"


def rrect(x, y, w, h, r):
    right, bottom = x + w, y + h
    return (
        "M" + _pt(x + r, y)
        + " L" + _pt(right - r, y) + _arc_segments(right - r, y + r, r, r, -90, 0)
        + " L" + _pt(right, bottom - r) + _arc_segments(right - r, bottom - r, r, r, 0, 90)
        + " L" + _pt(x + r, bottom) + _arc_segments(x + r, bottom - r, r, r, 90, 180)
        + " L" + _pt(x, y + r) + _arc_segments(x + r, y + r, r, r, 180, 270)
        + " Z"
    )


def arrowhead(tip, towards, size=3.5):
    """Two wings behind a tip, pointing along the unit direction `towards`."""
    dx, dy = towards
    length = math.hypot(dx, dy)
    dx, dy = dx / length, dy / length
    back = (tip[0] - dx * size, tip[1] - dy * size)
    left = (back[0] - dy * size, back[1] + dx * size)
    right = (back[0] + dy * size, back[1] - dx * size)
    return poly(left, tip, right)


def star_points(cx, cy, outer, inner):
    points = []
    for i in range(10):
        r = outer if i % 2 == 0 else inner
        a = math.radians(-90 + i * 36)
        points.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return points


def _refresh():
    a0, a1, r = -70, 220, 8
    tip = (12 + r * math.cos(math.radians(a1)), 12 + r * math.sin(math.radians(a1)))
    heading = (-math.sin(math.radians(a1)), math.cos(math.radians(a1)))
    return [("line", arc(12, 12, r, a0, a1)), ("line", arrowhead(tip, heading, 3.2))]


def _sweep(a_from, a_to, through):
    """End angle for an arc from a_from to a_to (degrees) that passes `through`."""
    clockwise = (a_to - a_from) % 360
    if (through - a_from) % 360 <= clockwise:
        return a_from + clockwise
    return a_from - (360 - clockwise)


def _moon():
    # A crescent: the big disc less a disc shifted to the upper right.
    (c1x, c1y, r1), (c2x, c2y, r2) = (11.5, 12.5, 8.5), (16.5, 7.5, 7)
    d = math.hypot(c2x - c1x, c2y - c1y)
    a = (r1 * r1 - r2 * r2 + d * d) / (2 * d)
    h = math.sqrt(r1 * r1 - a * a)
    ux, uy = (c2x - c1x) / d, (c2y - c1y) / d
    mx, my = c1x + a * ux, c1y + a * uy
    p = (mx - h * uy, my + h * ux)
    q = (mx + h * uy, my - h * ux)

    def angle(cx, cy, point):
        return math.degrees(math.atan2(point[1] - cy, point[0] - cx))

    away = math.degrees(math.atan2(c1y - c2y, c1x - c2x))
    # The big circle's outer side (away from the small disc), then the small
    # circle's side that faces the big centre, back to the start.
    b0 = angle(c1x, c1y, p)
    b1 = _sweep(b0, angle(c1x, c1y, q), away)
    s0 = angle(c2x, c2y, q)
    s1 = _sweep(s0, angle(c2x, c2y, p), away)
    path = "M" + _pt(*p) + _arc_segments(c1x, c1y, r1, r1, b0, b1) + _arc_segments(c2x, c2y, r2, r2, s0, s1) + " Z"
    return [("line", path)]


def _sun():
    parts = [("line", circle(12, 12, 4))]
    for k in range(8):
        a = math.radians(k * 45)
        parts.append(("line", line(12 + 7 * math.cos(a), 12 + 7 * math.sin(a), 12 + 9.3 * math.cos(a), 12 + 9.3 * math.sin(a))))
    return parts


def _cpu():
    parts = [("line", rrect(6, 6, 12, 12, 2)), ("line", rrect(9.5, 9.5, 5, 5, 1))]
    for v in (9.5, 14.5):
        parts += [("line", line(v, 2.8, v, 6)), ("line", line(v, 18, v, 21.2))]
        parts += [("line", line(2.8, v, 6, v)), ("line", line(18, v, 21.2, v))]
    return parts


def _tesk_mark():
    # The product's mark: a block seen from above, its three visible faces split
    # by the lines from the near corner.
    top = [(12 + 9 * math.cos(math.radians(a)), 12 + 9 * math.sin(math.radians(a))) for a in (-90, -30, 30, 90, 150, 210)]
    return [
        ("line", poly(*top, closed=True)),
        ("line", poly(top[5], (12, 12), top[1])),
        ("line", line(12, 12, 12, 21)),
    ]


ICONS = [
    ("home", 0x61, [("line", poly((3, 11), (12, 3.5), (21, 11))), ("line", poly((5.5, 9.5), (5.5, 20.5), (18.5, 20.5), (18.5, 9.5))), ("line", poly((10, 20.5), (10, 15), (14, 15), (14, 20.5)))]),
    ("document", 0x57, [("line", poly((6, 3), (14, 3), (19, 8), (19, 21), (6, 21), closed=True)), ("line", poly((14, 3), (14, 8), (19, 8))), ("line", line(9.5, 13, 15.5, 13)), ("line", line(9.5, 17, 13.5, 17))]),
    ("terminal", 0x72, [("line", rrect(3, 4, 18, 16, 3)), ("line", poly((7, 9), (10, 12), (7, 15))), ("line", line(12.5, 15, 17, 15))]),
    ("monitor", 0x69, [("line", rrect(3, 4, 18, 12, 2.5)), ("line", line(12, 16, 12, 20)), ("line", line(8, 20.5, 16, 20.5))]),
    ("sun", 0x71, _sun()),
    ("translate", 0x45, [("line", line(3, 6, 12, 6)), ("line", line(7.5, 3.5, 7.5, 6)), ("line", "M10.5 6 C9.5 10 7 13 3.5 15"), ("line", "M5.5 9 C7 11.5 9.5 13.5 12.5 14.5"), ("line", poly((13, 21), (17, 11), (21, 21))), ("line", line(14.4, 17.8, 19.6, 17.8))]),
    ("info", 0x62, [("line", circle(12, 12, 9)), ("line", line(12, 11, 12, 16.5)), ("fill", circle(12, 7.6, 1.3))]),
    ("web", 0x52, [("line", circle(12, 12, 9)), ("line", circle(12, 12, 4, 9)), ("line", line(3, 12, 21, 12))]),
    ("discord", 0x7A, [("line", "M7 17 L7 20.5 L11.5 17 L17 17 C19.2 17 21 15.2 21 13 L21 9 C21 6.8 19.2 5 17 5 L7 5 C4.8 5 3 6.8 3 9 L3 13 C3 15.2 4.8 17 7 17 Z"), ("fill", circle(9, 11, 1.4)), ("fill", circle(15, 11, 1.4))]),
    ("bilibili", 0x5E, [("line", rrect(3, 4.5, 18, 12.5, 3)), ("line", poly((10.3, 8), (14.8, 10.75), (10.3, 13.5), closed=True)), ("line", line(12, 17, 12, 20)), ("line", line(8, 20, 16, 20))]),
    ("bilibiliTv", 0x3C, [("line", rrect(3, 6.5, 18, 13.5, 3)), ("line", line(9, 2.5, 11, 6.5)), ("line", line(15, 2.5, 13, 6.5)), ("fill", poly((10.3, 10), (15.2, 13.2), (10.3, 16.4), closed=True))]),
    ("github", 0x2F, [("line", circle(7, 5, 2)), ("line", circle(7, 19, 2)), ("line", circle(17, 7, 2)), ("line", line(7, 7, 7, 17)), ("line", "M17 9 C17 13.5 7 12.5 7 16.5")]),
    ("minimize", 0x75, [("line", line(6, 12, 18, 12))]),
    ("close", 0x2C, [("line", line(6, 6, 18, 18)), ("line", line(18, 6, 6, 18))]),
    ("caret", 0x4A, [("line", poly((7, 10), (12, 15), (17, 10)))]),
    ("plus", 0x6E, [("line", line(12, 5, 12, 19)), ("line", line(5, 12, 19, 12))]),
    ("check", 0x49, [("line", poly((5, 12.5), (10, 17.5), (19, 7)))]),
    ("play", 0x3E, [("line", poly((8, 5), (19, 12), (8, 19), closed=True)), ("fill", poly((8, 5), (19, 12), (8, 19), closed=True))]),
    ("download", 0x54, [("line", line(12, 4, 12, 15)), ("line", poly((7, 10.5), (12, 15.5), (17, 10.5))), ("line", line(5, 20, 19, 20))]),
    ("search", 0x70, [("line", circle(10.5, 10.5, 6.5)), ("line", line(15.5, 15.5, 20, 20))]),
    ("refresh", 0x79, _refresh()),
    ("copy", 0x77, [("line", rrect(8.5, 8.5, 12, 12, 2.5)), ("line", poly((15.5, 8.5), (15.5, 3.5), (3.5, 3.5), (3.5, 15.5), (8.5, 15.5)))]),
    ("person", 0x26, [("line", circle(12, 8, 4)), ("line", arc(12, 21, 7.5, 180, 360))]),
    ("shield", 0xC1, [("line", "M12 3 L19 6 L19 11 C19 16 16 19.5 12 21 C8 19.5 5 16 5 11 L5 6 Z")]),
    ("external", 0x56, [("line", poly((18, 13.5), (18, 19), (5, 19), (5, 6), (10.5, 6))), ("line", line(11, 13, 19, 5)), ("line", poly((13.5, 5), (19, 5), (19, 10.5)))]),
    ("list", 0x3A, [("fill", circle(5, 6.5, 1.4)), ("fill", circle(5, 12, 1.4)), ("fill", circle(5, 17.5, 1.4)), ("line", line(9, 6.5, 20, 6.5)), ("line", line(9, 12, 20, 12)), ("line", line(9, 17.5, 20, 17.5))]),
    ("diagnostics", 0x4C, [("line", rrect(5, 4, 14, 17, 2.5)), ("line", rrect(9, 2.5, 6, 3, 1)), ("line", poly((7.5, 13), (9.8, 13), (11.3, 9.5), (13.3, 16.5), (14.8, 13), (16.5, 13)))]),
    ("wrench", 0x5D, [("line", arc(15, 9, 5, 0, 270)), ("line", poly((20, 9), (16.2, 7.8), (15, 4))), ("line", line(11.46, 12.54, 4.5, 19.5))]),
    ("warning", 0x41, [("line", poly((12, 3.5), (21, 19.5), (3, 19.5), closed=True)), ("line", line(12, 9.5, 12, 13.8)), ("fill", circle(12, 16.8, 1.3))]),
    ("user", 0x7B, [("line", circle(12, 12, 9)), ("line", circle(12, 10, 3.2)), ("line", arc(12, 20.5, 5.8, 205, 335))]),
    ("users", 0x74, [("line", circle(9, 8, 3.5)), ("line", arc(9, 20.5, 6.5, 180, 360)), ("line", arc(16, 8, 3, -110, 110)), ("line", "M17 13.6 C19.5 14.2 21 16.5 21 19.5")]),
    ("server", 0x32, [("line", rrect(4, 4, 16, 7, 2)), ("line", rrect(4, 13, 16, 7, 2)), ("fill", circle(8, 7.5, 1.2)), ("fill", circle(8, 16.5, 1.2))]),
    ("camera", 0x76, [("line", rrect(3, 7, 18, 13, 3)), ("line", poly((8.5, 7), (10, 4.5), (14, 4.5), (15.5, 7))), ("line", circle(12, 13.5, 3.5))]),
    ("image", 0x78, [("line", rrect(3, 4, 18, 16, 3)), ("line", circle(8.5, 9.5, 1.8)), ("line", poly((3.5, 18), (9.5, 12.5), (13.5, 16), (16, 13.5), (20.5, 18)))]),
    ("folder", 0x5A, [("line", poly((3, 5), (9.5, 5), (11.5, 7.5), (21, 7.5), (21, 19.5), (3, 19.5), closed=True))]),
    ("star", 0x7C, [("line", poly(*star_points(12, 12.8, 9.5, 4.2), closed=True))]),
    ("starFill", 0x7D, [("line", poly(*star_points(12, 12.8, 9.5, 4.2), closed=True)), ("fill", poly(*star_points(12, 12.8, 9.5, 4.2), closed=True))]),
    ("archive", 0x43, [("line", rrect(3, 4, 18, 5, 1.5)), ("line", poly((5, 9), (5, 20), (19, 20), (19, 9))), ("line", line(10, 13, 14, 13))]),
    ("key", 0x5F, [("line", circle(8, 15.5, 4.5)), ("line", line(11.2, 12.3, 19.5, 4)), ("line", line(16.5, 7, 19, 9.5)), ("line", line(14, 9.5, 16, 11.5))]),
    ("mail", 0x65, [("line", rrect(3, 5, 18, 14, 2.5)), ("line", poly((4, 7), (12, 13), (20, 7)))]),
    ("lock", 0x2E, [("line", rrect(5, 10.5, 14, 10, 2.5)), ("line", arc(12, 8, 4, 180, 360)), ("line", line(8, 8, 8, 10.5)), ("line", line(16, 8, 16, 10.5)), ("line", line(12, 14.5, 12, 16.5))]),
    ("logout", 0x64, [("line", poly((10, 4), (5, 4), (5, 20), (10, 20))), ("line", line(9.5, 12, 20, 12)), ("line", poly((16, 8), (20, 12), (16, 16)))]),
    ("activity", 0x40, [("line", poly((3, 12), (7, 12), (10, 5), (14, 19), (17, 12), (21, 12)))]),
    ("chart", 0x44, [("line", line(6, 20, 6, 13)), ("line", line(12, 20, 12, 5)), ("line", line(18, 20, 18, 10))]),
    ("calendar", 0x48, [("line", rrect(3.5, 5, 17, 15.5, 2.5)), ("line", line(3.5, 10, 20.5, 10)), ("line", line(8, 3, 8, 7)), ("line", line(16, 3, 16, 7)), ("fill", circle(8, 14.5, 1.2)), ("fill", circle(12, 14.5, 1.2)), ("fill", circle(16, 14.5, 1.2))]),
    ("clock", 0x4D, [("line", circle(12, 12, 9)), ("line", poly((12, 7), (12, 12), (15.5, 14)))]),
    ("bell", 0x46, [("line", "M6 16.5 L6 11 C6 7.5 8.5 5 12 5 C15.5 5 18 7.5 18 11 L18 16.5 L19.5 18 L4.5 18 Z"), ("line", "M10 20.5 C10.6 21.6 13.4 21.6 14 20.5"), ("line", line(12, 3, 12, 5))]),
    ("sliders", 0xC3, [("line", line(4, 7, 20, 7)), ("line", line(4, 12, 20, 12)), ("line", line(4, 17, 20, 17)), ("fill", circle(9, 7, 2.4)), ("fill", circle(15, 12, 2.4)), ("fill", circle(7, 17, 2.4))]),
    ("cpu", 0x30, _cpu()),
    ("trash", 0x36, [("line", line(4, 6.5, 20, 6.5)), ("line", poly((9, 6.5), (9.5, 4), (14.5, 4), (15, 6.5))), ("line", poly((6, 6.5), (7, 20.5), (17, 20.5), (18, 6.5))), ("line", line(10, 10, 10, 17)), ("line", line(14, 10, 14, 17))]),
    ("moon", 0x31, _moon()),
    ("layout", 0x3F, [("line", rrect(3, 4, 18, 16, 2.5)), ("line", line(3, 9.5, 21, 9.5)), ("line", line(9.5, 9.5, 9.5, 20))]),
    ("heart", 0xC0, [("line", "M12 20 C12 20 3.5 14.5 3.5 9 C3.5 6.2 5.7 4.5 8 4.5 C9.8 4.5 11.2 5.5 12 7 C12.8 5.5 14.2 4.5 16 4.5 C18.3 4.5 20.5 6.2 20.5 9 C20.5 14.5 12 20 12 20 Z")]),
    ("xCircle", 0x73, [("line", circle(12, 12, 9)), ("line", line(9, 9, 15, 15)), ("line", line(15, 9, 9, 15))]),
    ("tesk", 0x67, _tesk_mark()),
    ("cloudBolt", 0x4E, [("line", "M7 17 C4.5 17 3 15.2 3 13.2 C3 11.2 4.6 9.6 6.6 9.6 C7.3 6.8 9.5 5 12.3 5 C15.6 5 18.2 7.5 18.4 10.6 C20 10.9 21 12.3 21 13.9 C21 15.7 19.6 17 17.8 17"), ("line", poly((13, 11.5), (10.5, 16), (13.5, 16), (11, 20.5)))]),
]
