#!/usr/bin/env python3
"""Start-up, memory and bridge speed of the program against a bare WebKitGTK host.

Runs inside standin/sandbox (see bench/host_overhead/run). The program and bare_host
take turns, each round in a home folder of its own, loading the stand-in's page over
HTTPS. For each run it measures:
  start   seconds from just before the process starts to the page's own load event
          reaching the server ("bench-load", stamped by the server);
  rss/pss resident and proportional size (MiB) of the whole process tree (the host and
          its WebKit processes), read once loaded and settled: after the stand-in page's
          own 5 s poll, and once the tree has used no CPU to speak of for 3 s;
  calls/s sequential awaited page calls after a warm-up: a call the native side
          refuses, and set_traffic_light_y with 12 (the bare host answers both with null);
          the cases take turns in blocks, so that a busy moment weighs on both alike;
          they start on the same quiet tree that memory is read from.
It prints every round, each figure's median, the program/bare ratios round by round
and the ratios' median.
"""
import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

CASES = [
    {"name": "refused", "cmd": "bench_refused_command", "args": {}},
    {"name": "traffic_light_y", "cmd": "set_traffic_light_y", "args": {"y": 12}},
]


def report_lines(path, offset):
    with open(path, "rb") as f:
        f.seek(offset)
        data = f.read()
    for line in data.splitlines():
        try:
            yield json.loads(line)
        except json.JSONDecodeError:
            pass


