"""Tests of vorn_parameterization.scan: every row equals the single-shape call,
failing shapes give their status with NaN/0 results, and nothing depends on
the number of threads."""

import array
import math
import os
import signal
import subprocess
import sys
import threading
import time
import unittest
from unittest import mock

import vorn_parameterization as vp
from vorn_parameterization import _memory, _pool

from _support import forbid_library_calls, hide_numpy

try:
    import numpy as np
except ImportError:
    np = None

needs_numpy = unittest.skipIf(np is None, "numpy is not importable")

ALL = ("shape", "neck", "observables", "radius_grid")
NOT_STAR_CONVEX = [2.74, -0.68, 0.28, 0.08, -0.13, 0.12, -0.13]

# (params, status of shape/radius_grid, of neck, of observables)
CASES = [
    ([1.0], 0, 0, 0),
    ([2.0, 0.0, 0.6], 0, 0, 0),
    ([1.5, 0.1, 0.2], 0, 0, 0),
    ([1.2, 0.05, 0.1, 0.02, -0.01], 0, 0, 0),
    ([], 3, 3, 3),
    ([0.0, 0.1], 3, 3, 3),
    ([1.0, 0.0, 1.5], 1, 0, 1),
    ([2.0, 0.0, 0.7496], 4, 0, 4),
    (NOT_STAR_CONVEX, 2, 0, 0),
    ([2.2, 0.2, 0.7], 0, 0, 0),
]
SHAPES = [c[0] for c in CASES]
N_GRID = 37
MASS = 240.0


def setUpModule():
    if not os.environ.get(vp.ENV_VAR):
        raise unittest.SkipTest(vp.ENV_VAR + " is not set")


def single(fn, *args):
    """(status, message, result) of one single-shape call."""
    try:
        return 0, "", fn(*args)
    except vp.VornError as e:
        return e.status, e.message, None


def as_bytes(value):
    """A canonical byte form of a scan field (NaN-exact), numpy or not."""
    if value is None:
        return b"none"
    if isinstance(value, list):
        if value and isinstance(value[0], str):
            return "\0".join(value).encode()
        return b"|".join(as_bytes(v) for v in value)
    if isinstance(value, array.array):
        return value.typecode.encode() + value.tobytes()
    return str(value.dtype).encode() + repr(value.shape).encode() + value.tobytes()


def flatten(result):
    out = {"status": as_bytes(result.status), "messages": as_bytes(result.messages)}
    for name in ALL:
        part = getattr(result, name)
        if part is not None:
            for field, value in zip(part._fields, part):
                out[name + "." + field] = as_bytes(value)
    return out


def is_nan(x):
    return isinstance(x, float) and math.isnan(x)


