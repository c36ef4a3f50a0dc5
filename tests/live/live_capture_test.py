"""Live capture: the program keeps every damage message of real TCP traffic it captures.

Two network namespaces of the test's own, joined by a veth pair: tcpreplay sends the
recorded combat stream (combat_stream.py) from one, clean and through an unruly path
(impair.py), at the stream's own pace and at top speed, and once more through the unruly
path at its own pace while the program is paused again and again (as a loaded machine
pauses it), while the real program captures live in the other (libpcap on device "any")
with its packet corpus on, a fresh program with a fresh data folder per run. Each run checks that the corpus holds exactly the damage
messages sent from some k on, in order, each once, where k is no later than the first one
past the start of the segment that locks the stream (the 13th with the marker, early in the
stream), and that the meter's total is their damage.

Needs root and a usable `ip netns`; skips without them (exit 77). QNVX_PROGRAM names the
program.
"""

import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from dataclasses import dataclass
from pathlib import Path

import combat_stream
import impair
import tcp_pcap

SKIPPED = 77
STREAM_START = 1_700_000_000  # the capture files' clock, Unix seconds
IMPAIRMENT_SEED = 7
SETTLED_AFTER = 2.0  # seconds without growth of the corpus
HERE = Path(__file__).resolve().parent
PREFIX = "qnvx-live"

SENDER_MAC, RECEIVER_MAC = bytes.fromhex("02716e760001"), bytes.fromhex("02716e760002")
SENDER_IP, RECEIVER_IP = "198.18.0.1", "198.18.0.2"  # the benchmarking range, on the veth only
SERVER_PORT, CLIENT_PORT = 7777, 50000
SENDER_LINK, RECEIVER_LINK = "qnvx-send", "qnvx-recv"
PACES = {"at its own pace": [], "at top speed": ["--topspeed"]}
PAUSE_EVERY, PAUSE_FOR = 0.15, 0.35  # seconds running, then stopped, while the paused run sends
RUNS = 2 * len(PACES) + 1  # the clean and the impaired capture at each pace, and the paused


class Skip(Exception):
    pass


def wait_for(what, done, limit, every=0.1):
    """Polls `done` until it gives something other than None; fails after `limit` seconds."""
    end = time.monotonic() + limit
    while True:
        value = done()
        if value is not None:
            return value
        if time.monotonic() > end:
            raise RuntimeError(f"gave up waiting for {what} after {limit} s")
        time.sleep(every)


def ip(*args):
    return subprocess.run(["ip", *args], capture_output=True, text=True, check=True)


def in_namespace(namespace, *command):
    return ["ip", "netns", "exec", namespace, *command]


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    return True


class Network:
    """The two namespaces and their veth pair; removed on leaving, whatever happened."""

    def __init__(self):
        self.sender = f"{PREFIX}-send-{os.getpid()}"
        self.receiver = f"{PREFIX}-recv-{os.getpid()}"

    def __enter__(self):
        remove_stale_namespaces()
        try:
            ip("netns", "add", self.sender)
        except (OSError, subprocess.CalledProcessError) as e:
            raise Skip(f"ip netns is not usable here: {getattr(e, 'stderr', e)}".strip())
        try:
            ip("netns", "add", self.receiver)
            ip("-n", self.sender, "link", "add", SENDER_LINK, "address", SENDER_MAC.hex(":"),
               "type", "veth", "peer", "name", RECEIVER_LINK, "address", RECEIVER_MAC.hex(":"),
               "netns", self.receiver)
            for namespace, link, address in ((self.sender, SENDER_LINK, SENDER_IP),
                                             (self.receiver, RECEIVER_LINK, RECEIVER_IP)):
                ip("-n", namespace, "addr", "add", f"{address}/30", "dev", link)
                ip("-n", namespace, "link", "set", link, "up")
            # The program's bridge listens on 127.0.0.1 beside it.
            ip("-n", self.receiver, "link", "set", "lo", "up")
        except subprocess.CalledProcessError as e:
            self.remove()
            raise Skip(f"the test network cannot be set up: {' '.join(e.cmd)}: {e.stderr}")
        return self

    def __exit__(self, *exc):
        self.remove()

    def remove(self):
        for namespace in (self.sender, self.receiver):
            subprocess.run(["ip", "netns", "del", namespace], capture_output=True)


def remove_stale_namespaces():
    """Namespaces of earlier runs of this test that were killed before they could clean up."""
    listed = subprocess.run(["ip", "netns", "list"], capture_output=True, text=True).stdout
    for name in re.findall(rf"^({PREFIX}-(?:send|recv)-(\d+))", listed, re.M):
        if not alive(int(name[1])):
            subprocess.run(["ip", "netns", "del", name[0]], capture_output=True)


