"""The recorded combat stream of the live-capture test: what the game's server sends in one
direction of its connection, cut into TCP segments.

The stream opens with a calm stretch (zone-in: one small write every 40 ms, each carrying the
marker 0E 00 36 that makes the program lock onto the stream), then a fight: a write every
15 ms with damage messages (04 38, some 05 38), other messages, now and then the marker, and
LZ4 bundles of messages compressed by python3-lz4, an encoder independent of the program's.
Each write is cut into segments of at most MSS bytes. Every damage message is unique (its
damage values are drawn without repetition), so what the program recorded can be matched to
what was sent one to one. The same seed gives the same stream, byte for byte.
"""

import random
from dataclasses import dataclass

import lz4.block

MSS = 1448
MARKER = bytes([0x0E, 0x00, 0x36])
# The program locks a stream once more than 12 of its segments within 3 s carry the marker.
MARKER_SEGMENTS_TO_LOCK = 13
# The sequence number space wraps about a third of the way through the stream.
INITIAL_SEQUENCE = 2**32 - 150_000

DAMAGE_MESSAGES = 8_000
DOT_SHARE = 0.08
TWO_RECORD_SHARE = 0.05
ZONE_IN_WRITES = 24
ZONE_IN_EVERY = 0.040
FIGHT_EVERY = 0.015
BUNDLE_SHARE = 0.35
SEGMENT_GAP = 0.000_015  # the wire time of a full segment, roughly

ACTORS = (7, 8, 9, 10, 11)
TARGETS = (900, 901, 902)
# Player skills (no healing ones, which the meter files apart), as the game sends them.
SKILLS = (11_020_034, 11_050_000, 13_010_012, 14_030_000, 15_020_000, 16_040_000)
# Detail-block lengths of record kinds 4 to 7.
BLOCK_LENGTH = {4: 8, 5: 12, 6: 10, 7: 14}
# Opcodes no parser or diagnostic of the program acts on.
OTHER_OPCODES = ((0x10, 0x37), (0x19, 0x36), (0x31, 0x38), (0x06, 0x8D), (0x40, 0x92))


def varint(value):
    out = bytearray()
    while value >= 0x80:
        out.append(value & 0x7F | 0x80)
        value >>= 7
    out.append(value)
    return bytes(out)


def framed(body, extra):
    """`body` behind its length field L, where the whole is L - `extra` bytes."""
    for size in range(1, 6):
        length = size + len(body) + extra
        if len(varint(length)) == size:
            return varint(length) + body
    raise ValueError("message too long")


def message(body):
    """A message from its opcode on, framed: the message, length field included, is L - 3."""
    return framed(body, 3)


def bundle(messages, mode):
    """A top-level bundle of framed messages: one byte longer than a message (L - 2), holding
    FF FF, the plain size and one LZ4 block."""
    plain = b"".join(messages)
    block = lz4.block.compress(plain, mode=mode, store_size=False)
    return framed(b"\xff\xff" + len(plain).to_bytes(4, "little") + block, 2)


def hit_record(target, actor, skill, damage, critical, kind):
    return (varint(target) + bytes([kind, 0]) + varint(actor) + skill.to_bytes(4, "little") +
            b"\x00" + varint(3 if critical else 0) + bytes(BLOCK_LENGTH[kind]) + varint(1) +
            varint(damage))


@dataclass
class DamageMessage:
    payload: bytes  # from the opcode on, as the program's corpus records it
    damage: int  # of all its records
    records: int
    first_byte: int  # of the top-level message or bundle that holds it, in the stream


@dataclass
class Segment:
    offset: int  # in the stream
    length: int
    time: float  # seconds from the stream's start

    @property
    def end(self):
        return self.offset + self.length


@dataclass
class CombatStream:
    data: bytes
    segments: list  # clean, in the order the server sent them
    damage: list  # DamageMessage, in stream order

    def locking_segment(self, segments):
        """The segment that locks the stream when `segments` arrive in this order: the 13th
        with the marker (the zone-in brings them well within 3 s)."""
        marked = [s for s in segments if MARKER in self.data[s.offset:s.end]]
        return marked[MARKER_SEGMENTS_TO_LOCK - 1]

    @property
    def lock_segment(self):
        """The index of the segment that locks a clean capture."""
        return self.segments.index(self.locking_segment(self.segments))

    def first_damage_from(self, offset):
        """The first damage message whose message or bundle begins at or after `offset`."""
        return next(i for i, m in enumerate(self.damage) if m.first_byte >= offset)

    def sequence(self, offset):
        return (INITIAL_SEQUENCE + offset) % 2**32

    def segment_at(self, offset):
        """The index of the clean segment that holds the stream byte at `offset`."""
        low, high = 0, len(self.segments)
        while high - low > 1:
            middle = (low + high) // 2
            if self.segments[middle].offset <= offset:
                low = middle
            else:
                high = middle
        return low