class Checks:
    """Row-by-row comparison against the single-shape functions (both array kinds)."""

    def check_rows(self, result, shapes, outputs):
        self.assertEqual(len(result.status), len(shapes))
        self.assertEqual(len(result.messages), len(shapes))
        for name in ALL:
            self.assertEqual(getattr(result, name) is None, name not in outputs, name)
        for i, params in enumerate(shapes):
            calls = {"shape": single(vp.shape, params, N_GRID),
                     "neck": single(vp.neck, params),
                     "observables": single(vp.observables, params, MASS),
                     "radius_grid": single(vp.radius_grid, params, N_GRID)}
            first = next(((calls[n][0], calls[n][1]) for n in outputs if calls[n][0]), (0, ""))
            self.assertEqual((int(result.status[i]), result.messages[i]), first, params)
            for name in outputs:
                status, _, expected = calls[name]
                part = getattr(result, name)
                self.assertEqual(int(part.status[i]), status, (name, params))
                getattr(self, "check_" + name)(part, i, expected, params)

    def check_shape(self, part, i, expected, params):
        got = [float(part.z_shift[i]), float(part.r_theta_0[i]), float(part.r_theta_pi[i])]
        if expected is None:
            self.assertTrue(all(map(is_nan, got)), (params, got))
        else:
            self.assertEqual(got, list(expected), params)

    def check_neck(self, part, i, expected, params):
        got = [float(part.z_neck[i]), float(part.r_neck[i])]
        if expected is None:
            self.assertEqual(int(part.neck_found[i]), 0)
            self.assertTrue(all(map(is_nan, got)), (params, got))
        else:
            self.assertEqual(int(part.neck_found[i]), int(expected.found), params)
            self.assertEqual(got, [expected.z_neck, expected.r_neck], params)

    def check_observables(self, part, i, expected, params):
        q = [float(v) for v in part.q[i]]
        self.assertEqual(len(q), 6)
        scalars = [f for f in vp.Observables._fields if f not in ("q", "neck_found")]
        got = [float(getattr(part, f)[i]) for f in scalars]
        if expected is None:
            self.assertEqual(int(part.neck_found[i]), 0)
            self.assertTrue(all(map(is_nan, got + q)), (params, got, q))
        else:
            self.assertEqual(int(part.neck_found[i]), int(expected.neck_found), params)
            self.assertEqual(got, [getattr(expected, f) for f in scalars], params)
            self.assertEqual(q, list(expected.q), params)

    def check_radius_grid(self, part, i, expected, params):
        r = [float(v) for v in part.r[i]]
        self.assertEqual(len(r), N_GRID)
        self.assertEqual([float(t) for t in part.theta],
                         [i * (math.pi / (N_GRID - 1)) for i in range(N_GRID)])
        if expected is None:
            self.assertTrue(all(map(is_nan, r + [float(part.z_shift[i])])), params)
        else:
            self.assertEqual(r, list(expected.r), params)
            self.assertEqual(float(part.z_shift[i]), expected.z_shift, params)


class ScanTests(Checks, unittest.TestCase):
    """array('d') results: numpy hidden from the package."""

    def setUp(self):
        hide_numpy(self)

    def test_every_output_matches_single_calls(self):
        for threads in (1, 3):
            result = vp.scan(SHAPES, outputs=ALL, n_grid=N_GRID, mass_number=MASS,
                             threads=threads)
            self.assertIsInstance(result, vp.Scan)
            self.check_rows(result, SHAPES, ALL)

    def test_statuses_of_the_table(self):
        result = vp.scan(SHAPES, outputs=ALL, n_grid=N_GRID, threads=2)
        self.assertEqual(list(result.shape.status), [c[1] for c in CASES])
        self.assertEqual(list(result.radius_grid.status), [c[1] for c in CASES])
        self.assertEqual(list(result.neck.status), [c[2] for c in CASES])
        self.assertEqual(list(result.observables.status), [c[3] for c in CASES])

    def test_first_failing_output_decides(self):
        # The beak shape: neck succeeds, shape fails with 1.
        result = vp.scan(SHAPES, outputs=("neck", "shape"), n_grid=N_GRID, mass_number=MASS)
        self.check_rows(result, SHAPES, ("neck", "shape"))
        result = vp.scan(SHAPES, outputs=("observables", "shape"), n_grid=N_GRID,
                         mass_number=MASS)
        self.check_rows(result, SHAPES, ("observables", "shape"))
        i = SHAPES.index(NOT_STAR_CONVEX)
        self.assertEqual(result.status[i], vp.STATUS_NOT_STAR_CONVEX)
        self.assertEqual(result.observables.status[i], 0)

    def test_result_types(self):
        result = vp.scan(SHAPES, outputs=ALL, n_grid=N_GRID)
        for column, code in ((result.status, "i"), (result.shape.z_shift, "d"),
                             (result.neck.neck_found, "i"), (result.observables.volume, "d"),
                             (result.radius_grid.theta, "d")):
            self.assertIsInstance(column, array.array)
            self.assertEqual(column.typecode, code)
        for matrix, width in ((result.observables.q, 6), (result.radius_grid.r, N_GRID)):
            self.assertIsInstance(matrix, list)
            self.assertEqual([len(row) for row in matrix], [width] * len(SHAPES))
            self.assertTrue(all(isinstance(row, array.array) for row in matrix))

    def test_default_output_is_shape(self):
        result = vp.scan([[1.0], [1.5, 0.1, 0.2]])
        self.assertIsNotNone(result.shape)
        self.assertIsNone(result.neck)
        self.assertEqual(list(result.shape.z_shift),
                         [vp.shape(p, 181).z_shift for p in ([1.0], [1.5, 0.1, 0.2])])
        self.assertEqual(vp.scan([[1.0]], "neck").neck.neck_found[0], 0)  # one name as a str

    def test_empty(self):
        result = vp.scan([], outputs=ALL, n_grid=N_GRID)
        self.assertEqual(len(result.status), 0)
        self.assertEqual(result.messages, [])
        self.assertEqual(len(result.observables.q), 0)
        self.assertEqual(len(result.radius_grid.r), 0)
        self.assertEqual(len(result.radius_grid.theta), N_GRID)

    def test_inputs_of_any_kind(self):
        shapes = ((1.5, 0.1, 0.2), array.array("d", [2.0, 0.0, 0.6]), iter([1.0]), range(1, 2))
        result = vp.scan(iter(shapes), outputs=("neck",))
        self.assertEqual(list(result.neck.neck_found), [1, 1, 0, 0])


