#!/usr/bin/env python3
"""The program's running cost, read from /proc: CPU time of the back end and of its whole
process tree (its page processes included) as a share of one core, and the back end's
resident memory, sampled every 5 s, and its threads' context switches per second; then each
process's own share and context switches.

    bench/process_cost.py PROGRAM [--seconds N] [--windows [--hide]] [--fight]

--windows runs the program with its windows under an Xvfb of the script's own (without it,
--headless); --hide then hides the windows shown at the start (the ball, and the meter in a
fight) once start-up is over, as their pages' own hide calls do; --fight switches on the
meter's built-in simulated fight (QNVX_METER_SIM=1), which the meter starts with at once. The program gets a home folder of its own in a
temporary folder, removed at the end. The first 10 s (start-up) are left out of the figures.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "live"))
from bridge_call import window_call  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")
WARM_UP_S = 10
SAMPLE_S = 5


def children_of():
    """pid -> ppid of every process."""
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            parents[int(entry)] = int(fields[1])
        except OSError:
            continue
    return parents


def tree(root):
    parents = children_of()
    members, grown = {root}, True
    while grown:
        grown = False
        for pid, ppid in parents.items():
            if ppid in members and pid not in members:
                members.add(pid)
                grown = True
    return members


def cpu_ticks(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])  # utime, stime
    except OSError:
        return 0


def context_switches(pid):
    """tid -> switches so far of every thread of `pid`: about one per wake-up of an idle thread."""
    counts = {}
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return counts
    for task in tasks:
        try:
            with open(f"/proc/{pid}/task/{task}/status") as f:
                counts[task] = sum(int(line.split()[1]) for line in f
                                   if line.startswith(("voluntary_ctxt_switches:",
                                                       "nonvoluntary_ctxt_switches:")))
        except OSError:
            continue
    return counts


def switches_since(pid, before):
    """The switches of `pid`'s threads since `before`, counted for the threads alive now (a
    thread that ended takes its switches with it, so the figure never goes below zero)."""
    return sum(n - before.get(tid, 0) for tid, n in context_switches(pid).items())


def process_name(pid):
    """The process's short name from /proc (a page process is one of WebKit's)."""
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return "?"


def rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--seconds", type=int, default=60)
    parser.add_argument("--windows", action="store_true")
    parser.add_argument("--hide", action="store_true")
    parser.add_argument("--fight", action="store_true")
    args = parser.parse_args()
    if args.hide and not args.windows:
        parser.error("--hide needs --windows")

    home = tempfile.mkdtemp(prefix="qnvx-cost-")
    env = {k: v for k, v in os.environ.items() if not k.startswith("QNVX_")}
    env.update(HOME=home, XDG_CONFIG_HOME=f"{home}/.config", XDG_DATA_HOME=f"{home}/.local")
    if args.fight:
        env["QNVX_METER_SIM"] = "1"
    xvfb = None
    token_file = f"{home}/bridge.json"
    # A free port: another run may hold the default.
    # The program runs in its home folder: a path relative to here is made absolute first.
    command = [os.path.abspath(args.program), "--web-port", "0", "--token-file", token_file]
    if args.windows:
        display = f":{90 + os.getpid() % 100}"
        xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1)
        env["DISPLAY"] = display
    else:
        command.append("--headless")
    program = subprocess.Popen(command, env=env, cwd=home, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        time.sleep(WARM_UP_S)
        if program.poll() is not None:
            sys.exit(f"the program ended early ({program.returncode})")
        if args.hide:
            for label in ("ball", "meter"):
                reply = window_call(token_file, label, "hide")
                print(f"hide {label}: {reply}")
        members = tree(program.pid)
        ticks = {pid: cpu_ticks(pid) for pid in members}
        switches = {pid: context_switches(pid) for pid in members}
        start = time.monotonic()
        rss = []
        while time.monotonic() - start < args.seconds:
            time.sleep(SAMPLE_S)
            for pid in tree(program.pid) - members:  # a page process started late
                members.add(pid)
                ticks[pid] = 0
                switches[pid] = {}
            rss.append(rss_mb(program.pid))
        elapsed = time.monotonic() - start
        wakes = {pid: switches_since(pid, switches[pid]) / elapsed for pid in members}
        used = {pid: cpu_ticks(pid) - ticks[pid] for pid in members}
        share = lambda t: 100.0 * t / TICKS / elapsed
        shown = "windows hidden" if args.hide else "windows" if args.windows else "headless"
        print(f"{shown} {'fight' if args.fight else 'idle'} "
              f"{elapsed:.0f} s: back end {share(used[program.pid]):.2f} % of a core, "
              f"tree ({len(members)} processes) {share(sum(used.values())):.2f} %; back-end RSS "
              f"first {rss[0]:.1f} MB, last {rss[-1]:.1f} MB, largest {max(rss):.1f} MB; "
              f"back-end context switches {wakes[program.pid]:.0f}/s")
        for pid in sorted(members, key=lambda p: -used[p]):
            print(f"  {pid} {process_name(pid)}: {share(used[pid]):.2f} %, "
                  f"{wakes[pid]:.0f} context switches/s")
    finally:
        program.send_signal(signal.SIGTERM)
        try:
            program.wait(10)
        except subprocess.TimeoutExpired:
            program.kill()
            program.wait()
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
