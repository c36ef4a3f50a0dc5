#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets, and the inputs of faults found before
(regression-*), into fuzz/corpus/<target>/.

The seeds are committed; run this again only to change them. Inputs of the targets that
read choices (fuzz_input.h) are written as those choices: number(lo, hi, v) takes as many
little-endian bytes as the range needs.
"""

import struct
from pathlib import Path

CORPUS = Path(__file__).resolve().parent / "corpus"


def number(lo, hi, value):
    span, size = hi - lo, 0
    while span >> (8 * size):
        size += 1
    return (value - lo).to_bytes(size, "little")


def varint(value):
    out = bytearray()
    while True:
        group, value = value & 0x7F, value >> 7
        out.append(group | (0x80 if value else 0))
        if not value:
            return bytes(out)


def ipv4_tcp(payload, seq=1000, ihl=5, doff=5, flags_offset=0, total=None, protocol=6):
    tcp = struct.pack(">HHIIBBHHH", 7777, 50000, seq, 1, doff << 4, 0x18, 65535, 0, 0)
    tcp += bytes(4 * doff - 20) + payload
    options = bytes(4 * ihl - 20)
    length = total if total is not None else 4 * ihl + len(tcp)
    ip = struct.pack(">BBHHHBBH4s4s", 0x40 | ihl, 0, length, 1, flags_offset, 64, protocol, 0,
                     bytes([1, 2, 3, 4]), bytes([10, 0, 0, 5]))
    return ip + options + tcp


def pcap(link_type, frames, magic=0xA1B2C3D4):
    out = struct.pack("<IHHiIII", magic, 2, 4, 0, 0, 262144, link_type)
    for i, frame in enumerate(frames):
        out += struct.pack("<IIII", 1700000000 + i, 500, len(frame), len(frame)) + frame
    return out


def near(ms, at, length):
    """A free-mode step of the reassembly target: a segment `at` bytes from the expected one."""
    return (number(0, 300, ms) + number(0, 3, 2) + number(-8192, 65536, at)
            + number(0, 4096, length))


def write(target, name, data):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


# Damage, identity and damage over time of the recorded combat stream (tests/fixtures).
HIT = bytes.fromhex("043884070500070227a800000302000100000000000000000001b009")
IDENTITY = bytes.fromhex("333607010203040105416c706861d20705")
DOT = bytes.fromhex("053884070207000227a800ac02")
GAME = bytes.fromhex("1f") + HIT + bytes.fromhex("14") + IDENTITY + bytes.fromhex("10") + DOT


def main():
    payload = b"\x0e\x00\x36" + bytes(8)
    write("captured_packet", "plain", ipv4_tcp(payload))
    write("captured_packet", "options", ipv4_tcp(payload, ihl=6, doff=8))
    write("captured_packet", "fragment", ipv4_tcp(payload, flags_offset=0x2000))
    write("captured_packet", "padded", ipv4_tcp(payload) + bytes(6))
    write("captured_packet", "no-payload", ipv4_tcp(b""))

    # mode, stream length, first sequence number, cuts, then deliveries (first, how many more)
    write("reassembly", "oracle-reordered",
          number(0, 1, 0) + number(1, 65536, 300) + number(0, 2**32 - 1, 1000)
          + b"".join(number(1, 4096, n) for n in (100, 100, 100))
          + number(0, 2, 2) + number(0, 3, 0) + number(0, 2, 1) + number(0, 3, 1))
    write("reassembly", "oracle-wrapping",
          number(0, 1, 0) + number(1, 65536, 5000) + number(0, 2**32 - 1, 2**32 - 2000)
          + b"".join(number(1, 4096, n) for n in (1460, 1460, 1460, 620))
          + number(0, 3, 3) + number(0, 3, 0) + number(0, 3, 1) + number(0, 3, 2))
    # mode, held-bytes limit, then (time, kind, sequence number, length) or (time, 0: expire)
    write("reassembly", "free-gap-timeout",
          number(0, 1, 1) + number(1, 65536, 65536) + near(0, 0, 100) + near(0, 200, 100)
          + near(300, 300, 100) + number(0, 300, 10) + number(0, 3, 0))
    write("reassembly", "free-far-jump",
          number(0, 1, 1) + number(1, 65536, 1000) + near(0, 0, 50)
          + number(0, 300, 0) + number(0, 3, 1) + number(0, 2**32 - 1, 2**31) + number(0, 4096, 9))

    # Oracle: mode, item count, each item (kind, then a message: flag?, op0, op1, body), the
    # whole items in the first chunk, chunk sizes. Kind 3 is a bundle of n items.
    def message(op0, op1_choice, body, flag=None):
        return (number(0, 3, 0) + number(0, 1, 0 if flag is None else 1)
                + (number(0xF0, 0xFE, flag) if flag is not None else b"") + bytes([op0])
                + op1_choice + number(1, 256, len(body)) + body)

    start = lambda choice: number(0, 4, choice)
    write("framing", "oracle-messages",
          number(0, 1, 0) + number(1, 32, 4) + message(0x04, start(2), HIT[2:])
          + message(0x33, start(0), IDENTITY[2:], flag=0xF5) + message(0x05, start(2), DOT[2:])
          + message(0x45, bytes([0x36]), b"\x07\x05Alpha") + number(1, 4, 2)
          + number(1, 1024, 5) + number(1, 1024, 3))
    write("framing", "oracle-bundles",
          number(0, 1, 0) + number(1, 32, 2) + message(0x04, start(2), HIT[2:])
          + number(0, 3, 3) + number(1, 6, 2) + message(0x05, bytes([0x38]), DOT[2:])
          + number(0, 3, 3) + number(1, 6, 1) + message(0x23, bytes([0x36]), b"\x00")
          + number(1, 2, 1) + number(1, 1024, 7))
    # Free: (time, locked, break?, chunk size, chunk) repeated
    chunk = lambda ms, data: (number(0, 1200, ms) + number(0, 1, 1) + number(0, 15, 1)
                              + number(1, 4096, len(data)) + data)
    write("framing", "free-stream", number(0, 1, 1) + chunk(0, GAME[:20]) + chunk(5, GAME[20:]))
    write("framing", "free-stall",
          number(0, 1, 1) + chunk(0, b"\x30\x99\x99" + GAME) + chunk(300, GAME) + chunk(1100, GAME))

    for name, data in {
        "hit": HIT, "dot": DOT, "identity": IDENTITY,
        "hp-fast": bytes.fromhex("008d64020100") + struct.pack("<I", 5000),
        "exact-hp": bytes.fromhex("1b92") + varint(100) + varint(4000) + varint(9000),
        "summon": bytes.fromhex("048d") + varint(5000) + bytes(4) + varint(7),
        "mob": bytes.fromhex("4136") + varint(6000) + bytes.fromhex("393000004002"),
        "zone": bytes.fromhex("233600"),
        "buff": bytes.fromhex("2a38") + varint(900) + bytes(2) + varint(7)
                + struct.pack("<II", 11020034, 5000) + bytes(8),
        "buffs-removed": bytes.fromhex("2c38") + varint(900) + bytes.fromhex("05") + bytes(20),
        "name": bytes.fromhex("4536") + varint(7) + bytes.fromhex("05") + b"Alpha",
        "power": bytes.fromhex("5636") + struct.pack("<I", 123456),
        "roster": bytes.fromhex("0297") + bytes(4) + varint(2) + bytes.fromhex("05") + b"Alpha"
                  + bytes(16),
        "entity": bytes.fromhex("218d") + varint(7) + varint(3) + b"\x2a",
        "cast": bytes.fromhex("0238") + varint(7) + struct.pack("<I", 11020034) + bytes(6),
    }.items():
        write("parsers", name, data)

    write("json_tree", "document", b'{"a": [1, -2, 3.5e10, true, null, "\\u00e9\\n"], "b": {}}')
    write("json_tree", "numbers", b"[0, -0, 18446744073709551615, -9223372036854775808, 1e-400, 1.5E+3]")
    write("json_tree", "nested", b"[" * 20 + b"]" * 20)
    write("json_tree", "strings", '["\\ud83d\\ude00", "é", "\\"\\\\\\/\\b\\f\\r\\t"]'.encode())

    write("settings", "config-minimal", b'\x00{"profiles": [], "active_profile": 3}')
    write("settings", "config-fields",
          b'\x00{"profiles": [], "active_profile": 0, "ball_position": [10.5, -3.0],'
          b' "chat_presets": ["\xe9\x9b\x86\xe5\x90\x88"], "debug_mode": true,'
          b' "region_override": "TW", "sense": {}}')
    write("settings", "overlay-pos", b'\x01{"pos": {"meter": [100.0, 20.25], "sense": [0, 1e3]}}')
    write("settings", "window-state", b'\x02{"w": 800.0, "h": 600, "v": 2}')

    write("page_message", "command", b'{"id": 1, "cmd": "get_settings", "args": {"a": [1, 2]}}')
    write("page_message", "window", b'{"id": "w1", "win": "set_size", "args": null}')
    write("page_message", "emit", b'{"id": 2, "emit": "dps-theme", "payload": {"x": [true, null]}}')
    write("page_message", "refused", b'{"id": 3, "cmd": 5}')

    frame = ipv4_tcp(b"\x0e\x00\x36" + bytes(8))
    ethernet = bytes(12) + b"\x08\x00"
    write("pcap_file", "ethernet", pcap(1, [ethernet + frame, ethernet + frame]))
    write("pcap_file", "vlan", pcap(1, [bytes(12) + b"\x81\x00\x00\x05\x08\x00" + frame]))
    write("pcap_file", "linux-sll", pcap(113, [bytes(14) + b"\x08\x00" + frame]))
    write("pcap_file", "linux-sll2", pcap(276, [b"\x08\x00" + bytes(18) + frame]))
    write("pcap_file", "loopback-nanosecond",
          pcap(0, [struct.pack("<I", 2) + frame], magic=0xA1B23C4D))
    write("pcap_file", "raw", pcap(101, [frame]))


def regressions():
    """Inputs of faults found before, kept in the corpora so that they stay fixed."""
    # A 1-byte segment, then a gap, repeated past the held-bytes limit (16 bytes here), then
    # longer segments far ahead: each forced skip released only one byte while each segment
    # added a thousand.
    write("reassembly", "regression-held-bytes-bound",
          number(0, 1, 1) + number(1, 65536, 16) + near(0, 0, 1)
          + b"".join(near(0, 2 * k, 1) for k in range(1, 18))
          + near(0, 20000, 1000) + near(0, 40000, 1000) + near(0, 60000, 1000))
    # An exponent beyond 64 bits.
    write("json_tree", "regression-exponent-overflow", b"10e9223372036854775807")
    # A page message nested deeper than a JSON tree may be.
    write("page_message", "regression-deep-nesting",
          b'{"id": 1, "emit": "x", "payload": ' + b"[" * 200 + b"]" * 200 + b"}")


if __name__ == "__main__":
    main()
    regressions()