class Program:
    """The real program, headless, capturing in the receiving namespace with its own home
    and data folder under `folder`."""

    def __init__(self, binary, network, folder):
        self.binary = binary
        self.network = network
        self.folder = folder
        self.token_file = folder / "token.json"
        self.corpus = folder / "config" / "DPSQuenvar" / "qnvx-corpus.jsonl"
        self.log_path = folder / "program.log"

    def __enter__(self):
        folder = self.folder
        (folder / "tmp").mkdir(parents=True)
        env = {"PATH": os.environ["PATH"], "HOME": str(folder),
               "XDG_CONFIG_HOME": str(folder / "config"), "TMPDIR": str(folder / "tmp"),
               "QNVX_CORPUS": "1"}
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen(
                in_namespace(self.network.receiver, self.binary, "--headless", "--web-port", "0",
                             "--token-file", str(self.token_file)),
                env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
        try:
            wait_for("the program's token file", self.identity, 20)
            # By now `ip netns exec` has become the program, whose packet sockets are listed
            # in its namespace once the capture has opened.
            wait_for("the program's capture to open", self.capturing, 20)
            time.sleep(1)  # its filter goes on right after the socket opens
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()

    def running(self):
        if self.process.poll() is not None:
            raise RuntimeError(f"the program exited with {self.process.returncode}:\n"
                               f"{self.log_path.read_text(errors='replace')[-2000:]}")

    def identity(self):
        self.running()
        try:
            return json.loads(self.token_file.read_text())
        except (OSError, ValueError):
            return None

    def capturing(self):
        self.running()
        sockets = Path(f"/proc/{self.process.pid}/net/packet").read_text().splitlines()[1:]
        return True if sockets else None

    def call(self, command):
        done = subprocess.run(
            in_namespace(self.network.receiver, sys.executable, str(HERE / "bridge_call.py"),
                         str(self.token_file), command),
            capture_output=True, text=True, timeout=60)
        if done.returncode != 0:
            raise RuntimeError(f"bridge call {command} failed: {done.stderr.strip()}")
        reply = json.loads(done.stdout)
        if "err" in reply:
            raise RuntimeError(f"bridge call {command} answered: {reply['err']}")
        return reply["ok"]

    def settled_corpus(self):
        """The corpus's damage messages once it has stopped growing (at most 60 s)."""
        size, since = -1, time.monotonic()

        def settled():
            nonlocal size, since
            self.running()
            now_size = self.corpus.stat().st_size if self.corpus.exists() else 0
            if now_size != size:
                size, since = now_size, time.monotonic()
            return True if time.monotonic() - since >= SETTLED_AFTER else None

        wait_for("the corpus to stop growing", settled, 60, every=0.2)
        if not self.corpus.exists():
            return []
        lines = self.corpus.read_text().splitlines()
        return [bytes.fromhex(json.loads(line)["hex"]) for line in lines]


@dataclass
class Findings:
    """The corpus against the sent damage messages."""
    first: int  # k: the sent message the corpus begins with; None when it holds none
    missing: list  # indices of the sent messages from the lock on that the corpus lacks
    doubled: int
    invented: int
    out_of_order: int
    ends_with_last: bool
    suffix: bool  # the corpus is sent[k:], message for message


def compare(sent, corpus, lock):
    """`lock`: the first sent message that lies wholly past the start of the segment that
    locked the stream; it and every later one must be in the corpus."""
    where = {m.payload: i for i, m in enumerate(sent)}
    places = [where.get(payload) for payload in corpus]
    known = [p for p in places if p is not None]
    present = set(known)
    out_of_order, furthest = 0, -1
    for p in known:
        out_of_order += p < furthest
        furthest = max(furthest, p)
    first = known[0] if known else None
    return Findings(first, [i for i in range(lock, len(sent)) if i not in present],
                    len(known) - len(present), len(places) - len(known), out_of_order,
                    bool(corpus) and corpus[-1] == sent[-1].payload,
                    first is not None and corpus == [m.payload for m in sent[first:]])


def meter_figures(snapshot):
    """The meter's total damage and the count of hits behind it."""
    if snapshot is None:
        return 0, 0
    hits = sum(row["counts"] for rows in snapshot["byTargetPlayerStats"].values()
               for row in rows.values())
    return snapshot["totalDamage"], hits


def verdict(stream, segments, corpus, total, hits):
    """Whether the run kept every damage message from the lock on, and what it kept or
    lost, in one line."""
    sent = stream.damage
    locking = stream.locking_segment(segments)
    lock = stream.first_damage_from(locking.offset)
    found = compare(sent, corpus, lock)
    k = lock if found.first is None else min(found.first, lock)
    expected_total = sum(m.damage for m in sent[k:])
    expected_hits = sum(m.records for m in sent[k:])
    parts = [f"the lock comes with segment {stream.segment_at(locking.offset)} of "
             f"{len(stream.segments)}, so from damage message #{lock} of {len(sent)} on",
             "the corpus holds none of them" if found.first is None
             else f"the corpus begins at k=#{found.first}"]
    if found.missing:
        first = sent[found.missing[0]]
        parts.append(f"{len(found.missing)} of the {len(sent) - lock} from #{lock} on missing "
                     f"(the first #{found.missing[0]}, in segment "
                     f"{stream.segment_at(first.first_byte)})")
    else:
        parts.append(f"all {len(sent) - lock} from #{lock} on present")
    parts.append(f"{found.doubled} doubled, {found.invented} invented, "
                 f"{found.out_of_order} out of order")
    if found.first is not None and not found.ends_with_last:
        parts.append("the corpus does not end with the last sent message")
    parts.append(f"meter total {total:,} {'=' if total == expected_total else '!='} "
                 f"{expected_total:,} sent from #{k} on ({hits} of {expected_hits} hits)")
    passed = (found.suffix and found.first <= lock and total == expected_total and
              hits == expected_hits)
    return passed, "; ".join(parts)


def replay(network, pcap, pace, segments):
    done = subprocess.run(
        in_namespace(network.sender, "tcpreplay", "-i", SENDER_LINK, *pace, str(pcap)),
        capture_output=True, text=True, timeout=120)
    sent = re.search(r"Successful packets:\s+(\d+)", done.stdout)
    if done.returncode != 0 or not sent or int(sent.group(1)) != segments:
        raise RuntimeError(f"tcpreplay did not send all {segments} segments:\n"
                           f"{done.stdout}{done.stderr}")


def pausing(process, stop):
    """Stops and continues `process` in turn until `stop` is set: the capture's buffer takes
    in what comes meanwhile, and the program finds it only once it runs again."""
    while not stop.wait(PAUSE_EVERY):
        process.send_signal(signal.SIGSTOP)
        time.sleep(PAUSE_FOR)
        process.send_signal(signal.SIGCONT)


def run(binary, network, stream, segments, pcap, pace, folder, paused=False):
    with Program(binary, network, folder) as program:
        program.call("meter_start")
        if not program.call("meter_status")["running"]:
            raise RuntimeError("the meter does not run after meter_start")
        stop = threading.Event()
        pauser = threading.Thread(target=pausing, args=(program.process, stop))
        if paused:
            pauser.start()
        try:
            replay(network, pcap, pace, len(segments))
        finally:
            stop.set()
            if paused:
                pauser.join()
        corpus = program.settled_corpus()
        total, hits = meter_figures(program.call("meter_snapshot"))
    return verdict(stream, segments, corpus, total, hits)


def main():
    binary = os.environ.get("QNVX_PROGRAM")
    if not binary:
        raise SystemExit("QNVX_PROGRAM must name the program")
    if os.geteuid() != 0:
        raise Skip("capturing and network namespaces need root")
    if not shutil.which("ip"):
        raise Skip("iproute2's ip is not installed")
    if not shutil.which("tcpreplay"):
        raise SystemExit("tcpreplay is not installed (scripts/deps installs it)")

    stream = combat_stream.combat_stream()
    variants = {"clean": stream.segments,
                "impaired": impair.impaired(stream, random.Random(IMPAIRMENT_SEED))}
    link = tcp_pcap.Link(SENDER_MAC, RECEIVER_MAC, bytes(map(int, SENDER_IP.split("."))),
                         bytes(map(int, RECEIVER_IP.split("."))), SERVER_PORT, CLIENT_PORT)
    passed = failed = 0
    with tempfile.TemporaryDirectory(prefix="qnvx-live-") as temp, Network() as network:
        temp = Path(temp)
        print(f"live-capture: {len(stream.damage)} damage messages in {len(stream.segments)} "
              f"segments over {stream.segments[-1].time:.1f} s", flush=True)
        runs = []
        for variant, segments in variants.items():
            pcap = temp / f"{variant}.pcap"
            tcp_pcap.write_pcap(pcap, link, stream, segments, STREAM_START)
            runs += [(f"{variant} {pace_name}", segments, pcap, pace, False)
                     for pace_name, pace in PACES.items()]
        runs.append(("impaired at its own pace, the program paused", variants["impaired"],
                     temp / "impaired.pcap", PACES["at its own pace"], True))
        for name, segments, pcap, pace, paused in runs:
            try:
                ok, line = run(binary, network, stream, segments, pcap, pace,
                               temp / re.sub(r"\W+", "-", name), paused)
            except (RuntimeError, subprocess.TimeoutExpired) as e:
                ok, line = False, f"could not run: {e}"
            passed, failed = passed + ok, failed + (not ok)
            print(f"{'PASS' if ok else 'FAIL'} {name} ({len(segments)} segments): {line}",
                  flush=True)
    print(f"live-capture: {passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


def stop_on_signal(signum, frame):
    raise SystemExit(f"live-capture: stopped by signal {signum}")


if __name__ == "__main__":
    for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(signum, stop_on_signal)
    try:
        sys.exit(main())
    except Skip as e:
        print(f"live-capture: skipped: {e}")
        print(f"live-capture: 0 passed, 0 failed, {RUNS} skipped")
        sys.exit(SKIPPED)
