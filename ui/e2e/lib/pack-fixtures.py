#!/usr/bin/env python3
"""Writes the pack preview's fixtures from our own drawn pictures and models:
a stand-in game jar (<game root>/minecraft/1.8.9.jar) and a few resource packs
in <game root>/game/resourcepacks. Nothing comes from the game itself.

usage: pack-fixtures.py <game root>
"""
import json
import os
import random
import struct
import sys
import zipfile
import zlib

ASSETS = "assets/minecraft/"


def png(width, height, pixel):
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw))) + chunk(b"IEND", b"")


def noisy(colour, seed, spread=26):
    rng = random.Random(seed)
    cells = [[rng.randint(-spread, spread) for _ in range(16)] for _ in range(16)]

    def pixel(x, y):
        d = cells[y % 16][x % 16]
        return bytes([max(0, min(255, c + d)) for c in colour] + [255])

    return png(16, 16, pixel)


def shape(colour, inside, seed=1, size=16):
    rng = random.Random(seed)

    def pixel(x, y):
        if not inside(x, y):
            return b"\0\0\0\0"
        d = rng.randint(-18, 18)
        return bytes([max(0, min(255, c + d)) for c in colour] + [255])

    return png(size, size, pixel)


def sword(blade):
    def inside(x, y):
        on_blade = abs((15 - y) - x) <= 1 and 3 <= x <= 14
        guard = abs(x - 4 + (15 - y) - 4) <= 0 and 2 <= x <= 6 and abs(x + y - 15) <= 4
        handle = x <= 3 and (15 - y) <= 3 and abs((15 - y) - x) <= 1
        return on_blade or guard or handle
    return inside


def pickaxe(x, y):
    head = (y <= 3 and 2 <= x <= 13) or ((x <= 3 or x >= 12) and y <= 6 and y >= 2)
    handle = abs((15 - y) - x) <= 0 and 0 <= x <= 10 or abs((15 - y) - x - 1) <= 0 and x <= 10
    return head or handle


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


BLOCK_PICTURES = {
    "stone": (125, 125, 125), "dirt": (134, 96, 67), "grass_top": (150, 150, 150), "grass_side": (120, 92, 64),
    "wool_colored_red": (161, 39, 34), "hardened_clay_stained_red": (143, 61, 46), "end_stone": (219, 222, 158),
    "planks_oak": (162, 130, 78), "obsidian": (20, 18, 30), "iron_block": (220, 220, 220), "gold_block": (249, 212, 60),
    "diamond_block": (98, 219, 214), "emerald_block": (42, 203, 87), "tnt_side": (200, 60, 40), "tnt_top": (180, 60, 40),
    "tnt_bottom": (150, 50, 35), "bed_head_top": (170, 30, 30), "bed_feet_top": (170, 30, 30),
    "bed_head_side": (140, 100, 60), "bed_feet_side": (140, 100, 60), "bed_head_end": (150, 40, 40),
    "bed_feet_end": (150, 40, 40),
}

TIER_COLOURS = {"wood": (137, 103, 39), "stone": (127, 127, 127), "iron": (216, 216, 216), "diamond": (51, 235, 203)}
OLD_TIER = {"wood": "wood", "stone": "stone", "iron": "iron", "diamond": "diamond"}
NEW_TIER = {"wood": "wooden", "stone": "stone", "iron": "iron", "diamond": "diamond"}


