"""A lossless but unruly path for the live-capture test's segments: what a capture sees when
the network reorders and the server retransmits. Every byte of the stream arrives at least
once, and every gap closes within a few segments, well before the program's gap timeout at
the stream's own pace.

The impairments: segments swapped with a neighbour or moved two places on; whole
retransmissions (a copy of an earlier segment); partial ones (old bytes from the middle of
one segment into the next); segments that carry older bytes before their new ones; and
coalesced retransmissions (one segment over two or more earlier ones).

Where the capture locks onto the stream they are placed, not drawn: the segment before the
clean capture's locking one is swapped with it, so it is the one that locks this capture,
arriving after the segment that follows it in the stream; each other kind follows within a
few segments. Past that stretch they are drawn at random.
"""

from combat_stream import MSS, Segment

REORDER_SHARE = 0.03
WHOLE_SHARE = 0.02
PARTIAL_SHARE = 0.015
OVERLAP_SHARE = 0.015
COALESCED_SHARE = 0.04
FURTHEST_RESEND = 20  # segments after the original
PLACED_STRETCH = 8  # segments from the lock on whose impairments are placed


def reordered(segments, rng, swapped, first_drawn):
    """The segments' contents moved among their time slots: the pairs at `swapped` swapped,
    and from `first_drawn` on pairs swapped or one moved two places on at random."""
    order = list(range(len(segments)))
    i = 0
    while i < len(order) - 2:
        if i in swapped:
            order[i], order[i + 1] = order[i + 1], order[i]
            i += 2
        elif i >= first_drawn and rng.random() < REORDER_SHARE:
            if rng.random() < 0.5:
                order[i:i + 3] = [order[i + 1], order[i + 2], order[i]]
                i += 3
            else:
                order[i], order[i + 1] = order[i + 1], order[i]
                i += 2
        else:
            i += 1
    return [Segment(segments[o].offset, segments[o].length, segments[slot].time)
            for slot, o in enumerate(order)]


def impaired(stream, rng):
    """The stream's clean segments as an unruly path delivers them, in arrival order."""
    clean = stream.segments
    lock = stream.lock_segment
    first_drawn = lock + PLACED_STRETCH
    arriving = reordered(clean, rng, {lock - 1, lock + 1, lock + 6}, first_drawn)
    place = {s.offset: slot for slot, s in enumerate(arriving)}

    resent = []  # (the arrival slot it follows, offset, length)

    def resend(first, last, offset, end):
        after = max(place[clean[i].offset] for i in range(first, last + 1))
        resent.append((after + rng.randint(1, FURTHEST_RESEND), offset, end - offset))

    def whole(i):
        resend(i, i, clean[i].offset, clean[i].end)

    def partial(i):
        a, b = clean[i], clean[i + 1]
        start = rng.randint(a.offset + 1, a.end - 1)
        resend(i, i + 1, start, min(rng.randint(b.offset + 1, b.end), start + MSS))

    def coalesced(i, least=2):
        last = i + least - 1
        while (last + 1 < len(clean) and clean[last + 1].end - clean[i].offset <= MSS and
               rng.random() < 0.5):
            last += 1
        if clean[last].end - clean[i].offset <= MSS:
            resend(i, last, clean[i].offset, clean[last].end)

    def overlapping(s):
        """The segment begun inside the one before it."""
        i = stream.segment_at(s.offset)
        behind = min(clean[i - 1].length, MSS - s.length) if i else 0
        if behind < 1:
            return s
        back = rng.randint(1, behind)
        return Segment(s.offset - back, s.length + back, s.time)

    whole(lock + 1)
    partial(lock + 2)
    coalesced(lock + 3, least=3)
    for i in range(first_drawn, len(clean) - 1):
        if rng.random() < WHOLE_SHARE:
            whole(i)
        if rng.random() < PARTIAL_SHARE and clean[i].length > 1:
            partial(i)
        if rng.random() < COALESCED_SHARE:
            coalesced(i)
    arriving = [overlapping(s) if slot == place[clean[lock + 5].offset] or
                (slot >= first_drawn and rng.random() < OVERLAP_SHARE) else s
                for slot, s in enumerate(arriving)]

    delivered = []
    extra = sorted(resent)
    e = 0
    for slot, s in enumerate(arriving):
        delivered.append(s)
        following = arriving[slot + 1].time if slot + 1 < len(arriving) else s.time + 0.001
        while e < len(extra) and min(extra[e][0], len(arriving) - 1) == slot:
            _, offset, length = extra[e]
            delivered.append(Segment(offset, length, (s.time + following) / 2))
            e += 1
    return delivered
