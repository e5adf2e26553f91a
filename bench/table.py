#!/usr/bin/env python3
"""Prints one table from the benchmark's JSON files, Linux (zelfs_bench,
Google Benchmark) and Windows (zelfs_bench_win under Wine), either or both:
each case's median time over its repetitions or rounds with the spread, its
ratio to the raw calls of its group on that platform and to the other
baselines, heap allocations per operation, and the targets it has to meet.

Usage: table.py RESULTS.json [RESULTS.json]
"""
import json
import re
import statistics
import sys

PLATFORMS = ("linux", "windows")
TITLES = {"linux": "Linux", "windows": "Windows (Wine)"}

# Per group and platform: the raw calls, then the other baselines (peers a
# host might pick instead, or other raw calls).
SIDES = {
    "open_read_close": {
        "linux": ("raw", ["stdio", "ifstream", "physfs"]),
        "windows": ("wfopen", ["wfopen_utf8", "createfile"]),
    },
    "read_64k": {"linux": ("read", ["fread"]), "windows": ("fread", [])},
    "read_16b": {"linux": ("fread", ["fread_pointer"]), "windows": ("fread", ["fread_pointer"])},
    "list_10k": {
        "linux": ("readdir", ["readdir_copy", "filesystem", "physfs"]),
        "windows": ("findfirst", ["findfirst_copy"]),
    },
    "exists": {
        "linux": ("stat", ["filesystem", "physfs"]),
        "windows": ("getfileattributes", ["getfileattributes_utf8"]),
    },
    "exists_miss": {"linux": ("stat", []), "windows": ("getfileattributes", [])},
    "info": {
        "linux": ("stat", []),
        "windows": ("getfileattributesex", ["getfileattributesex_utf8"]),
    },
    "resolve": {
        "linux": ("mounts:1", ["unordered_map:100000"]),
        "windows": ("mounts:1", ["unordered_map:100000"]),
    },
    "case_miss": {
        "linux": ("readdir_walk", ["readdir_first"]),
        "windows": ("wfopen", []),
    },
    "create_deep": {"linux": ("mkdir_fopen", [])},
    "threads_16": {"linux": ("raw", ["stdio"]), "windows": ("createfile", [])},
    "open_long": {"linux": ("open", ["stdio"]), "windows": ("createfile", ["wfopen"])},
}

# How a side is named in the table.
LABELS = {
    "raw": "the system calls",
    "read": "read(2)",
    "open": "open/read/close",
    "wfopen": "_wfopen",
    "createfile": "CreateFileW",
    "findfirst": "FindFirstFileW",
    "getfileattributes": "GetFileAttributesW",
    "readdir_walk": "readdir+strcasecmp walk",
    "readdir_first": "walk to first match",
    "readdir_copy": "readdir, names copied",
    "findfirst_copy": "FindFirstFileW, names copied",
    "fread_pointer": "fread through a pointer",
    "wfopen_utf8": "_wfopen from UTF-8",
    "getfileattributes_utf8": "GetFileAttributesW from UTF-8",
    "getfileattributesex": "GetFileAttributesExW",
    "getfileattributesex_utf8": "GetFileAttributesExW from UTF-8",
}

# Baselines shown beside some sides only: the host's own table is of as
# many names as the spread resolution, so only that compares with it.
ONLY_BESIDE = {"unordered_map:100000": ["spread:100000"]}

# A case-insensitive side beside its plain one: the flag promises the same
# cost for a path in the right case.
UNFLAGGED = {"zelfs_ci_handle": "zelfs_handle", "zelfs_ci": "zelfs",
             "zelfs_confined_handle": "zelfs_handle", "zelfs_confined": "zelfs"}

