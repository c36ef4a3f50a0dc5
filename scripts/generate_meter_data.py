#!/usr/bin/env python3
"""Writes the built-in reference tables of the combat store and the meter's icons into data/meter/.

The game's own tables are not available, so these are small stand-ins of our own in the
game's file formats: the same documents, keys and value kinds, with a few hundred made-up
codes and names. The output depends on nothing but this script, so running it again gives
the same bytes. The program compiles data/meter/ in at build time; run this script only to
change the stand-ins, and commit its output.

    scripts/generate_meter_data.py [output folder]
"""

import base64
import json
import math
import pathlib
import struct
import sys
import zlib

CLASSES = ["gladiator", "templar", "assassin", "ranger", "sorcerer", "elementalist", "cleric",
           "chanter", "fighter"]
CLASS_PREFIX = {name: 11 + i for i, name in enumerate(CLASSES)}  # skill codes 11xxxxxx ...
CLASS_TITLE = {"gladiator": "剑星", "templar": "守护星", "assassin": "杀星", "ranger": "弓星",
               "sorcerer": "魔道星", "elementalist": "精灵星", "cleric": "治愈星",
               "chanter": "护法星", "fighter": "拳星"}

BOSS_CODES = [2000895 + 24_391 * i for i in range(40)]  # 2000895 .. 2952144
DUMMY_CODES = [2400032, 2400035]  # training dummies
CONFIRMED_NOT_BOSS = [2350307, 2350308, 2350309, 2920190]


def npc_entries():
    """NPC table: monsters, bosses, dummies, and entries of every non-boss category."""
    npcs = {2000000: {"level": 0, "mainCategory": "monster", "name": "沙包", "npcSubType": "",
                      "npcType": ""}}
    for i, code in enumerate(BOSS_CODES):
        npcs[code] = {"level": 40 + i % 10, "mainCategory": "monster", "name": f"首领{i + 1:02d}",
                      "npcSubType": "", "npcType": "boss"}
    for code in DUMMY_CODES:
        npcs[code] = {"level": 1, "mainCategory": "monster", "name": "木桩", "npcSubType": "",
                      "npcType": "dummy"}
    # The category rules of the exclusion set match these exactly, and nothing else.
    kinds = [("npc", ""), ("bot", ""), ("citizen", ""), ("summon", ""), ("monster", "AbyssPortal"),
             ("monster", "Object"), ("monster", "Vessel"), ("normalmonster", ""),
             ("Citizen", ""), ("monster", "object")]
    for i in range(60):
        category, sub_type = kinds[i % len(kinds)]
        code = 2100000 + 977 * i
        npcs[code] = {"level": i % 50, "mainCategory": category, "name": f"人物{code}",
                      "npcSubType": sub_type, "npcType": ""}
    return {str(code): npcs[code] for code in sorted(npcs)}


def skill_names():
    names = {"100000": "基本攻击"}
    for name, prefix in CLASS_PREFIX.items():
        for i in range(20):
            code = prefix * 1_000_000 + 10_000 * (i + 1)
            names[str(code)] = f"{CLASS_TITLE[name]}技能{i + 1:02d}"
        for i in range(5):
            names[str(1000 + prefix * 10 + i) + "00"] = f"{CLASS_TITLE[name]}增益{i + 1}"
    return dict(sorted(names.items(), key=lambda item: int(item[0])))


def healing_skills():
    heals = {"17100000": {"name": "治癒之光", "class": "治癒星"},
             "12250000": {"name": "戰友保護", "class": "守護星"}}
    for i in range(10):
        heals[str(17_000_000 + 20_000 * (i + 1))] = {"name": f"治癒{i + 1:02d}", "class": "治癒星"}
    for i in range(4):
        heals[str(18_000_000 + 30_000 * (i + 1))] = {"name": f"守護{i + 1:02d}", "class": "護法星"}
    return heals


def buff_templates():
    classes = {}
    for name, prefix in CLASS_PREFIX.items():
        classes[name] = [1002] + [1000 + prefix * 10 + i for i in range(5)] + [1913 + i for i in
                                                                               range(2)]
    return {"classes": classes}


# Icons: flat pictures of our own, drawn here as PNG so that the files stay reproducible.
ICON_SIZE = 24
CLASS_COLOUR = {"gladiator": (220, 90, 70), "templar": (230, 180, 60), "assassin": (150, 90, 200),
                "ranger": (90, 180, 90), "sorcerer": (80, 120, 230), "elementalist": (60, 190, 200),
                "cleric": (240, 240, 240), "chanter": (200, 140, 80), "fighter": (230, 100, 160)}