def wait_report(path, offset, event, proc, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for record in report_lines(path, offset):
            if record.get("event") == event:
                return record
        if proc.poll() is not None:
            raise RuntimeError(f"the host ended (status {proc.returncode}) before {event}")
        time.sleep(0.01)
    raise RuntimeError(f"no {event} report within {timeout} s")


def children_map():
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(ppid, []).append(int(entry))
    return children


def process_tree(pid):
    children = children_map()
    tree, todo = [], [pid]
    while todo:
        p = todo.pop()
        tree.append(p)
        todo.extend(children.get(p, []))
    return tree


def tree_memory_mib(pid, show=False):
    """Rss and Pss (MiB) of the process and its descendants; with show, each one's own."""
    rss = pss = 0
    for p in process_tree(pid):
        own = {}
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                for line in f:
                    key, _, rest = line.partition(":")
                    if key in ("Rss", "Pss"):
                        own[key] = int(rest.split()[0])
            with open(f"/proc/{p}/comm") as f:
                comm = f.read().strip()
        except OSError:
            continue
        rss += own.get("Rss", 0)
        pss += own.get("Pss", 0)
        if show:
            print(f"    {comm} ({p}): Rss {own.get('Rss', 0) / 1024:.1f} MiB, "
                  f"Pss {own.get('Pss', 0) / 1024:.1f} MiB", flush=True)
    return rss / 1024, pss / 1024


def tree_cpu_seconds(pid):
    total = 0
    for p in process_tree(pid):
        try:
            with open(f"/proc/{p}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        total += int(fields[11]) + int(fields[12])  # utime, stime
    return total / os.sysconf("SC_CLK_TCK")


def wait_quiet(pid, limit, window=3.0, busy=0.06):
    """Waits until the process tree has used less than `busy` seconds of CPU in the last
    `window` seconds (or `limit` seconds have passed); returns the wall-clock time."""
    deadline = time.monotonic() + limit
    before = tree_cpu_seconds(pid)
    while time.monotonic() < deadline:
        time.sleep(window)
        now = tree_cpu_seconds(pid)
        if now - before < busy:
            break
        before = now
    return time.time()


def end_tree(proc):
    """Ends the host and its WebKit processes, and returns once every one has gone."""
    tree = process_tree(proc.pid)
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(timeout=15)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    for p in tree:
        try:
            os.kill(p, signal.SIGKILL)
        except OSError:
            pass
    deadline = time.monotonic() + 15
    while time.monotonic() < deadline and any(running(p) for p in tree):
        time.sleep(0.05)


def running(pid):
    """Whether the process still exists and has not ended (a zombie has)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            stat = f.read()
    except OSError:
        return False
    return stat[stat.rindex(")") + 2] != "Z"


def one_run(kind, command, args, state, report_log, round_no):
    plan_path = os.path.join(state, "bench-plan.json")
    if os.path.exists(plan_path):
        os.unlink(plan_path)
    home = tempfile.mkdtemp(prefix=f"bench-{kind}-", dir=state)
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=f"{home}/.local/share",
               XDG_CONFIG_HOME=f"{home}/.config", XDG_CACHE_HOME=f"{home}/.cache",
               XDG_STATE_HOME=f"{home}/.local/state")
    offset = os.path.getsize(report_log)
    started = time.time()
    proc = subprocess.Popen(command, env=env, cwd=home, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        loaded = wait_report(report_log, offset, "bench-load", proc, 120)
        start = loaded["ts"] - started
        time.sleep(args.settle)
        quiet = wait_quiet(proc.pid, args.quiet_limit) - started
        rss, pss = tree_memory_mib(proc.pid, args.processes)
        plan = {"round": round_no, "warmup": args.warmup, "count": args.count,
                "blocks": args.blocks, "cases": CASES}
        with open(plan_path + ".tmp", "w") as f:
            json.dump(plan, f)
        os.rename(plan_path + ".tmp", plan_path)
        calls = wait_report(report_log, offset, "bench-calls", proc, 300)
        if "rates" not in calls:
            raise RuntimeError(f"{kind}: the page could not call: {calls.get('error')}")
    finally:
        end_tree(proc)
        shutil.rmtree(home, ignore_errors=True)
        time.sleep(args.pause)  # the next start begins on a quiet machine
    figures = {"start": start, "rss": rss, "pss": pss}
    figures.update({f"calls/s {k}": v for k, v in calls["rates"].items()})
    return figures, quiet


def trust_dev_ca(ca, state):
    """Adds the stand-in's CA to the system trust for everything started here (this
    mount namespace only), so that both hosts load the page as a shipped program would,
    without a certificate exception."""
    system = "/etc/ssl/certs/ca-certificates.crt"
    bundle = os.path.join(state, "bench-ca-certificates.crt")
    with open(bundle, "wb") as out:
        for path in (system, ca):
            with open(path, "rb") as f:
                out.write(f.read() + b"\n")
    subprocess.run(["mount", "--bind", bundle, system], check=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--ca", required=True, help="the stand-in's CA certificate (PEM)")
    parser.add_argument("--url", default="https://corvane.test/app")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--warmup", type=int, default=1000)
    parser.add_argument("--count", type=int, default=10000, help="timed calls per case")
    parser.add_argument("--blocks", type=int, default=50,
                        help="the cases' calls alternate in this many blocks")
    # The stand-in page polls every 25 ms for up to 5 s after its load for the marks the
    # program sets once the load has finished; the bare host never sets them, so anything
    # read before then would measure that poll in one host only.
    # After that, a web process may go on compositing frames for a while (seen up to 16 s
    # after start in the bare host; calls timed meanwhile ran at half speed): memory and
    # calls wait until the whole tree is quiet, or at most --quiet-limit seconds.
    parser.add_argument("--settle", type=float, default=6.0)
    parser.add_argument("--quiet-limit", type=float, default=30.0)
    parser.add_argument("--pause", type=float, default=1.0,
                        help="seconds of quiet between one run's end and the next start")
    parser.add_argument("--processes", action="store_true",
                        help="print each process's own Rss and Pss when memory is read")
    args = parser.parse_args()

    state = os.environ.get("CORVANE_STANDIN_STATE")
    report_log = os.environ.get("CORVANE_STANDIN_REPORT_LOG")
    if not state or not report_log:
        sys.exit("run.py: run it through standin/sandbox (bench/host_overhead/run)")
    trust_dev_ca(args.ca, state)
    open(os.path.join(state, "bench-armed"), "w").close()

    hosts = {"program": [os.path.abspath(args.program)],
             "bare": [os.path.abspath(args.bare), args.url]}
    results = {"program": [], "bare": []}
    quiet = {}
    for round_no in range(1, args.rounds + 1):
        # Alternate which host goes first, so that neither always runs on a cooler cache.
        order = ["program", "bare"] if round_no % 2 else ["bare", "program"]
        for kind in order:
            figures, quiet[kind] = one_run(kind, hosts[kind], args, state, report_log, round_no)
            results[kind].append(figures)
        line = "  ".join(f"{kind}: " + ", ".join(f"{k} {v:.3f}" for k, v in results[kind][-1].items())
                         + f" (quiet after {quiet[kind]:.1f} s)" for kind in ("program", "bare"))
        print(f"round {round_no}: {line}", flush=True)

    keys = list(results["program"][0].keys())
    print()
    print(f"{'figure':<26}{'program':>12}{'bare':>12}{'ratio of medians':>18}"
          f"{'median ratio':>14}  ratios by round")
    for key in keys:
        prog = [r[key] for r in results["program"]]
        bare = [r[key] for r in results["bare"]]
        ratios = [p / b for p, b in zip(prog, bare)]
        print(f"{key:<26}{statistics.median(prog):>12.3f}{statistics.median(bare):>12.3f}"
              f"{statistics.median(prog) / statistics.median(bare):>18.3f}"
              f"{statistics.median(ratios):>14.3f}  " + " ".join(f"{r:.2f}" for r in ratios))


if __name__ == "__main__":
    main()