def game_pictures():
    pictures = {}
    for name, colour in BLOCK_PICTURES.items():
        pictures["blocks/" + name] = noisy(colour, zlib.crc32(name.encode()))
    pictures["blocks/glass_red"] = shape((200, 40, 40), lambda x, y: x in (0, 15) or y in (0, 15) or x == y)
    pictures["blocks/ladder"] = shape((140, 100, 50), lambda x, y: x in (2, 3, 12, 13) or y % 4 == 1)

    def fire(seed):
        def pixel(x, y):
            frame_y = y % 16
            rng = random.Random(seed * 1000 + y * 16 + x)
            if rng.random() < (frame_y / 18.0):
                return bytes([255, 120 + rng.randint(0, 100), 20, 255])
            return b"\0\0\0\0"
        return png(16, 32, pixel)

    pictures["blocks/fire_layer_0"] = fire(1)
    pictures["blocks/fire_layer_1"] = fire(2)
    for tier, colour in TIER_COLOURS.items():
        pictures["items/%s_sword" % OLD_TIER[tier]] = shape(colour, sword(colour), 3)
        pictures["items/%s_pickaxe" % OLD_TIER[tier]] = shape(colour, pickaxe, 4)
    bow = lambda x, y: abs((x - 2) ** 2 + (y - 2) ** 2 - 144) < 20 or (x == y and x > 3)
    pictures["items/bow_standby"] = shape((120, 80, 40), bow, 5)
    for n in range(3):
        pictures["items/bow_pulling_%d" % n] = shape((120 + 30 * n, 80, 40), bow, 6 + n)
    pictures["items/fireball"] = shape((230, 110, 30), disc(7.5, 7.5, 5), 9)
    pictures["items/ender_pearl"] = shape((30, 110, 100), disc(7.5, 7.5, 5), 10)
    pictures["items/apple_golden"] = shape((240, 200, 40), disc(7.5, 8.5, 6), 11)
    pictures["items/iron_ingot"] = shape((220, 220, 220), lambda x, y: 4 <= y <= 10 and 2 + (10 - y) // 2 <= x <= 13 - (10 - y) // 3, 12)
    pictures["items/gold_ingot"] = shape((250, 210, 60), lambda x, y: 4 <= y <= 10 and 2 + (10 - y) // 2 <= x <= 13 - (10 - y) // 3, 13)
    pictures["items/diamond"] = shape((90, 230, 220), lambda x, y: abs(x - 7.5) + abs(y - 7.5) <= 6, 14)
    pictures["items/emerald"] = shape((40, 210, 90), lambda x, y: abs(x - 7.5) * 1.4 + abs(y - 7.5) <= 7, 15)

    for material, colour in (("leather", (160, 110, 70)), ("chainmail", (150, 150, 150)), ("iron", (210, 210, 210)), ("diamond", (60, 220, 210))):
        for layer in (1, 2):
            rng = random.Random(zlib.crc32((material + str(layer)).encode()))
            pictures["models/armor/%s_layer_%d" % (material, layer)] = png(
                64, 32, lambda x, y, c=colour, r=rng: bytes([max(0, min(255, v + r.randint(-20, 20))) for v in c] + [255]))
    for layer in (1, 2):
        pictures["models/armor/leather_layer_%d_overlay" % layer] = png(
            64, 32, lambda x, y: bytes([250, 250, 250, 255]) if y % 8 == 0 else b"\0\0\0\0")
    pictures["gui/widgets"] = widgets()
    pictures["gui/icons"] = icons()
    pictures["font/ascii"] = font()
    return pictures


def widgets():
    def pixel(x, y):
        if y < 22 and x < 182:
            edge = x in (0, 181) or y in (0, 21)
            slot_edge = (x - 1) % 20 in (0, 19) or y in (1, 20)
            if edge:
                return bytes([30, 30, 30, 255])
            return bytes([90, 90, 90, 230]) if slot_edge else bytes([140, 140, 140, 200])
        if 22 <= y < 44 and x < 24:
            edge = x in (0, 1, 22, 23) or y in (22, 23, 42, 43)
            return bytes([255, 255, 255, 255]) if edge else b"\0\0\0\0"
        return b"\0\0\0\0"
    return png(256, 256, pixel)


HEART = ["..##.##..", ".#######.", "#########", "#########", ".#######.", "..#####..", "...###...", "....#....", "........."]


def icons():
    def in_icon(u, v, x, y):
        return 0 <= x - u < 9 and 0 <= y - v < 9

    def pixel(x, y):
        if x < 16 and y < 16:
            return bytes([255, 255, 255, 255]) if (x == 7 or y == 7) and 3 <= x <= 11 and 3 <= y <= 11 else b"\0\0\0\0"
        for (u, v, colour, half) in ((16, 0, (20, 20, 20), False), (52, 0, (220, 20, 30), False), (61, 0, (220, 20, 30), True),
                                     (16, 27, (20, 20, 20), False), (52, 27, (150, 90, 40), False), (61, 27, (150, 90, 40), True),
                                     (16, 9, (60, 60, 60), False), (25, 9, (200, 200, 210), True), (34, 9, (200, 200, 210), False)):
            if in_icon(u, v, x, y):
                px, py = x - u, y - v
                if HEART[py][px] == "#" and (not half or px <= 4):
                    return bytes(list(colour) + [255])
                return b"\0\0\0\0"
        if x < 182 and 64 <= y < 69:
            return bytes([20, 50, 20, 255]) if y in (64, 68) or x in (0, 181) else bytes([40, 70, 40, 255])
        if x < 182 and 69 <= y < 74:
            return bytes([128, 255, 32, 255])
        return b"\0\0\0\0"
    return png(256, 256, pixel)


DIGITS = {
    "0": ["###", "#.#", "#.#", "#.#", "###"], "1": [".#.", "##.", ".#.", ".#.", "###"], "2": ["###", "..#", "###", "#..", "###"],
    "3": ["###", "..#", "###", "..#", "###"], "4": ["#.#", "#.#", "###", "..#", "..#"], "5": ["###", "#..", "###", "..#", "###"],
    "6": ["###", "#..", "###", "#.#", "###"], "7": ["###", "..#", "..#", "..#", "..#"], "8": ["###", "#.#", "###", "#.#", "###"],
    "9": ["###", "#.#", "###", "..#", "###"],
}


def font():
    def pixel(x, y):
        code = (y // 8) * 16 + x // 8
        char = chr(code)
        if char in DIGITS:
            gx, gy = x % 8, y % 8 - 1
            if 0 <= gy < 5 and gx < 3 and DIGITS[char][gy][gx] == "#":
                return b"\xff\xff\xff\xff"
        return b"\0\0\0\0"
    return png(128, 128, pixel)


def cube(textures, tint_top=False):
    faces = {}
    for face in ("down", "up", "north", "south", "west", "east"):
        entry = {"texture": "#" + face, "cullface": face}
        if tint_top and face == "up":
            entry["tintindex"] = 0
        faces[face] = entry
    return {"parent": "block/block", "textures": textures, "elements": [{"from": [0, 0, 0], "to": [16, 16, 16], "faces": faces}]}


def game_models():
    models = {
        "block/block": {"display": {
            "thirdperson": {"rotation": [10, -45, 170], "translation": [0, 1.5, -2.75], "scale": [0.375, 0.375, 0.375]},
            "firstperson": {"rotation": [0, 45, 0], "translation": [0, 0, 0], "scale": [0.4, 0.4, 0.4]},
            "ground": {"rotation": [0, 0, 0], "translation": [0, 3, 0], "scale": [0.25, 0.25, 0.25]}}},
        "block/cube": cube({}),
        "block/cube_all": {"parent": "block/cube", "textures": {f: "#all" for f in ("down", "up", "north", "south", "west", "east")} | {"particle": "#all"}},
        "item/generated": {"parent": "builtin/generated", "display": {
            "thirdperson": {"rotation": [-90, 0, 0], "translation": [0, 1, -3], "scale": [0.55, 0.55, 0.55]},
            "firstperson": {"rotation": [0, -135, 25], "translation": [0, 4, 2], "scale": [1.7, 1.7, 1.7]},
            "ground": {"rotation": [0, 0, 0], "translation": [0, 2, 0], "scale": [0.5, 0.5, 0.5]}}},
        "item/handheld": {"parent": "item/generated", "display": {
            "thirdperson": {"rotation": [0, 90, -35], "translation": [0, 1.25, -3.5], "scale": [0.85, 0.85, 0.85]},
            "firstperson": {"rotation": [0, -135, 25], "translation": [0, 4, 2], "scale": [1.7, 1.7, 1.7]}}},
    }
    simple = {"dirt": "dirt", "stone": "stone", "red_wool": "wool_colored_red", "hardened_clay_red": "hardened_clay_stained_red",
              "end_stone": "end_stone", "oak_planks": "planks_oak", "obsidian": "obsidian", "glass_red": "glass_red",
              "iron_block": "iron_block", "gold_block": "gold_block", "diamond_block": "diamond_block", "emerald_block": "emerald_block"}
    for name, picture in simple.items():
        models["block/" + name] = {"parent": "block/cube_all", "textures": {"all": "blocks/" + picture}}
    models["block/grass_normal"] = cube({"down": "blocks/dirt", "up": "blocks/grass_top", "north": "blocks/grass_side",
                                          "south": "blocks/grass_side", "west": "blocks/grass_side", "east": "blocks/grass_side"}, True)
    models["block/tnt"] = cube({"down": "blocks/tnt_bottom", "up": "blocks/tnt_top", "north": "blocks/tnt_side",
                                "south": "blocks/tnt_side", "west": "blocks/tnt_side", "east": "blocks/tnt_side"})
    for part, tag in (("head", "head"), ("foot", "feet")):
        models["block/bed_" + part] = {"textures": {"top": "blocks/bed_%s_top" % tag, "end": "blocks/bed_%s_end" % tag, "side": "blocks/bed_%s_side" % tag},
                                       "elements": [{"from": [0, 0, 0], "to": [16, 9, 16], "faces": {
                                           "up": {"uv": [0, 0, 16, 16], "texture": "#top", "rotation": 90},
                                           "north": {"uv": [0, 7, 16, 16], "texture": "#end"},
                                           "south": {"uv": [0, 7, 16, 16], "texture": "#end"},
                                           "west": {"uv": [0, 7, 16, 16], "texture": "#side"},
                                           "east": {"uv": [16, 7, 0, 16], "texture": "#side"}}}]}
    models["block/ladder"] = {"textures": {"texture": "blocks/ladder"}, "elements": [
        {"from": [0, 0, 15.2], "to": [16, 16, 15.2], "shade": False, "faces": {
            "north": {"uv": [0, 0, 16, 16], "texture": "#texture"}, "south": {"uv": [16, 0, 0, 16], "texture": "#texture"}}}]}
    models["block/fire_floor_main"] = {"textures": {"fire": "blocks/fire_layer_0"}, "elements": [
        {"from": [0, 0, 8.8], "to": [16, 22.4, 8.8], "rotation": {"origin": [8, 8, 8], "axis": "x", "angle": -22.5, "rescale": True},
         "shade": False, "faces": {"south": {"uv": [0, 0, 16, 16], "texture": "#fire"}, "north": {"uv": [16, 0, 0, 16], "texture": "#fire"}}},
        {"from": [8.8, 0, 0], "to": [8.8, 22.4, 16], "rotation": {"origin": [8, 8, 8], "axis": "z", "angle": 22.5, "rescale": True},
         "shade": False, "faces": {"west": {"uv": [0, 0, 16, 16], "texture": "#fire"}, "east": {"uv": [16, 0, 0, 16], "texture": "#fire"}}}]}
    for tier in TIER_COLOURS:
        models["item/%s_sword" % NEW_TIER[tier]] = {"parent": "item/handheld", "textures": {"layer0": "items/%s_sword" % OLD_TIER[tier]}}
        models["item/%s_pickaxe" % NEW_TIER[tier]] = {"parent": "item/handheld", "textures": {"layer0": "items/%s_pickaxe" % OLD_TIER[tier]}}
    models["item/bow"] = {"parent": "item/handheld", "textures": {"layer0": "items/bow_standby"}}
    for n in range(3):
        models["item/bow_pulling_%d" % n] = {"parent": "item/bow", "textures": {"layer0": "items/bow_pulling_%d" % n}}
    for item, picture in (("fire_charge", "fireball"), ("ender_pearl", "ender_pearl"), ("golden_apple", "apple_golden"),
                          ("iron_ingot", "iron_ingot"), ("gold_ingot", "gold_ingot"), ("diamond", "diamond"), ("emerald", "emerald")):
        models["item/" + item] = {"parent": "item/generated", "textures": {"layer0": "items/" + picture}}
    for item in ("red_wool", "end_stone", "tnt"):
        models["item/" + item] = {"parent": "block/" + item}
    return models


def write_zip(path, files):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in files.items():
            archive.writestr(name, data)


def main(root):
    files = {ASSETS + "textures/" + name + ".png": data for name, data in game_pictures().items()}
    for name in ("blocks/fire_layer_0", "blocks/fire_layer_1"):
        files[ASSETS + "textures/" + name + ".png.mcmeta"] = json.dumps({"animation": {"frametime": 2}})
    for name, model in game_models().items():
        files[ASSETS + "models/" + name + ".json"] = json.dumps(model)
    write_zip(os.path.join(root, "minecraft", "1.8.9.jar"), files)

    packs = os.path.join(root, "game", "resourcepacks")
    gold = (255, 200, 40)
    write_zip(os.path.join(packs, "Fixture Pack.zip"), {
        "pack.mcmeta": json.dumps({"pack": {"pack_format": 1, "description": {"text": "", "extra": [
            {"text": "Golden ", "color": "gold"}, {"text": "swords and wool", "color": "white"}]}}}),
        "pack.png": png(16, 16, lambda x, y: bytes([255, 200, 40, 255]) if (x + y) % 4 else bytes([180, 120, 20, 255])),
        ASSETS + "textures/items/diamond_sword.png": shape(gold, sword(gold), 21),
        ASSETS + "textures/blocks/wool_colored_red.png": noisy((250, 190, 30), 22),
        ASSETS + "textures/blocks/grass_top.png": noisy((230, 120, 200), 23),
    })
    folder = os.path.join(packs, "Folder Pack")
    os.makedirs(os.path.join(folder, ASSETS, "textures", "blocks"), exist_ok=True)
    with open(os.path.join(folder, "pack.mcmeta"), "w") as out:
        out.write(json.dumps({"pack": {"pack_format": 3, "description": "\u00a7aGreen \u00a7lbold"}}))
    with open(os.path.join(folder, ASSETS, "textures", "blocks", "stone.png"), "wb") as out:
        out.write(noisy((60, 60, 200), 24))


if __name__ == "__main__":
    main(sys.argv[1])
