#!/usr/bin/env python3
"""Start-up, memory and bridge speed of the program against a bare WebKitGTK host.

Runs inside standin/sandbox (see bench/host_overhead/run). After one untimed start of
each host (see warm_up), each round starts the program and bare_host alone, one after
the other (which goes first alternates by round), each in a home folder of its own,
loading the stand-in's page over HTTPS, and measures:
  start   seconds from just before the process starts to the page's own load event
          reaching the server ("bench-load", stamped by the server): in each round the
          median of --starts starts of each host, taking turns;
  rss/pss resident and proportional size (MiB) of the whole process tree (the host and
          its WebKit processes), read once loaded and settled: after the stand-in page's
          own 5 s poll, and once the tree has used no CPU to speak of for 3 s;
  calls/s sequential awaited page calls after a warm-up: a call the native side
          refuses, and set_traffic_light_y with 12 (the bare host answers both with null);
          with both hosts running side by side, loaded and quiet, they take turns in
          short blocks (the cases in a new order in each block), so that a busy moment
          weighs on both alike.
Both hosts' web processes run in WebKit's sandbox, as a user's do (with
--bare-unconfined the bare host's do not, which shows what the sandbox costs).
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


class Reports:
    """The stand-in's report log from the moment this is made, read as it grows (whole
    lines only)."""

    def __init__(self, path):
        self.path = path
        self.position = os.path.getsize(path)
        self.records = []

    def read_new(self):
        with open(self.path, "rb") as f:
            f.seek(self.position)
            data = f.read()
        end = data.rfind(b"\n") + 1
        self.position += end
        for line in data[:end].splitlines():
            try:
                self.records.append(json.loads(line))
            except json.JSONDecodeError:
                pass

    def wait(self, wanted, proc, timeout, what):
        """The first report for which `wanted(record)` holds."""
        deadline = time.monotonic() + timeout
        checked = 0
        while time.monotonic() < deadline:
            self.read_new()
            for record in self.records[checked:]:
                if record.get("event") == "bench-error":
                    raise RuntimeError(f"the page could not call: {record.get('error')}")
                if wanted(record):
                    return record
            checked = len(self.records)
            if proc.poll() is not None:
                raise RuntimeError(f"the host ended (status {proc.returncode}) before {what}")
            time.sleep(0.005)
        raise RuntimeError(f"no {what} within {timeout} s")


def stat_fields(pid):
    """The fields of /proc/PID/stat after the command name (state first), or None once
    the process has gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            stat = f.read()
    except OSError:
        return None
    return stat[stat.rindex(")") + 2:].split()


def children_map():
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        fields = stat_fields(entry)
        if fields is not None:
            children.setdefault(int(fields[1]), []).append(int(entry))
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
        fields = stat_fields(p)
        if fields is not None:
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
    fields = stat_fields(pid)
    return fields is not None and fields[0] != "Z"


class Host:
    def __init__(self, kind, proc, home, reports):
        self.kind, self.proc, self.home, self.reports = kind, proc, home, reports

    def stop(self):
        end_tree(self.proc)
        shutil.rmtree(self.home, ignore_errors=True)


def write_file(path, text):
    with open(path + ".tmp", "w") as f:
        f.write(text)
    os.rename(path + ".tmp", path)