# Targets: (kind, Linux's ratio, Windows' ratio[, side]); None where a
# platform has none. "max": time at most ratio x the side's; "rate":
# throughput at least ratio x the side's. The side is the group's raw calls
# unless named. The case-insensitive sides carry their plain side's targets.
TARGETS = {
    "open_read_close/zelfs_handle": ("max", 1.35, 0.97),
    "open_read_close/zelfs_stub": ("max", 1.40, 0.97),
    "open_read_close/zelfs_path": ("max", 1.45, 1.00),
    "read_64k/zelfs_handle": ("rate", 0.97, 0.97),
    "read_64k/zelfs_stub": ("rate", 0.97, 0.97),
    "read_16b/zelfs_stub": ("max", 0.60, 0.60),
    "read_16b/zelfs_handle": ("max", 0.60, 0.60),
    "list_10k/zelfs": ("max", 1.18, 1.08),
    "exists/zelfs": ("max", 1.05, 1.03),
    "exists_miss/zelfs": ("max", 1.05, 1.03),
    "info/zelfs": ("max", 1.10, 1.10),
    "threads_16/zelfs_handle": ("rate", 1.7, None, "stdio"),
    "resolve/mounts:10000": ("max", 1.10, 1.10),
    # Sixteen threads opening through one mount lose at most a tenth of the
    # throughput of sixteen opening through handles of their own.
    "threads_16/zelfs_stub": ("rate", 0.90, 0.90, "zelfs_handle"),
}
for _flagged in ("open_read_close/zelfs_ci_handle", "list_10k/zelfs_ci", "exists/zelfs_ci"):
    _group, _side = _flagged.split("/")
    TARGETS[_flagged] = TARGETS[f"{_group}/{UNFLAGGED[_side]}"]

TO_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


class Run:
    """One platform's results."""

    def __init__(self, path):
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
        self.context = data.get("context", {})
        self.platform = self.context.get("target", "linux")
        self.times, self.allocs, self.library_allocs, self.errors = {}, {}, {}, []
        for run in data["benchmarks"]:
            if run.get("run_type", "iteration") != "iteration":
                continue
            # A many-thread case is named as the others are, without Google
            # Benchmark's "/real_time/threads:N".
            name = re.sub(r"/real_time|/threads:\d+", "", run.get("run_name", run["name"]))
            if run.get("error_occurred"):
                self.errors.append(f"{TITLES[self.platform]} {name}: {run.get('error_message')}")
                continue
            # Google Benchmark's CPU time natively; the harness's clock time,
            # and clock time for a case of many threads (per operation over
            # all of them).
            threads = run.get("threads", 1)
            time = run["cpu_time"] if "cpu_time" in run and threads == 1 else run["real_time"]
            self.times.setdefault(name, []).append(time * TO_NS[run["time_unit"]])
            if "allocs" in run:
                self.allocs.setdefault(name, []).append(run["allocs"])
            if "library_allocs" in run:
                self.library_allocs.setdefault(name, []).append(run["library_allocs"])
        self.median = {name: statistics.median(t) for name, t in self.times.items()}
        self.met = self.total = 0

    def sides(self, group):
        return SIDES.get(group, {}).get(self.platform, (None, []))

    def describe(self):
        reps = max((len(t) for t in self.times.values()), default=0)
        if self.platform == "windows":
            how = (
                f"{reps} rounds, clock time ({self.context.get('timer', '?')}), "
                f"batches of about {self.context.get('batch_ms', '?')} ms"
            )
        else:
            how = f"{reps} repetitions, CPU time (clock time for the cases of many threads)"
        return (
            f"{TITLES[self.platform]}: {how}; {self.context.get('date', '?')}, "
            f"{self.context.get('num_cpus', '?')} CPUs"
        )


def label(side):
    return LABELS.get(side, side)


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


def row_key(run, name):
    """The row a case goes in: the raw sides of both platforms share one."""
    group, side = name.split("/", 1)
    return (group, "") if side == run.sides(group)[0] else (group, side)


def row_label(key, runs):
    group, side = key
    if side:
        return f"{group}/{label(side)}"
    raws = []
    for run in runs:
        raw = run.sides(group)[0]
        if raw and f"{group}/{raw}" in run.times and label(raw) not in raws:
            raws.append(label(raw))
    return f"{group}/{' · '.join(raws)}"


# Other baselines that are raw calls too: listed beside the raw calls.
RAW_OTHERS = ["wfopen_utf8", "createfile", "getfileattributes_utf8", "fread_pointer", "readdir_copy", "findfirst_copy", "readdir_first"]
# The library's sides in the order shown; others after them by name.
LIBRARY_ORDER = ["zelfs_handle", "zelfs", "zelfs_stub", "zelfs_ci_handle", "zelfs_ci",
                 "zelfs_confined_handle", "zelfs_confined"]