class Writer:
    """Builds the stream write by write."""

    def __init__(self, rng):
        self.rng = rng
        # Enough for two records in every message.
        self.damages = iter(rng.sample(range(100, 5_000_000), DAMAGE_MESSAGES * 2))
        self.data = bytearray()
        self.segments = []
        self.damage = []
        self.sent = 0

    def random_body(self, length):
        # The marker only where the stream puts it on purpose.
        return self.rng.randbytes(length).replace(MARKER, b"\x0e\x01\x36")

    def other_message(self, low=4, high=160):
        return message(bytes(self.rng.choice(OTHER_OPCODES)) +
                       self.random_body(self.rng.randint(low, high)))

    def damage_message(self):
        rng = self.rng
        target, actor, skill = rng.choice(TARGETS), rng.choice(ACTORS), rng.choice(SKILLS)
        if rng.random() < DOT_SHARE:
            damage = next(self.damages)
            body = (b"\x05\x38" + varint(target) + b"\x02" + varint(actor) + varint(0) +
                    skill.to_bytes(4, "little") + varint(damage))
            return body, damage, 1
        records = 2 if rng.random() < TWO_RECORD_SHARE else 1
        damages = [next(self.damages) for _ in range(records)]
        parts = [hit_record(rng.choice(TARGETS) if i else target, actor, rng.choice(SKILLS),
                            damage, rng.random() < 0.2, rng.choice(tuple(BLOCK_LENGTH)))
                 for i, damage in enumerate(damages)]
        return b"\x04\x38" + b"\x01\x00".join(parts), sum(damages), records

    def damage_messages(self, count):
        count = min(count, DAMAGE_MESSAGES - self.sent)
        self.sent += count
        return [self.damage_message() for _ in range(count)]

    def write(self, time, marker, others, damage, bundled, big_share=0.15):
        """One write of the server: its top-level messages in the stream, cut into segments.
        The damage messages go out one by one among the others, or in one bundle."""
        rng = self.rng
        pieces = []  # (bytes, the damage messages they hold as (payload, damage, records))
        if marker:
            pieces.append((message(b"\x00\x36" + self.random_body(8)), []))
        pieces.extend((self.other_message(), []) for _ in range(others))
        if rng.random() < big_share:
            pieces.append((self.other_message(600, 2_000), []))
        damage = [(message(one[0]), one) for one in damage]
        if bundled and damage:
            inner = damage + [(self.other_message(), None) for _ in range(rng.randint(0, 4))]
            rng.shuffle(inner)
            whole = bundle([m for m, _ in inner], rng.choice(("default", "high_compression")))
            pieces.insert(rng.randint(0, len(pieces)), (whole, [one for _, one in inner if one]))
        else:
            for m, one in damage:
                pieces.insert(rng.randint(0, len(pieces)), (m, [one]))
        start = len(self.data)
        for whole, held in pieces:
            at = len(self.data)
            self.data += whole
            self.damage.extend(DamageMessage(payload, total, records, at)
                               for payload, total, records in held)
        for i, offset in enumerate(range(start, len(self.data), MSS)):
            self.segments.append(Segment(offset, min(MSS, len(self.data) - offset),
                                         time + i * SEGMENT_GAP))


def combat_stream(seed=2_604):
    rng = random.Random(seed)
    writer = Writer(rng)
    time = 0.0
    for _ in range(ZONE_IN_WRITES):
        writer.write(time, True, rng.randint(1, 3), writer.damage_messages(rng.randint(0, 2)),
                     False, big_share=0)
        time += ZONE_IN_EVERY
    while writer.sent < DAMAGE_MESSAGES:
        writer.write(time, rng.random() < 0.3, rng.randint(0, 6),
                     writer.damage_messages(rng.randint(5, 60)), rng.random() < BUNDLE_SHARE)
        time += FIGHT_EVERY
    return CombatStream(bytes(writer.data), writer.segments, writer.damage)