class ThreadCountTests(unittest.TestCase):
    def test_results_do_not_depend_on_threads(self):
        # A mixed set, failures included, long enough for every block size.
        shapes = []
        for k in range(60):
            c = 0.8 + 0.04 * k
            shapes.append([c, 0.3 * math.sin(k), 0.8 * (k % 7) / 7, 0.05 * math.cos(3 * k)])
        shapes += SHAPES
        reference = flatten(vp.scan(shapes, outputs=ALL, n_grid=N_GRID, threads=1))
        self.assertGreater(len(set(reference["status"])), 1)
        for threads in (2, 5, 16, vp._scan.max_threads(), None):
            got = flatten(vp.scan(shapes, outputs=ALL, n_grid=N_GRID, threads=threads))
            for key in reference:
                self.assertEqual(got[key], reference[key], (threads, key))
        # More threads than shapes.
        few = flatten(vp.scan(shapes[:3], outputs=ALL, n_grid=N_GRID, threads=5))
        self.assertEqual(few, flatten(vp.scan(shapes[:3], outputs=ALL, n_grid=N_GRID, threads=1)))

    def test_pool_size(self):
        sizes = []
        real = _pool.run_chunks

        def recording(run, n, workers):
            sizes.append(workers)
            return real(run, n, workers)

        with mock.patch.object(_pool, "run_chunks", recording):
            vp.scan(SHAPES, threads=1)
            self.assertEqual(sizes, [])  # one thread: the calling thread does the work
            vp.scan(SHAPES, threads=4)
            self.assertEqual(sizes, [4])
            vp.scan(SHAPES[:2], threads=4)  # never more threads than shapes
            self.assertEqual(sizes, [4, 2])
        self.assertEqual(scan_threads(), [])


def scan_threads():
    """The scan's worker threads still alive (other tests may leave threads
    of their own, such as Dask's event loop, so only these count)."""
    return [t.name for t in threading.enumerate() if t.name.startswith("vorn-scan-")]


class PoolTests(unittest.TestCase):
    def test_chunks_cover_every_shape_once(self):
        for n, workers in ((1, 1), (7, 3), (1000, 4), (100003, 16)):
            seen = []
            lock = threading.Lock()

            def run(lo, hi):
                with lock:
                    seen.extend(range(lo, hi))

            _pool.run_chunks(run, n, workers)
            self.assertEqual(sorted(seen), list(range(n)), (n, workers))
            self.assertLessEqual(_pool.chunk_size(n, workers), _pool.MAX_CHUNK)

    def test_worker_error_stops_the_others_and_is_raised(self):
        calls = []

        def run(lo, hi):
            calls.append(lo)
            if lo == 0:
                raise ZeroDivisionError("first chunk")
            time.sleep(0.001)

        with self.assertRaises(ZeroDivisionError):
            _pool.run_chunks(run, 100000, 4)
        self.assertLess(len(calls), 1000)  # stopped long before the end
        self.assertEqual(scan_threads(), [])


