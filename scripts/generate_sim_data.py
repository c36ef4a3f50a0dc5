#!/usr/bin/env python3
"""Writes the meter simulator's built-in data into data/sim/.

    replay.jsonl      a made-up fight of the simulated character (entity 6125, a gladiator)
                      of about four minutes: a boss fought from start to end, eleven elites
                      one after another and waves of adds, with varied skills, criticals and
                      multi-hits; one hit per line in the replay format
    target_mobs.json  the mob codes of the fight's targets: the twelve targets with the most
                      damage get distinct boss codes of the built-in boss list
                      (scripts/generate_meter_data.py), the others distinct monster codes

Fixed seeds, so running it again gives the same bytes. The program compiles data/sim/ in at
build time; run this script only to change the fight, and commit its output.

    scripts/generate_sim_data.py [output folder]
"""

import json
import pathlib
import random
import sys

from generate_meter_data import BOSS_CODES

START_TS = 1_700_000_000.0
LENGTH_S = 240.0
MAIN_BOSS = 3602
BOSS_TARGETS = 12
TARGET_COUNT = 88
MONSTER_CODES = [2000001 + i for i in range(TARGET_COUNT - BOSS_TARGETS)]

# The gladiator's skills (codes 11xx0000): base damage, critical chance, multi-hit chance.
SKILLS = [(11_010_000 + 10_000 * i, 2_000 + 700 * i, 0.15 + 0.02 * (i % 6), 0.25 if i % 4 == 0 else 0.0)
          for i in range(12)]
SPECIALS = ["BACK", "FRONT", "PARRY", "PERFECT"]


def target_ids(rng):
    ids = {MAIN_BOSS}
    while len(ids) < TARGET_COUNT:
        ids.add(rng.randrange(1_000, 20_000))
    ids.discard(MAIN_BOSS)
    return [MAIN_BOSS] + sorted(ids)


def hit(rng, ts, target, scale):
    code, base, crit_chance, multi_chance = rng.choice(SKILLS)
    specials = []
    damage = base * scale * rng.uniform(0.85, 1.15)
    if rng.random() < crit_chance:
        specials.append("CRITICAL")
        damage *= rng.uniform(1.5, 2.0)
    if rng.random() < 0.3:
        specials.append(rng.choice(SPECIALS))
    multi_count, multi_damage = 0, 0
    if rng.random() < multi_chance:
        multi_count = rng.randint(1, 3)
        multi_damage = int(damage * 0.3 * multi_count)
    variant = rng.choice([0, 0, 10, 230, 1200])  # specialisation digits of the code as sent
    event = {"ts": round(ts, 3), "target_id": target, "skill_code": code,
             "ori_skill_code": code + variant, "damage": int(damage),
             "multi_hit_count": multi_count, "multi_hit_damage": multi_damage}
    if specials:
        event["specials"] = specials
    return event


def fight(rng, targets):
    """The main boss throughout, the elites 20 s each, four adds every 12 s."""
    main, elites, adds = targets[0], targets[1:BOSS_TARGETS], targets[BOSS_TARGETS:]
    events = []
    ts = 0.0
    while ts < LENGTH_S:
        slot = int(ts)
        elite = elites[min(slot // 20, len(elites) - 1)]
        wave = adds[(slot // 12) * 4 % len(adds):][:4]
        roll = rng.random()
        if roll < 0.5:
            events.append(hit(rng, START_TS + ts, main, 3.0))
        elif roll < 0.8:
            events.append(hit(rng, START_TS + ts, elite, 1.6))
        else:
            events.append(hit(rng, START_TS + ts, rng.choice(wave), 0.4))
        ts += rng.uniform(0.12, 0.45)
    return events


def target_mobs(events, targets):
    totals = {t: 0 for t in targets}
    for e in events:
        totals[e["target_id"]] += e["damage"] + e["multi_hit_damage"]
    ranked = sorted(targets, key=lambda t: (-totals[t], t))
    codes = {t: BOSS_CODES[i] for i, t in enumerate(ranked[:BOSS_TARGETS])}
    codes.update({t: MONSTER_CODES[i] for i, t in enumerate(sorted(ranked[BOSS_TARGETS:]))})
    return {
        "description": "The 12 targets with the most damage map to distinct boss codes, the rest "
                       "to distinct monster codes.",
        "targets": {str(t): codes[t] for t in sorted(codes, key=str)},
    }


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else root / "data" / "sim"
    out.mkdir(parents=True, exist_ok=True)
    rng = random.Random(6125)
    targets = target_ids(rng)
    events = fight(rng, targets)
    lines = [json.dumps(e, separators=(",", ":")) for e in events]
    (out / "replay.jsonl").write_text("\n".join(lines) + "\n", encoding="utf-8")
    mobs = json.dumps(target_mobs(events, targets), ensure_ascii=False, indent=2) + "\n"
    (out / "target_mobs.json").write_text(mobs, encoding="utf-8")


if __name__ == "__main__":
    main()
