#!/usr/bin/env python3
"""Prints one table from a zelfs_bench JSON file: each case's median CPU time
over its repetitions, its ratio to the raw baseline and to each peer of its
group, allocations per iteration, and the target the case has to meet.

Usage: table.py RESULTS.json
"""
import json
import statistics
import sys

# Per group: the raw baseline, then the peers.
GROUPS = {
    "open_read_close": ("stdio", ["ifstream", "physfs"]),
    "read_64k": ("fread", []),
    "read_16b": ("fread", []),
    "list_10k": ("readdir", ["filesystem", "physfs"]),
    "exists": ("stat", ["filesystem", "physfs"]),
    "resolve": ("mounts:1", []),
    "create_deep": ("mkdir_fopen", []),
}

# Targets: ("raw", r) time at most r x raw; ("rate", r) throughput at least
# r x raw's; ("faster", peer) time below the peer's.
TARGETS = {
    "open_read_close/zelfs_handle": [("raw", 1.10), ("faster", "ifstream"), ("faster", "physfs")],
    "open_read_close/zelfs_stub": [("raw", 1.15), ("faster", "ifstream"), ("faster", "physfs")],
    "read_64k/zelfs_handle": [("rate", 0.97)],
    "read_64k/zelfs_stub": [("rate", 0.97)],
    "read_16b/zelfs_stub": [("raw", 1.15)],
    "list_10k/zelfs": [("raw", 1.30), ("faster", "filesystem"), ("faster", "physfs")],
    "exists/zelfs": [("raw", 1.10)],
    "resolve/mounts:10000": [("raw", 2.00)],
}

TO_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def load(path):
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    times, allocs, errors = {}, {}, []
    for run in data["benchmarks"]:
        if run.get("run_type", "iteration") != "iteration":
            continue
        name = run.get("run_name", run["name"])
        if run.get("error_occurred"):
            errors.append(f"{name}: {run.get('error_message', 'error')}")
            continue
        times.setdefault(name, []).append(run["cpu_time"] * TO_NS[run["time_unit"]])
        if "allocs" in run:
            allocs.setdefault(name, []).append(run["allocs"])
    return data.get("context", {}), times, allocs, errors


def show_time(ns):
    for unit, scale in (("ms", 1e6), ("us", 1e3)):
        if ns >= 10 * scale:
            return f"{ns / scale:,.1f} {unit}" if ns < 100 * scale else f"{ns / scale:,.0f} {unit}"
    return f"{ns:,.0f} ns"


def spread(samples):
    if len(samples) < 4:
        return ""
    q = statistics.quantiles(samples, n=4)
    return f"{100 * (q[2] - q[0]) / statistics.median(samples):.1f}%"


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    context, times, allocs, errors = load(sys.argv[1])
    median = {name: statistics.median(t) for name, t in times.items()}
    reps = max((len(t) for t in times.values()), default=0)

    def order(name):
        # Groups as listed above; in each, the raw baseline, then the
        # library's sides, then the peers; mount counts by number.
        group, side = name.split("/", 1)
        groups = list(GROUPS)
        raw_side, peers = GROUPS.get(group, ("", []))
        rank = 0 if side == raw_side else 2 + peers.index(side) if side in peers else 1
        number = int(side.split(":")[1]) if side.startswith("mounts:") else 0
        return (groups.index(group) if group in groups else len(groups), rank, number, side)

    rows = []
    met = total = 0
    for name in sorted(times, key=order):
        group, side = name.split("/", 1)
        raw_side, peers = GROUPS.get(group, (None, []))
        raw = median.get(f"{group}/{raw_side}")
        here = median[name]
        vs_raw = f"{here / raw:.2f}" if raw else ""
        vs_peers = ""
        if side != raw_side and side not in peers:
            vs_peers = ", ".join(
                f"{p} {here / median[f'{group}/{p}']:.2f}" for p in peers if f"{group}/{p}" in median
            )
        checks = []
        for kind, value in TARGETS.get(name, []):
            if kind == "raw":
                ok = raw is not None and here <= value * raw
                checks.append((f"≤ {value:.2f} × {raw_side}", ok))
            elif kind == "rate":
                ok = raw is not None and raw / here >= value
                shown = f"{raw / here:.2f}" if raw else "?"
                checks.append((f"≥ {value:.2f} × {raw_side} throughput (is {shown})", ok))
            else:
                peer = median.get(f"{group}/{value}")
                ok = peer is not None and here < peer
                checks.append((f"< {value}", ok))
        total += len(checks)
        met += sum(ok for _, ok in checks)
        target = "; ".join(f"{text} {'pass' if ok else 'FAIL'}" for text, ok in checks)
        a = allocs.get(name)
        rows.append(
            [
                name,
                show_time(here),
                spread(times[name]),
                vs_raw,
                vs_peers,
                f"{statistics.median(a):g}" if a else "",
                target,
            ]
        )

    head = ["Case", "Median CPU time", "IQR", "× raw", "× peers", "Allocs/iter", "Target"]
    print(f"| {' | '.join(head)} |")
    print(f"|{'|'.join('---' for _ in head)}|")
    for row in rows:
        print(f"| {' | '.join(row)} |")
    print()
    print(
        f"Medians of {reps} repetitions; × columns are ratios of medians "
        f"(below 1 is faster). Targets met: {met} of {total}."
    )
    if context:
        print(f"Run: {context.get('date', '?')} on {context.get('num_cpus', '?')} CPUs.")
    for error in errors:
        print(f"ERROR {error}")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
