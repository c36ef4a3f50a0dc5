"""Capture files of one direction of a TCP connection, framed for Ethernet (as tcpreplay
sends them on a veth): IPv4 with checksums, TCP with the timestamp option, as a server with
an MSS of 1,448 bytes sends them."""

import struct
from dataclasses import dataclass

LINKTYPE_ETHERNET = 1
SNAPLEN = 262_144
ACK_NUMBER = 0x2B1F_0001
WINDOW = 0x01F5


@dataclass
class Link:
    """Who talks to whom: the addresses of the sending and receiving ends of the veth."""
    source_mac: bytes
    destination_mac: bytes
    source_ip: bytes
    destination_ip: bytes
    source_port: int
    destination_port: int


def checksum(data):
    if len(data) % 2:
        data += b"\x00"
    total = sum(struct.unpack(f"!{len(data) // 2}H", data))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return ~total & 0xFFFF


def frame(link, sequence, payload, ip_id, stamp, push):
    options = b"\x01\x01\x08\x0a" + struct.pack("!II", stamp, (stamp - 7) & 0xFFFF_FFFF)
    flags = 0x18 if push else 0x10  # PSH+ACK on a write's last segment, else ACK
    offset = (20 + len(options)) // 4 << 12
    tcp = struct.pack("!HHIIHHHH", link.source_port, link.destination_port, sequence, ACK_NUMBER,
                      offset | flags, WINDOW, 0, 0) + options + payload
    pseudo = link.source_ip + link.destination_ip + struct.pack("!BBH", 0, 6, len(tcp))
    tcp = tcp[:16] + struct.pack("!H", checksum(pseudo + tcp)) + tcp[18:]
    ip = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(tcp), ip_id, 0x4000, 64, 6, 0,
                     link.source_ip, link.destination_ip)
    ip = ip[:10] + struct.pack("!H", checksum(ip)) + ip[12:]
    return link.destination_mac + link.source_mac + b"\x08\x00" + ip + tcp


def write_pcap(path, link, stream, segments, start):
    """The segments of `stream` (in the order given) as frames stamped `start` seconds (Unix)
    plus each segment's time."""
    with open(path, "wb") as out:
        out.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, SNAPLEN, LINKTYPE_ETHERNET))
        for n, s in enumerate(segments):
            payload = stream.data[s.offset:s.end]
            push = n + 1 == len(segments) or segments[n + 1].time - s.time > 0.001
            micros = round((start + s.time) * 1_000_000)
            data = frame(link, stream.sequence(s.offset), payload, n & 0xFFFF,
                         micros // 1000 & 0xFFFF_FFFF, push)
            out.write(struct.pack("<IIII", micros // 1_000_000, micros % 1_000_000, len(data),
                                  len(data)))
            out.write(data)
