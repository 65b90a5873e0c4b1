#!/usr/bin/env python3
"""Shapes per second of a grid scan on 1, 2 and 4 Dask workers (one thread
each, LocalCluster of processes), on local threads of the Python package, and
in the threaded vorn tool, with the same shapes and outputs; and the overhead
per point of each engine against the tool at the same number of cores.

    taskset -c 10-13 python3 bench/dask_scan.py build/release/tools/vorn/vorn

Needs numpy, xarray and dask.distributed; the library is found as usual
(VORN_PARAMETERIZATION_LIBRARY, the build tree, ...).  Prints a Markdown table.
"""

import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir, "python"))

import numpy as np  # noqa: E402
import vorn_parameterization as vp  # noqa: E402

AXES = {"c": np.linspace(1.0, 2.6, 250), "a4": np.linspace(-0.1, 0.5, 160)}  # 40,000 shapes
FIXED = {"a3": 0.05}
OUTPUTS = ("shape", "neck", "observables")
TOOL_ARGS = ["--grid", "c=1.0:2.6:250", "--grid", "a4=-0.1:0.5:160", "--set", "a3=0.05",
             "--outputs", "status,shape,neck,observables", "-f", "hdf5"]
REPEATS = 3


def best_rate(run):
    n = AXES["c"].size * AXES["a4"].size
    return max(n / timed(run) for _ in range(REPEATS))


def timed(run):
    t = time.perf_counter()
    run()
    return time.perf_counter() - t


def tool_rate(tool, threads, tmp):
    out = os.path.join(tmp, "pes.h5")

    def run():
        if os.path.exists(out):
            os.unlink(out)
        subprocess.run([tool, "scan", *TOOL_ARGS, "--threads", str(threads), "-o", out],
                       check=True, capture_output=True)
    return best_rate(run)


def dask_rate(workers):
    from distributed import Client, LocalCluster
    with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                      dashboard_address=None) as cluster, Client(cluster) as client:
        vp.scan([[1.0]], client=client)  # workers up, library loaded
        return best_rate(lambda: vp.scan_grid(AXES, FIXED, outputs=OUTPUTS, client=client))


def main():
    tool = sys.argv[1]
    rows = []
    with tempfile.TemporaryDirectory() as tmp:
        for cores in (1, 2, 4):
            t = tool_rate(tool, cores, tmp)
            threads = best_rate(lambda: vp.scan_grid(AXES, FIXED, outputs=OUTPUTS, threads=cores))
            d = dask_rate(cores)
            rows.append((cores, t, threads, d))
    base_tool = rows[0][1]
    base_dask = rows[0][3]
    print("| cores | vorn scan (threads) | Python scan (threads) | Python scan on Dask (workers) "
          "| Dask parallel efficiency | Dask overhead per point vs the tool "
          "| vs Python threads |")
    print("|---:|---:|---:|---:|---:|---:|---:|")
    for cores, t, threads, d in rows:
        print("| %d | %.0f | %.0f | %.0f | %.0f %% | %.1f µs | %.1f µs |"
              % (cores, t, threads, d, 100.0 * d / (cores * base_dask),
                 (cores / d - cores / t) * 1e6, (cores / d - cores / threads) * 1e6))
    print("\n(shapes/s; overhead = core time per point on Dask minus in the tool; "
          "tool 1-core rate %.0f shapes/s = %.1f µs per point)" % (base_tool, 1e6 / base_tool))


if __name__ == "__main__":
    main()
