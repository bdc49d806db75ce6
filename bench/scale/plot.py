"""The scale benchmark's tables and plots from its measurement lines.

    python3 bench/scale/plot.py <results.jsonl> <output folder>

Prints one table per series (N, time median/min/max, peak memory added, data on disk, and
the memory against twice the data), the slope of each operation's median time between the
two largest N, and writes <series>.png: log-log, one line per operation with its range, and a
slope-1 guide.
"""
import json
import math
import statistics
import sys
from collections import defaultdict
from pathlib import Path

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

SLOPE_LIMIT = 1.1


def load(path):
    series = defaultdict(lambda: defaultdict(lambda: defaultdict(list)))
    order = defaultdict(list)
    for line in Path(path).read_text().splitlines():
        if not line.strip():
            continue
        row = json.loads(line)
        runs = series[row["series"]][row["op"]][row["n"]]
        runs.append(row)
        if row["op"] not in order[row["series"]]:
            order[row["series"]].append(row["op"])
    return series, order


def slope(points):
    """The log-log slope between the two largest N, or None with fewer than two."""
    if len(points) < 2:
        return None
    (n1, t1), (n2, t2) = points[-2], points[-1]
    if t1 <= 0 or t2 <= 0:
        return None
    return math.log(t2 / t1) / math.log(n2 / n1)


def table(name, ops, order):
    lines = [f"== {name} ==",
             f"{'operation':<20} {'N':>7} {'median ms':>11} {'min ms':>10} {'max ms':>10} {'peak MB':>9} {'data MB':>9} {'mem/data':>9}"]
    slopes = []
    for op in order:
        medians = []
        for n in sorted(ops[op]):
            runs = ops[op][n]
            times = [r["ms"] for r in runs]
            peak = max(r["peak_mb"] for r in runs)
            data = runs[0]["data_mb"]
            ratio = f"{peak / data:9.2f}" if data > 0 else f"{'-':>9}"
            median = statistics.median(times)
            medians.append((n, median))
            lines.append(f"{op:<20} {n:>7} {median:11.2f} {min(times):10.2f} {max(times):10.2f} {peak:9.2f} {data:9.2f} {ratio}")
        s = slope(medians)
        if s is not None:
            (n1, _), (n2, _) = medians[-2], medians[-1]
            verdict = "" if s <= SLOPE_LIMIT else f"  above {SLOPE_LIMIT}"
            slopes.append(f"slope {op} {n1}->{n2}: {s:.2f}{verdict}")
    return lines + slopes + [""]


def plot(name, ops, order, folder):
    figure, axes = plt.subplots(figsize=(7, 5))
    steepest = None  # (slope, N, median) of the line that grows fastest at its end
    for op in order:
        ns = sorted(ops[op])
        medians = [statistics.median(r["ms"] for r in ops[op][n]) for n in ns]
        lows = [min(r["ms"] for r in ops[op][n]) for n in ns]
        highs = [max(r["ms"] for r in ops[op][n]) for n in ns]
        line, = axes.plot(ns, medians, marker="o", label=op)
        axes.fill_between(ns, lows, highs, color=line.get_color(), alpha=0.15)
        s = slope(list(zip(ns, medians)))
        if s is not None and (steepest is None or s > steepest[0]):
            steepest = (s, ns[-2], medians[-2])
    # The guide goes through the steepest line at its second-largest N, where its slope starts.
    if steepest:
        _, n0, t0 = steepest
        low = min(min(ops[op]) for op in order)
        top = max(max(ops[op]) for op in order)
        axes.plot([low, top], [t0 * low / n0, t0 * top / n0], linestyle="--", color="grey", label="slope 1")
    axes.set_xscale("log")
    axes.set_yscale("log")
    axes.set_xlabel("N")
    axes.set_ylabel("time (ms, median; band: min to max)")
    axes.set_title(f"{name}: cost as N grows")
    axes.grid(True, which="both", alpha=0.3)
    axes.legend(fontsize="small")
    figure.tight_layout()
    target = Path(folder) / f"{name}.png"
    figure.savefig(target, dpi=110)
    plt.close(figure)
    return target


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: plot.py <results.jsonl> <output folder>")
    series, order = load(sys.argv[1])
    for name in series:
        print("\n".join(table(name, series[name], order[name])))
        print(f"plot: {plot(name, series[name], order[name], sys.argv[2])}\n")


if __name__ == "__main__":
    main()
