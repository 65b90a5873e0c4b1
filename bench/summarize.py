#!/usr/bin/env python3
"""Markdown tables of a benchmark run, for docs/performance.md.

    build/bench/bench/vorn_bench --benchmark_out=run.json --benchmark_out_format=json
    python3 bench/summarize.py run.json

One table per entry: time per call, and in brackets its ratio to the
trigonometric floor (x_floor), by parameter count and grid size.  A run with
--benchmark_repetitions=N gives the medians of its repetitions.
"""
import json
import re
import sys
from collections import defaultdict


def fmt_time(ns):
    if ns < 1e3:
        return f"{ns:.0f} ns"
    if ns < 1e6:
        return f"{ns / 1e3:.1f} µs"
    return f"{ns / 1e6:.2f} ms"


def main(path):
    run = json.load(open(path))
    table = defaultdict(dict)
    repeated = any(b.get("run_type") == "aggregate" for b in run["benchmarks"])
    for b in run["benchmarks"]:
        if repeated != (b.get("aggregate_name") == "median"):
            continue
        m = re.match(r"(\w+)/params:(\d+)(?:/n:(\d+))?", b["name"])
        if m is None:  # the S5 and S3 cases have tables of their own
            continue
        entry, params, n = m.group(1), int(m.group(2)), m.group(3)
        cell = fmt_time(b["call_ns"])
        if "x_floor" in b:
            cell += f" ({b['x_floor']:.2f}×)"
        table[entry][(params, int(n) if n else None)] = cell
    ctx = run["context"]
    print(f"Machine: {ctx.get('host_name', '?')}, {ctx['num_cpus']} CPUs at {ctx['mhz_per_cpu']} MHz, "
          f"{ctx.get('date', '')}\n")
    for entry, cells in table.items():
        sizes = sorted({n for _, n in cells}, key=lambda n: -1 if n is None else n)
        params = sorted({p for p, _ in cells})
        print(f"`{entry}`\n")
        head = ["n_params"] + [("n = " + str(n)) if n is not None else "time (ratio)" for n in sizes]
        print("| " + " | ".join(head) + " |")
        print("|" + "---|" * len(head))
        for p in params:
            print("| " + " | ".join([str(p)] + [cells.get((p, n), "") for n in sizes]) + " |")
        print()


if __name__ == "__main__":
    main(sys.argv[1])