def launch(kind, command, state, report_log):
    """Starts a host in a home folder of its own and waits for its page's load event;
    returns the running host and the seconds from just before the start to that event."""
    home = tempfile.mkdtemp(prefix=f"bench-{kind}-", dir=state)
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=f"{home}/.local/share",
               XDG_CONFIG_HOME=f"{home}/.config", XDG_CACHE_HOME=f"{home}/.cache",
               XDG_STATE_HOME=f"{home}/.local/state")
    reports = Reports(report_log)
    started = time.time()
    proc = subprocess.Popen(command, env=env, cwd=home, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    host = Host(kind, proc, home, reports)
    try:
        loaded = reports.wait(lambda r: r.get("event") == "bench-load", proc, 120,
                              "the page's load event")
    except BaseException:
        host.stop()
        raise
    return host, loaded["ts"] - started, started


def warm_up(hosts, state, report_log):
    """Starts each host once, untimed. The first GTK program on the sandbox's new X server
    probes OpenGL to pick its visuals (about 0.3 s) and leaves the result on the root
    window for every later one; the files both hosts read are cold on the first start."""
    for kind, command in hosts.items():
        host, _, _ = launch(kind, command, state, report_log)
        host.stop()


def start_host(kind, command, args, state, report_log):
    """Starts a host (see launch) and then waits for its process tree to go quiet;
    returns the running host, its start and memory figures, and when it went quiet."""
    host, start, started = launch(kind, command, state, report_log)
    try:
        time.sleep(args.settle)
        quiet = wait_quiet(host.proc.pid, args.quiet_limit) - started
        rss, pss = tree_memory_mib(host.proc.pid, args.processes)
    except BaseException:
        host.stop()
        raise
    return host, {"start": start, "rss": rss, "pss": pss}, quiet


def time_calls(hosts, args, state, round_no):
    """Both pages, loaded and quiet, time their calls in blocks that take turns: a block
    of one host, then one of the other (the first host alternating block by block), so
    that the machine's speed, which drifts over seconds, weighs on both alike. A page
    asks for each turn and reports each block's time; returns calls/s by host and case."""
    plan = {"round": round_no, "warmup": args.warmup, "count": args.count,
            "blocks": args.blocks, "cases": CASES}
    write_file(os.path.join(state, "bench-plan.json"), json.dumps(plan))
    turn = os.path.join(state, "bench-turn")
    elapsed = {h.kind: {c["name"]: 0.0 for c in CASES} for h in hosts}
    calls = {h.kind: 0 for h in hosts}
    for block in range(args.blocks):
        for host in (hosts if block % 2 == 0 else hosts[::-1]):
            write_file(turn, f"{host.kind}:{block}")
            record = host.reports.wait(
                lambda r, k=host.kind, b=block: (r.get("event") == "bench-block" and
                                                 r.get("runner") == k and r.get("block") == b),
                host.proc, 120, f"block {block} of {host.kind}")
            for name, ms in record["elapsed"].items():
                elapsed[host.kind][name] += ms
            calls[host.kind] += record["calls"]
    return {kind: {f"calls/s {name}": calls[kind] / (ms / 1000) for name, ms in cases.items()}
            for kind, cases in elapsed.items()}


def one_round(commands, args, state, report_log, round_no):
    """Starts each host alone, taking turns, for its start figure, and once more for its
    memory (which goes first alternates by round); the second stays, the first starts
    again beside it, and both time their calls together. Memory is read alone: a tree's proportional size would
    shrink by what it shares with another host's tree."""
    for name in ("bench-plan.json", "bench-turn"):
        if os.path.exists(os.path.join(state, name)):
            os.unlink(os.path.join(state, name))
    first, second = ["program", "bare"] if round_no % 2 else ["bare", "program"]
    figures, quiet, hosts = {}, {}, []
    starts = {first: [], second: []}
    for _ in range(args.starts - 1):
        for kind in (first, second):
            host, start, _ = launch(kind, commands[kind], state, report_log)
            host.stop()
            starts[kind].append(start)
            time.sleep(args.pause)
    try:
        host, figures[first], quiet[first] = start_host(first, commands[first], args, state,
                                                        report_log)
        host.stop()
        time.sleep(args.pause)
        host, figures[second], quiet[second] = start_host(second, commands[second], args,
                                                          state, report_log)
        hosts.append(host)
        host, _, _ = start_host(first, commands[first], args, state, report_log)
        hosts.insert(0, host)
        for kind, rates in time_calls(hosts, args, state, round_no).items():
            figures[kind].update(rates)
        for kind in (first, second):
            figures[kind]["start"] = statistics.median(starts[kind] + [figures[kind]["start"]])
    finally:
        for host in hosts:
            host.stop()
        time.sleep(args.pause)  # the next start begins on a quiet machine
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
    # One start of each host varies by 10-20 % on this kind of machine; a round's start
    # figure is the median of this many starts of each host, taking turns.
    parser.add_argument("--starts", type=int, default=5)
    parser.add_argument("--warmup", type=int, default=1000)
    parser.add_argument("--count", type=int, default=10000, help="timed calls per case")
    parser.add_argument("--blocks", type=int, default=50,
                        help="the hosts take turns in this many blocks of calls")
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
    parser.add_argument("--bare-unconfined", action="store_true",
                        help="the bare host's web processes run outside WebKit's sandbox "
                             "(the program's stay confined): what the sandbox costs")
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
             "bare": [os.path.abspath(args.bare)]
             + (["--unconfined"] if args.bare_unconfined else []) + [args.url]}
    warm_up(hosts, state, report_log)
    results = {"program": [], "bare": []}
    for round_no in range(1, args.rounds + 1):
        figures, quiet = one_round(hosts, args, state, report_log, round_no)
        for kind in results:
            results[kind].append(figures[kind])
        line = "  ".join(f"{kind}: " + ", ".join(f"{k} {v:.3f}" for k, v in figures[kind].items())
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