# Inside each class's disk: a mark that tells the classes apart without text.
CLASS_MARK = {"gladiator": "cross", "templar": "square", "assassin": "slash", "ranger": "bar",
              "sorcerer": "ring", "elementalist": "diamond", "cleric": "plus", "chanter": "dot",
              "fighter": "stripes"}


def png(pixels):
    """PNG bytes of a square RGBA picture given as rows of (r, g, b, a)."""
    raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in pixels)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    size = len(pixels)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def marked(mark, x, y):
    """Whether the point (x, y), centred on the picture's middle, lies on the mark."""
    ax, ay = abs(x), abs(y)
    return {"cross": abs(ax - ay) < 1.5 and ax < 6, "square": max(ax, ay) < 4.5,
            "slash": abs(x + y) < 1.8 and ax < 7, "bar": ax < 1.8 and ay < 7,
            "ring": 3 < math.hypot(x, y) < 5.5, "diamond": ax + ay < 6,
            "plus": (ax < 1.6 and ay < 6.5) or (ay < 1.6 and ax < 6.5),
            "dot": math.hypot(x, y) < 3.2, "stripes": ay < 6 and int(x + 12) % 5 < 2}[mark]


def icon(colour, mark=None, shape="disk"):
    rows = []
    for j in range(ICON_SIZE):
        row = []
        for i in range(ICON_SIZE):
            x, y = i - ICON_SIZE / 2 + 0.5, j - ICON_SIZE / 2 + 0.5
            inside = math.hypot(x, y) < ICON_SIZE / 2 - 1 if shape == "disk" else max(abs(x), abs(y)) < ICON_SIZE / 2 - 1
            if not inside:
                row.append((0, 0, 0, 0))
            elif mark and marked(mark, x, y):
                row.append((20, 26, 38, 255))
            else:
                row.append(colour + (255,))
        rows.append(row)
    return base64.b64encode(png(rows)).decode("ascii")


def class_icons():
    return {name: icon(CLASS_COLOUR[name], CLASS_MARK[name]) for name in sorted(CLASSES)}


def skill_icons():
    """Square pictures keyed as the game keys them: four-digit short codes of the stand-in
    skills and the six-digit basic codes."""
    icons = {}
    for name, prefix in CLASS_PREFIX.items():
        r, g, b = CLASS_COLOUR[name]
        for i in range(20):
            shade = 0.55 + 0.45 * (i % 5) / 4
            icons[str(prefix * 100 + i + 1)] = icon((int(r * shade), int(g * shade), int(b * shade)),
                                                    shape="square")
    for i in range(5):
        icons[str(100010 + 10 * i)] = icon((160, 170, 190), shape="square")
    return dict(sorted(icons.items()))


def buff_icons():
    """Round pictures keyed by four-digit short buff code: the template families and the
    families the simulator's demo buffs belong to."""
    families = sorted({code for codes in buff_templates()["classes"].values() for code in codes} |
                      {1125, 1816, 1873})
    icons = {}
    for i, family in enumerate(families):
        shade = 0.5 + 0.5 * (i % 6) / 5
        icons[str(family)] = icon((int(90 * shade), int(200 * shade), int(120 * shade)), "ring")
    return icons


def not_boss_ids():
    return [2300000 + 311 * i for i in range(60)]


def documents():
    return {
        "boss_ids.json": {"description": "Stand-in boss whitelist: mob codes that are bosses.",
                          "boss_ids": BOSS_CODES},
        "npc_non_boss_ids.json": {
            "_comment": "Stand-in list of mob codes that must never become possible bosses.",
            "_precedence": "The boss whitelist takes precedence over this list.",
            "not_boss_ids": not_boss_ids(),
            "user_confirmed_not_boss_ids": CONFIRMED_NOT_BOSS,
        },
        "npc_names_zh.json": npc_entries(),
        "healing_skill_code.json": healing_skills(),
        "skill_names_zh.json": skill_names(),
        "buff_templates.json": buff_templates(),
        "class_icons.json": class_icons(),
        "skill_icons.json": skill_icons(),
        "buff_icons.json": buff_icons(),
        "boss_icon.json": {"boss": icon((220, 38, 70), "cross")},
        "aether_icon.json": {"aether": icon((139, 92, 246), "diamond")},
    }


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else root / "data" / "meter"
    out.mkdir(parents=True, exist_ok=True)
    for name, document in documents().items():
        text = json.dumps(document, ensure_ascii=False, indent=2) + "\n"
        (out / name).write_text(text, encoding="utf-8")


if __name__ == "__main__":
    main()