# The child scans until interrupted, then reports how many threads are left.
INTERRUPTED_CHILD = """
import sys, threading, time
import vorn_parameterization as vp
shapes = [[1.2 + 1e-6 * i, 0.1, 0.2] for i in range(20000)]
vp.scan(shapes[:100], threads=4)   # the library loaded, pages warm
print("scanning", flush=True)
try:
    # About 7 s on 4 threads, of which reading the shapes takes 0.15 s.
    vp.scan(shapes, outputs=("shape", "radius_grid"), n_grid=2001, threads=4)
    print("finished", flush=True)
except KeyboardInterrupt:
    print("interrupted", threading.active_count(), flush=True)
# A sanitizer build of the library runs each chunk many times slower.
with open("/proc/self/maps", encoding="ascii", errors="replace") as maps:
    mapped = maps.read()
print("sanitized" if "libasan" in mapped or "libtsan" in mapped else "plain", flush=True)
"""


class InterruptTests(unittest.TestCase):
    def test_ctrl_c_stops_a_threaded_scan_promptly(self):
        env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
        child = subprocess.Popen([sys.executable, "-c", INTERRUPTED_CHILD], env=env,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            self.assertEqual(child.stdout.readline().strip(), "scanning")
            time.sleep(0.5)  # well inside the scan, which takes seconds
            sent = time.monotonic()
            child.send_signal(signal.SIGINT)
            out, err = child.communicate(timeout=60)
            waited = time.monotonic() - sent
        finally:
            if child.poll() is None:
                child.kill()
                child.wait()
        words = out.split()
        self.assertEqual(words[:2], ["interrupted", "1"], err)  # only the main thread left
        # "A fraction of a second", with room for a loaded CI machine.
        self.assertLess(waited, 20.0 if words[2:] == ["sanitized"] else 2.0)


class MemoryTests(unittest.TestCase):
    def test_huge_grid_is_refused_before_anything_runs(self):
        forbid_library_calls(self)
        started = time.monotonic()
        with self.assertRaises(MemoryError) as cm:
            vp.scan([[1.5, 0.1, 0.2]], n_grid=2 ** 31 - 1)
        self.assertLess(time.monotonic() - started, 5.0)
        self.assertIn("n_grid=2147483647", str(cm.exception))
        self.assertIn("available", str(cm.exception))

    def test_results_that_do_not_fit_are_refused(self):
        forbid_library_calls(self)
        results, per_thread = _memory.scan_bytes(10, 10 ** 6, ["radius_grid"])
        self.assertGreater(results, 10 * 8 * 10 ** 6)
        with mock.patch.object(_memory, "available_memory", return_value=results // 2):
            with self.assertRaises(MemoryError):
                vp.scan([[1.0]] * 10, outputs=("radius_grid",), n_grid=10 ** 6, threads=1)

    def test_fewer_threads_when_only_some_fit(self):
        shapes = [[1.0 + 0.01 * k, 0.1, 0.2] for k in range(40)]
        results, per_thread = _memory.scan_bytes(len(shapes), N_GRID, ["shape"])
        # Room for two threads' working arrays, not for four.
        available = (results + 2.5 * per_thread) / _memory.USABLE_FRACTION
        used = []
        real = _pool.run_chunks
        with mock.patch.object(_memory, "available_memory", return_value=available), \
                mock.patch.object(_pool, "run_chunks",
                                  lambda run, n, w: (used.append(w), real(run, n, w))):
            with self.assertWarnsRegex(RuntimeWarning, "running on 2 threads"):
                got = vp.scan(shapes, n_grid=N_GRID, threads=4)
        self.assertEqual(used, [2])
        self.assertEqual(flatten(got), flatten(vp.scan(shapes, n_grid=N_GRID, threads=1)))

    def test_available_memory_is_known_here(self):
        available = _memory.available_memory()
        if available is None:
            self.skipTest("neither /proc/meminfo nor a cgroup limit is readable")
        self.assertGreater(available, 0)


class InputValidationTests(unittest.TestCase):
    """Malformed arguments raise before the library is called."""

    def setUp(self):
        forbid_library_calls(self)

    def test_errors(self):
        cases = [
            (dict(shapes=None), TypeError),
            (dict(shapes=1.0), TypeError),
            (dict(shapes="1.0"), TypeError),
            (dict(shapes=array.array("d", [1.0])), TypeError),
            (dict(shapes=[1.0, 2.0]), TypeError),
            (dict(shapes=[[1.0], [1.0, "x"]]), TypeError),
            (dict(shapes=[[1.0]], outputs=("shape", "volume")), ValueError),
            (dict(shapes=[[1.0]], outputs=()), ValueError),
            (dict(shapes=[[1.0]], outputs=None), TypeError),
            (dict(shapes=[[1.0]], outputs=(1,)), TypeError),
            (dict(shapes=[[1.0]], n_grid=1), ValueError),
            (dict(shapes=[[1.0]], n_grid=2.0), TypeError),
            (dict(shapes=[[1.0]], n_grid=2 ** 31), ValueError),
            (dict(shapes=[[1.0]], mass_number="236"), TypeError),
            (dict(shapes=[[1.0]], mass_number=float("nan")), ValueError),
            (dict(shapes=[[1.0]], mass_number=0.0), ValueError),
            (dict(shapes=[[1.0]], mass_number=-5), ValueError),
            (dict(shapes=[[1.0]], threads=0), ValueError),
            (dict(shapes=[[1.0]], threads=1.5), TypeError),
            (dict(shapes=[[1.0]], threads=True), TypeError),
            (dict(shapes=[[1.0]], threads=30000), ValueError),
            (dict(shapes=[[1.0]], threads=vp._scan.max_threads() + 1), ValueError),
            (dict(shapes=[[1.0]], client=5), TypeError),
            (dict(shapes=[[1.0]], client="tcp://scheduler:8786"), TypeError),
            (dict(shapes=[[1.0]], outputs=("observables",), mass_number=236,
                  protons=94, neutrons=146), ValueError),
            (dict(shapes=[[1.0]], outputs=("observables",), mass_number=236, protons=93),
             ValueError),
        ]
        for kwargs, error in cases:
            with self.assertRaises(error, msg=repr(kwargs)):
                vp.scan(**kwargs)

    def test_messages_say_what_is_wanted(self):
        with self.assertRaisesRegex(TypeError, "client must be a dask.distributed.Client"):
            vp.scan([[1.0]], client=5)
        with self.assertRaisesRegex(ValueError, r"threads must lie within 1 \.\. \d+"):
            vp.scan([[1.0]], threads=30000)


class NucleusTests(unittest.TestCase):
    """The mass number of the observables follows from protons and neutrons."""

    SPLIT = [2.0, 0.0, 0.6]  # two equal fragments

    def test_mass_number_from_protons_and_neutrons(self):
        for kwargs, mass in ((dict(protons=94, neutrons=146), 240.0), (dict(), 236.0),
                             (dict(protons=94), 238.0), (dict(mass_number=100.0), 100.0),
                             (dict(mass_number=240, protons=94, neutrons=146), 240.0)):
            res = vp.scan([self.SPLIT], outputs=("observables",), **kwargs)
            got = res.observables.mass_left[0] + res.observables.mass_right[0]
            self.assertAlmostEqual(got, mass, delta=1e-9 * mass, msg=repr(kwargs))
            one = vp.observables(self.SPLIT, **kwargs)
            self.assertAlmostEqual(one.mass_left + one.mass_right, mass, delta=1e-9 * mass)

    def test_energy_and_observables_of_another_nucleus(self):
        res = vp.scan([self.SPLIT], outputs=("observables", "energy"), protons=94, neutrons=146)
        self.assertEqual(list(res.status), [0])
        self.assertAlmostEqual(res.energy.mass_number[0], 240.0)
        self.assertAlmostEqual(res.observables.mass_left[0], 120.0, delta=1e-9)

    def test_conflicts_are_refused(self):
        forbid_library_calls(self)
        with self.assertRaisesRegex(ValueError, "not protons \\+ neutrons"):
            vp.observables(self.SPLIT, mass_number=236, protons=94, neutrons=146)
        with self.assertRaises(ValueError):
            vp.scan([self.SPLIT], outputs=("energy", "observables"), mass_number=236,
                    protons=94, neutrons=146)


@needs_numpy
class NumpyScanTests(Checks, unittest.TestCase):
    def test_rows_match_single_calls(self):
        result = vp.scan(SHAPES, outputs=ALL, n_grid=N_GRID, mass_number=MASS, threads=3)
        self.check_rows(result, SHAPES, ALL)

    def test_result_types(self):
        n = len(SHAPES)
        result = vp.scan(SHAPES, outputs=ALL, n_grid=N_GRID)
        for column, dtype in ((result.status, np.int32), (result.shape.z_shift, np.float64),
                              (result.neck.neck_found, np.int32),
                              (result.observables.neck_found, np.int32),
                              (result.observables.r12, np.float64),
                              (result.radius_grid.z_shift, np.float64)):
            self.assertIsInstance(column, np.ndarray)
            self.assertEqual(column.dtype, dtype)
            self.assertEqual(column.shape, (n,))
        self.assertEqual(result.observables.q.shape, (n, 6))
        self.assertEqual(result.radius_grid.r.shape, (n, N_GRID))
        self.assertEqual(result.radius_grid.theta.shape, (N_GRID,))

    def test_two_dimensional_array(self):
        rows = [[1.5, 0.1, 0.2, 0.0], [2.0, 0.0, 0.6, 0.0], [1.0, 0.0, 1.5, 0.0],
                [0.0, 0.0, 0.0, 0.0]]
        expected = flatten(vp.scan(rows, outputs=ALL, n_grid=N_GRID, threads=1))
        block = np.array(rows)
        for shapes in (block, np.asfortranarray(block), np.hstack([block, block])[:, :4],
                       block.astype(">f8"), list(block)):
            got = flatten(vp.scan(shapes, outputs=ALL, n_grid=N_GRID, threads=2))
            self.assertEqual(got, expected)
        ints = vp.scan(np.array([[1, 0, 0], [2, 0, 0]]), outputs=("shape",))
        np.testing.assert_array_equal(ints.shape.r_theta_0, [1.0, 2.0])

    def test_zero_columns(self):
        result = vp.scan(np.zeros((3, 0)), outputs=("shape", "neck"))
        np.testing.assert_array_equal(result.status, [3, 3, 3])
        self.assertEqual(result.messages, ["Empty parameter array"] * 3)

    def test_bad_arrays(self):
        for bad, error in ((np.zeros(3), ValueError), (np.zeros((2, 2, 2)), ValueError),
                           (np.zeros((2, 2), dtype=bool), TypeError),
                           (np.zeros((2, 2), dtype=complex), TypeError)):
            with self.assertRaises(error, msg=repr(bad)):
                vp.scan(bad)

    def test_failed_rows_are_nan(self):
        result = vp.scan([[1.0], [], [1.0, 0.0, 1.5]], outputs=ALL, n_grid=N_GRID)
        self.assertTrue(np.isnan(result.radius_grid.r[1:]).all())
        self.assertFalse(np.isnan(result.radius_grid.r[0]).any())
        self.assertTrue(np.isnan(result.observables.q[1:]).all())
        np.testing.assert_array_equal(result.observables.neck_found, [0, 0, 0])
        np.testing.assert_array_equal(np.isnan(result.shape.z_shift), [False, True, True])


class FastPathTests(unittest.TestCase):
    """fast=True: the statuses, messages and placements of the exact path,
    radii within 1e-13 relative (docs/fast_path.md)."""

    SHAPES = SHAPES + [[1.8, 0.08, 0.22, 0.02, 0.01], [2.4, 0.1, 0.45, 0.01, 0.02, 0.003]]

    def test_scan(self):
        outputs = ("shape", "radius_grid")
        exact = vp.scan(self.SHAPES, outputs=outputs, n_grid=N_GRID, threads=2)
        fast = vp.scan(self.SHAPES, outputs=outputs, n_grid=N_GRID, threads=2, fast=True)
        self.assertEqual(list(fast.status), list(exact.status))
        self.assertEqual(fast.messages, exact.messages)
        self.assertEqual(as_bytes(fast.shape.z_shift), as_bytes(exact.shape.z_shift))
        self.assertEqual(as_bytes(fast.radius_grid.z_shift), as_bytes(exact.radius_grid.z_shift))
        for i, status in enumerate(exact.status):
            for a, b in zip(fast.radius_grid.r[i], exact.radius_grid.r[i]):
                if status:
                    self.assertTrue(is_nan(float(a)) and is_nan(float(b)))
                else:
                    self.assertLessEqual(abs(a - b), 1e-13 * b, self.SHAPES[i])

    def test_single_shape_functions(self):
        for params in self.SHAPES:
            exact = single(vp.radius_grid, params, N_GRID)
            fast = single(vp.radius_grid, params, N_GRID, True)
            self.assertEqual(fast[:2], exact[:2], params)
            self.assertEqual(single(vp.shape, params, N_GRID, True), single(vp.shape, params, N_GRID))
            if exact[2] is None:
                continue
            self.assertEqual(fast[2].z_shift, exact[2].z_shift)
            for a, b in zip(fast[2].r, exact[2].r):
                self.assertLessEqual(abs(a - b), 1e-13 * b, params)
            thetas = [0.0, 0.5, 1.5, 3.0]
            r_exact = vp.radius_at(params, thetas, exact[2].z_shift)
            r_fast = vp.radius_at(params, thetas, exact[2].z_shift, fast=True)
            for a, b in zip(r_fast.r, r_exact.r):
                self.assertLessEqual(abs(a - b), 1e-13 * b, params)
        with self.assertRaises(TypeError):
            vp.radius_grid(SHAPES[0], N_GRID, fast=1)
        with self.assertRaises(TypeError):
            vp.scan(SHAPES, fast="yes")


@needs_numpy
class TwoDimensionalInputTests(unittest.TestCase):
    """A 2-D array given to a single-shape function is a scan of its rows."""

    def test_rows_as_scan_gives_them(self):
        width = max(len(p) for p in SHAPES)
        block = np.array([p + [0.0] * (width - len(p)) for p in SHAPES if p])
        scanned = vp.scan(block, outputs=ALL, n_grid=N_GRID, mass_number=MASS)
        for name, got in (("shape", vp.shape(block, N_GRID)),
                          ("radius_grid", vp.radius_grid(block, N_GRID)),
                          ("neck", vp.neck(block)),
                          ("observables", vp.observables(block, MASS))):
            expected = getattr(scanned, name)
            self.assertEqual(type(got), type(expected))
            for field, a, b in zip(got._fields, got, expected):
                self.assertEqual(as_bytes(a), as_bytes(b), (name, field))
        fast = vp.radius_grid(block, N_GRID, fast=True)
        np.testing.assert_array_equal(fast.status, scanned.radius_grid.status)


if __name__ == "__main__":
    unittest.main(verbosity=2)
