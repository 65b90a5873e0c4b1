#!/usr/bin/env python3
"""Side-by-side ratios, measured in one process on one core, of

1. the radius grid of S5 = (1.8, 0.08, 0.22, 0.02, 0.01): the fast entry,
   the exact entry and the numpy rewrite a user would write (a safeguarded
   Newton over all angles at once, peer_numpy.radius_grid(root="vector"));
2. Python over many shapes: one foreign call per shape (radius_grid in a
   loop) against one per batch (radius_grid of a 2-D array), exact and fast;
3. scan() shapes per second on 1, 2 and 4 threads (pin to that many cores).

    taskset -c 10 /usr/bin/python3 bench/compare_python.py --peer DIR
    taskset -c 10-13 /usr/bin/python3 bench/compare_python.py --threads-only

DIR is the directory of peer_numpy.py, the numpy implementation to compare
with (its radius_grid(params, n, root="vector")); without --peer the numpy
column is left out.

The library is the build tree's (build/release) unless
VORN_PARAMETERIZATION_LIBRARY names another; numpy and scipy come from
Debian's interpreter.  Each time is the median of interleaved repeats.
"""
import argparse
import ctypes
import os
import statistics
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "python"))
os.environ.setdefault("VORN_PARAMETERIZATION_LIBRARY",
                      os.path.join(ROOT, "build", "release", "src", "libvorn_parameterization.so.1"))

import numpy as np  # noqa: E402

import vorn_parameterization as vp  # noqa: E402
from vorn_parameterization import _library  # noqa: E402

S5 = [1.8, 0.08, 0.22, 0.02, 0.01]


def median_time(fn, repeat, inner):
    times = []
    for _ in range(repeat):
        t0 = time.perf_counter()
        for _ in range(inner):
            fn()
        times.append((time.perf_counter() - t0) / inner)
    return statistics.median(times)


def interleaved(cases, repeat, inner):
    """Median time of each case, the cases taking turns so that load and clock
    changes hit all of them alike."""
    samples = {name: [] for name in cases}
    for _ in range(repeat):
        for name, (fn, k) in cases.items():
            t0 = time.perf_counter()
            for _ in range(k * inner):
                fn()
            samples[name].append((time.perf_counter() - t0) / (k * inner))
    return {name: statistics.median(v) for name, v in samples.items()}


def radius_grid_cases(peer, n):
    lib = _library.get_library()
    p = (ctypes.c_double * len(S5))(*S5)
    r = (ctypes.c_double * n)()
    z = ctypes.c_double()
    msg = ctypes.create_string_buffer(257)
    rp = ctypes.cast(r, _library.c_double_p)
    pp = ctypes.cast(p, _library.c_double_p)

    def exact():
        lib.vorn_compute_radius_grid(pp, len(S5), n, rp, ctypes.byref(z), 257, msg)

    def fast():
        lib.vorn_fast_compute_radius_grid(pp, len(S5), n, rp, ctypes.byref(z), 257, msg)

    cases = {"fast": (fast, 20), "exact": (exact, 4)}
    if peer is not None:
        cases["numpy"] = (lambda: peer.radius_grid(S5, n, root="vector"), 1)
    return cases


def shapes_block(count):
    rng = np.random.default_rng(7)
    block = np.zeros((count, 5))
    block[:, 0] = rng.uniform(1.5, 2.1, count)
    block[:, 1] = rng.uniform(-0.1, 0.1, count)
    block[:, 2] = rng.uniform(0.1, 0.3, count)
    block[:, 3:] = rng.uniform(-0.02, 0.02, (count, 2))
    return block


def per_shape_vs_batch(count, n_grid):
    block = shapes_block(count)
    rows = [list(row) for row in block]

    def per_shape(fast):
        for row in rows:
            try:
                vp.radius_grid(row, n_grid, fast=fast)
            except vp.VornError:
                pass

    def batch(fast):
        vp.scan(block, ("radius_grid",), n_grid=n_grid, threads=1, fast=fast)

    return interleaved({"per-shape exact": (lambda: per_shape(False), 1),
                        "batch exact": (lambda: batch(False), 1),
                        "per-shape fast": (lambda: per_shape(True), 1),
                        "batch fast": (lambda: batch(True), 1)}, 5, 1)


def scan_threads(count, outputs, fast):
    block = shapes_block(count)
    result = {}
    for threads in (1, 2, 4):
        result[threads] = median_time(lambda: vp.scan(block, outputs, threads=threads, fast=fast), 3, 1)
    return result


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--peer", help="directory of peer_numpy.py (the numpy rewrite)")
    ap.add_argument("--threads-only", action="store_true")
    a = ap.parse_args()
    print("kernel:", vp.__name__, os.environ["VORN_PARAMETERIZATION_LIBRARY"])
    if not a.threads_only:
        peer = None
        if a.peer:
            sys.path.insert(0, a.peer)
            import peer_numpy as peer  # noqa: F811
        print("\n| radius grid of S5 | fast | exact | numpy (vector) | exact/fast | numpy/fast | numpy/exact |")
        print("|---|---|---|---|---|---|---|")
        for n in (181, 1001):
            t = interleaved(radius_grid_cases(peer, n), 15, 3)
            numpy_t = t.get("numpy", float("nan"))
            print(f"| n = {n} | {t['fast'] * 1e6:.1f} µs | {t['exact'] * 1e6:.1f} µs | {numpy_t * 1e6:.0f} µs | "
                  f"{t['exact'] / t['fast']:.2f}× | {numpy_t / t['fast']:.1f}× | {numpy_t / t['exact']:.2f}× |")
        count = 2000
        t = per_shape_vs_batch(count, 181)
        print(f"\n| {count} shapes, radius grid of 181 angles, one thread | per shape | per batch | ratio |")
        print("|---|---|---|---|")
        for kind in ("exact", "fast"):
            a_t, b_t = t["per-shape " + kind], t["batch " + kind]
            print(f"| {kind} | {a_t / count * 1e6:.1f} µs/shape | {b_t / count * 1e6:.1f} µs/shape | "
                  f"{a_t / b_t:.2f}× |")
    count = 4000
    print(f"\n| scan() of {count} shapes | 1 thread | 2 threads | 4 threads | speed-up on 4 |")
    print("|---|---|---|---|---|")
    for outputs, fast in ((("shape",), False), (("radius_grid",), True), (("shape", "neck", "observables"), False)):
        t = scan_threads(count, outputs, fast)
        rates = {k: count / v for k, v in t.items()}
        print(f"| {'+'.join(outputs)}{' fast' if fast else ''} | {rates[1]:.0f}/s | {rates[2]:.0f}/s | "
              f"{rates[4]:.0f}/s | {t[1] / t[4]:.2f}× |")


if __name__ == "__main__":
    main()