def order(key):
    # Groups as listed above; in each, the raw calls, then the library's
    # sides, then the other baselines; mount counts by number.
    group, side = key
    groups = list(SIDES)
    others = {o for platform in SIDES.get(group, {}).values() for o in platform[1]}
    if not side:
        rank = (0, 0)
    elif side in RAW_OTHERS:
        rank = (1, RAW_OTHERS.index(side))
    elif side in others:
        rank = (3, 0)
    else:
        rank = (2, LIBRARY_ORDER.index(side) if side in LIBRARY_ORDER else len(LIBRARY_ORDER))
    number = int(side.split(":")[1]) if ":" in side else 0
    kind = 1 if side.startswith("spread") else 0
    return (groups.index(group) if group in groups else len(groups), rank, kind, number, side)


def cells(run, name):
    """The time, spread, ratios, allocations and target check of one case."""
    group, side = name.split("/", 1)
    raw, others = run.sides(group)
    here = run.median[name]
    base = run.median.get(f"{group}/{raw}")
    vs_raw = f"{here / base:.2f}" if base else ""
    vs_others = []
    if side != raw and side not in others:
        for other in others + ([UNFLAGGED[side]] if side in UNFLAGGED else []):
            if side not in ONLY_BESIDE.get(other, [side]):
                continue
            value = run.median.get(f"{group}/{other}")
            if value:
                vs_others.append(f"{label(other)} {here / value:.2f}")
    allocs = ""
    if name in run.allocs:
        allocs = f"{statistics.median(run.allocs[name]):g}"
        library = run.library_allocs.get(name)
        if library and side.startswith("zelfs"):
            allocs += f" ({statistics.median(library):g} in DLL)"
    check = None
    kind, *ratios = TARGETS.get(name, ("max", None, None))
    value = ratios[PLATFORMS.index(run.platform)]
    if value is not None:
        against = ratios[2] if len(ratios) > 2 else raw
        other = run.median.get(f"{group}/{against}")
        if kind == "max":
            ok = other is not None and here <= value * other
            shown = f"{here / other:.3f}" if other else "?"
            text = f"≤ {value:.2f} × {label(against)}"
        else:
            ok = other is not None and other / here >= value
            shown = f"{other / here:.3f}" if other else "?"
            text = f"≥ {value:.2f} × {label(against)} throughput"
        check = f"{text} (is {shown}) {'pass' if ok else 'FAIL'}"
        run.total += 1
        run.met += ok
    row = [show_time(here), spread(run.times[name]), vs_raw, ", ".join(vs_others), allocs]
    return row, check


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    runs = sorted((Run(path) for path in sys.argv[1:]), key=lambda r: PLATFORMS.index(r.platform))
    rows = {}
    for run in runs:
        for name in run.times:
            rows.setdefault(row_key(run, name), {})[run.platform] = name

    head = ["Case"]
    for run in runs:
        title = TITLES[run.platform]
        head += [title, "IQR", "× raw", "× others", "Allocs/op"]
    head.append("Targets")
    print(f"| {' | '.join(head)} |")
    print(f"|{'|'.join('---' for _ in head)}|")
    for key in sorted(rows, key=order):
        line = [row_label(key, runs)]
        targets = []
        for run in runs:
            name = rows[key].get(run.platform)
            row, check = cells(run, name) if name else (["", "", "", "", ""], None)
            line += row
            if check:
                targets.append(f"{TITLES[run.platform].split()[0]}: {check}" if len(runs) > 1 else check)
        line.append("; ".join(targets))
        print(f"| {' | '.join(line)} |")
    print()
    met = "; ".join(f"{TITLES[r.platform]} {r.met} of {r.total}" for r in runs)
    print(
        "Medians; × columns are ratios of medians on the same platform (below 1 is "
        f"faster). Targets met: {met}."
    )
    for run in runs:
        print(run.describe() + ".")
    errors = [e for run in runs for e in run.errors]
    for error in errors:
        print(f"ERROR {error}")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
