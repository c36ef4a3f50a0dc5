"""Runs a program of the Windows build under Wine, in a prefix of the build's own that is
made on first use (no display: the prefix's window driver stays off).

    wine_run.py --wine WINE --prefix DIR [--excluded LIST] -- PROGRAM [ARGS...]
        runs the unit tests, those named in LIST left out (a --gtest_filter), each suite in
        a program of its own, a few at a time
    wine_run.py --wine WINE --prefix DIR --headless-check BRIDGE_CALL_PY -- PROGRAM
        starts the program headless with a token file, fetches its main page, calls a
        command over a page's WebSocket, and quits it through the bridge
"""

import argparse
import concurrent.futures
import fcntl
import importlib.util
import json
import os
import subprocess
import sys
import tempfile
import time
import urllib.request
from pathlib import Path

# The WebView2 runtime's client key of the user, which the program looks for before it starts
# (headless or not); set in the test's own prefix only.
WEBVIEW_KEY = r"HKCU\Software\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"


def wine_env(prefix):
    env = dict(os.environ, WINEPREFIX=str(prefix), WINEDEBUG="-all",
               # No Mono or Gecko installer: nothing of the tests needs them.
               WINEDLLOVERRIDES="mscoree,mshtml=")
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    return env


def ensure_prefix(wine, prefix):
    """Makes the prefix once; the tests running at the same time wait for it."""
    prefix.parent.mkdir(parents=True, exist_ok=True)
    with open(prefix.parent / "wine-prefix.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if (prefix / "system.reg").exists() and (prefix / ".made").exists():
            return
        env = wine_env(prefix)
        subprocess.run([wine, "wineboot", "-i"], env=env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run([wine, "reg", "add", WEBVIEW_KEY, "/v", "pv", "/t", "REG_SZ", "/d",
                        "120.0.0.0", "/f"], env=env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        (prefix / ".made").touch()


def excluded_patterns(excluded):
    """The gtest patterns of the list's `test PATTERN: reason` lines, joined by colons."""
    patterns = []
    for line in Path(excluded).read_text(encoding="utf-8").splitlines():
        if line.startswith("test "):
            patterns.append(line[len("test "):].split(":", 1)[0].strip())
    return ":".join(patterns)


# A suite takes seconds; one still running after this has hung.
SUITE_SECONDS = 90


def run_suites(wine, prefix, command, excluded):
    """Each suite in a program of its own: a suite then meets no state an earlier one left in
    the process (under Wine some hang after others that pass alone). Prints the failing
    suites' output; the exit code is 0 when every suite passed."""
    env = wine_env(prefix)
    listing = subprocess.run([wine, command[0], "--gtest_list_tests"], env=env, check=True,
                             capture_output=True, text=True).stdout
    # Suite lines end with a dot; their tests' lines are indented.
    suites = [line.split()[0].rstrip(".") for line in listing.splitlines()
              if line and not line.startswith(" ") and line.split()[0].endswith(".")]
    negative = excluded_patterns(excluded) if excluded else ""

    def run_once(selected):
        try:
            done = subprocess.run([wine, *command, selected], env=env, capture_output=True,
                                  text=True, errors="replace", timeout=SUITE_SECONDS)
            return done.returncode, done.stdout + done.stderr
        except subprocess.TimeoutExpired as e:
            out = (e.stdout or b"").decode(errors="replace") if isinstance(e.stdout, bytes) \
                else (e.stdout or "")
            return f"hung: still running after {SUITE_SECONDS} s, ended", out

    def run(suite):
        selected = f"--gtest_filter={suite}.*" + (f"-{negative}" if negative else "")
        code, out = run_once(selected)
        # Now and then, with other Wine programs starting beside it, a program ends with 1
        # before it has printed a line: Wine did not start it, so no test ran. It is started
        # once more, and that is said; a suite that ran and failed or hung is not.
        restarted = code == 1 and not out.strip()
        if restarted:
            code, out = run_once(selected)
            out = "(the first start under Wine printed nothing and ended with 1)\n" + out
        return suite, code, out, restarted

    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=min(8, os.cpu_count() or 2)) as pool:
        for suite, code, out, restarted in pool.map(run, suites):
            if restarted and code == 0:
                print(f"----- {suite}: not started by Wine at first, passed at the second start")
            if code != 0:
                failed.append(suite)
                print(f"----- {suite}: {code}\n{out[-4000:]}")
    print(f"windows-unit: {len(suites) - len(failed)} of {len(suites)} suites passed"
          + (f"; failed: {' '.join(failed)}" if failed else ""))
    return 1 if failed else 0


def windows_path(path):
    """The program's view of a path of this machine: Wine maps the root as drive Z."""
    return "Z:" + str(path).replace("/", "\\")


def wait_for(what, done, limit):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        value = done()
        if value is not None:
            return value
        time.sleep(0.2)
    raise RuntimeError(f"timed out waiting for {what}")


def headless_check(wine, prefix, bridge_call_py, program):
    spec = importlib.util.spec_from_file_location("bridge_call", bridge_call_py)
    bridge_call = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(bridge_call)
    with tempfile.TemporaryDirectory(prefix="qnvx-windows-headless-") as folder:
        token_file = Path(folder) / "token.json"
        log_path = Path(folder) / "program.log"
        with open(log_path, "wb") as log:
            process = subprocess.Popen(
                [wine, program, "--headless", "--web-port", "0", "--token-file",
                 windows_path(token_file)],
                env=wine_env(prefix), stdin=subprocess.DEVNULL, stdout=log,
                stderr=subprocess.STDOUT)

        def identity():
            if process.poll() is not None:
                raise RuntimeError(f"the program exited with {process.returncode}:\n"
                                   f"{log_path.read_text(errors='replace')[-2000:]}")
            try:
                return json.loads(token_file.read_text())
            except (OSError, ValueError):
                return None

        try:
            ident = wait_for("the program's token file", identity, 120)
            with urllib.request.urlopen(ident["main"].split("#", 1)[0], timeout=20) as page:
                body = page.read().decode(errors="replace")
                if page.status != 200 or "<html" not in body.lower():
                    raise RuntimeError(f"the main page came back as {page.status}: {body[:200]}")
            reply = bridge_call.call(str(token_file), "get_snapshot", {})
            if "ok" not in reply:
                raise RuntimeError(f"get_snapshot answered {reply}")
            print("get_snapshot answered with the keys", sorted(reply["ok"])[:8])
            reply = bridge_call.call(str(token_file), "quit_app", {})
            if "ok" not in reply:
                raise RuntimeError(f"quit_app answered {reply}")
            code = process.wait(60)
            if code != 0:
                raise RuntimeError(f"the program ended with {code} after quit_app:\n"
                                   f"{log_path.read_text(errors='replace')[-2000:]}")
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
    print("windows-headless: the main page, a command's reply and a clean quit")
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine", required=True)
    parser.add_argument("--prefix", required=True, type=Path)
    parser.add_argument("--excluded")
    parser.add_argument("--headless-check")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    ensure_prefix(args.wine, args.prefix)
    if args.headless_check:
        return headless_check(args.wine, args.prefix, args.headless_check, command[0])
    return run_suites(args.wine, args.prefix, command, args.excluded)


if __name__ == "__main__":
    sys.exit(main())
