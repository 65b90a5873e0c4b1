"""scan(..., client=...) on a dask.distributed LocalCluster of worker
processes: the result equals the local scan, also when a worker is killed in
the middle.  Skipped without dask.distributed (optional)."""

import os
import signal
import threading
import time
import unittest
import unittest.mock

import vorn_parameterization as vp
from vorn_parameterization import _distributed

try:
    import numpy as np
    from distributed import Client, LocalCluster
except ImportError:
    Client = None

from test_scan import ALL, SHAPES, flatten

N_GRID = 37


def setUpModule():
    if Client is None:
        raise unittest.SkipTest("dask.distributed is not importable")
    if not os.environ.get(vp.ENV_VAR):
        raise unittest.SkipTest(vp.ENV_VAR + " is not set")


def sanitized():
    with open("/proc/self/maps", encoding="ascii", errors="replace") as maps:
        mapped = maps.read()
    return "libasan" in mapped or "libtsan" in mapped


def mixed_shapes(n):
    """Valid shapes, necks, failures of every kind, ragged lengths."""
    shapes = [[0.9 + 1.9 * k / n, 0.3 * np.sin(k), 0.8 * (k % 7) / 7, 0.05 * np.cos(3 * k)]
              for k in range(n)]
    return shapes + SHAPES


class DaskScanTests(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.cluster = LocalCluster(n_workers=3, threads_per_worker=1, processes=True,
                                   dashboard_address=None)
        cls.client = Client(cls.cluster)

    @classmethod
    def tearDownClass(cls):
        cls.client.close()
        cls.cluster.close()

    def test_same_result_as_the_local_scan(self):
        shapes = mixed_shapes(1500)
        local = vp.scan(shapes, outputs=ALL, n_grid=N_GRID)
        for batch in (None, 7):  # default batches, and many small ones
            with unittest.mock.patch.object(_distributed, "MIN_BATCH", batch or 256):
                remote = vp.scan(shapes, outputs=ALL, n_grid=N_GRID, client=self.client)
            self.assertEqual(flatten(remote), flatten(local), batch)
        array = np.array([s for s in shapes if len(s) == 4])
        self.assertEqual(flatten(vp.scan(array, outputs=("observables",), client=self.client)),
                         flatten(vp.scan(array, outputs=("observables",))))

    def test_nucleus_on_the_cluster(self):
        # The workers take the mass number as the local scan does: from
        # protons and neutrons, or one of its own.
        shapes = [[2.0, 0.0, 0.6], [1.6, 0.05, 0.25]]
        for kwargs in (dict(mass_number=100.0), dict(protons=94, neutrons=146),
                       dict(outputs=("observables", "energy"), protons=94, neutrons=146)):
            options = dict(dict(outputs=("observables",)), **kwargs)
            self.assertEqual(flatten(vp.scan(shapes, client=self.client, **options)),
                             flatten(vp.scan(shapes, **options)), kwargs)

    def test_grid_dataset_on_the_cluster(self):
        axes = {"c": np.linspace(0.8, 2.8, 9), "a4": np.linspace(-0.2, 0.9, 7)}
        remote = vp.scan_grid(axes, {"a3": 0.1}, outputs=ALL, n_grid=N_GRID, client=self.client)
        local = vp.scan_grid(axes, {"a3": 0.1}, outputs=ALL, n_grid=N_GRID)
        self.assertTrue(remote.identical(local))

    def test_a_worker_killed_mid_scan_loses_nothing(self):
        # Long enough to kill a worker in the middle; a sanitizer build of the
        # library is many times slower per shape.
        shapes = mixed_shapes(400 if sanitized() else 3000)
        outputs = ("shape", "radius_grid")
        local = vp.scan(shapes, outputs=outputs, n_grid=1001)
        pids = self.client.run(os.getpid)
        result, error = [], []

        def remote_scan():
            try:
                with unittest.mock.patch.object(_distributed, "MIN_BATCH", 50):
                    result.append(vp.scan(shapes, outputs=outputs, n_grid=1001,
                                          client=self.client))
            except BaseException as exc:  # reported below
                error.append(exc)

        worker = threading.Thread(target=remote_scan)
        worker.start()
        # Kill a worker that is busy with a batch, while the scan is running.
        deadline = time.monotonic() + 30
        victim = None
        while victim is None and time.monotonic() < deadline and worker.is_alive():
            busy = [w for w, tasks in self.client.processing().items() if tasks and w in pids]
            victim = busy[0] if busy else None
            time.sleep(0.02)
        self.assertIsNotNone(victim, "no worker was ever busy")
        self.assertTrue(worker.is_alive(), "the scan ended before a worker could be killed")
        os.kill(pids[victim], signal.SIGKILL)
        worker.join(120)
        self.assertFalse(error, error)
        self.assertEqual(flatten(result[0]), flatten(local))
        # The nanny replaced the worker: the cluster is whole again.
        self.client.wait_for_workers(3, timeout=30)


if __name__ == "__main__":
    unittest.main(verbosity=2)
