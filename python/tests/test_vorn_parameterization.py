"""Tests of the vorn_parameterization package (stock python3; numpy optional).

Run with the package on sys.path and the library named by
VORN_PARAMETERIZATION_LIBRARY:

    VORN_PARAMETERIZATION_LIBRARY=.../libvorn_parameterization.so \
    PYTHONPATH=python python3 -m unittest discover -s python/tests -v

The numpy tests are skipped when numpy cannot be imported; every other test
runs the array('d') code path even when numpy is present.
"""

import array
import ctypes
import fractions
import math
import os
import pickle
import re
import subprocess
import sys
import threading
import unittest
from unittest import mock

import vorn_parameterization as vp
from vorn_parameterization import _core, _memory

from _support import forbid_library_calls, hide_numpy

try:
    import numpy as np
except ImportError:
    np = None

needs_numpy = unittest.skipIf(np is None, "numpy is not importable")

SPHERE = [1.0]
TWO_BULGES = [2.0, 0.0, 0.6]
ASYM = [1.5, 0.1, 0.2]
BEAK = [1.0, 0.0, 1.5]  # f(0) = 1 - a2 - a4 < 0


def setUpModule():
    if not os.environ.get(vp.ENV_VAR):
        raise unittest.SkipTest(vp.ENV_VAR + " is not set")


class WithoutNumpy(unittest.TestCase):
    """Runs every test with numpy hidden from the package (array('d') results)."""

    def setUp(self):
        hide_numpy(self)

    def assertDoubleArray(self, a, n):
        self.assertIsInstance(a, array.array)
        self.assertEqual(a.typecode, "d")
        self.assertEqual(len(a), n)


class CoefficientTests(WithoutNumpy):
    def test_a2(self):
        self.assertEqual(vp.a2(SPHERE), 0.0)
        self.assertEqual(vp.a2([1.5, 0.0, 0.75]), 0.25)
        self.assertAlmostEqual(vp.a2([1.5, 0.0, 0.75, 0.0, 0.5]), 0.15, delta=1e-15)
        self.assertEqual(vp.a2([]), 0.0)
        self.assertIsInstance(vp.a2(SPHERE), float)

    def test_z_shift(self):
        k = 0.477464829275686
        self.assertEqual(vp.z_shift(SPHERE), 0.0)
        self.assertEqual(vp.z_shift([1.0, 0.25]), 0.25 * k)
        self.assertEqual(vp.z_shift([2.0, 0.1]), (2.0 * k) * 0.1)
        self.assertEqual(vp.z_shift([]), 0.0)
        self.assertEqual(vp.z_shift([0.0, 0.5]), 0.0)

    def test_any_sequence(self):
        expected = vp.a2([1.5, 0.0, 0.75])
        for params in ((1.5, 0.0, 0.75), [1.5, 0, 0.75], (x for x in [1.5, 0.0, 0.75]),
                       array.array("d", [1.5, 0.0, 0.75]), array.array("f", [1.5, 0.0, 0.75]),
                       array.array("i", [3, 0, 1]), range(3),
                       [fractions.Fraction(3, 2), 0, fractions.Fraction(3, 4)],
                       memoryview(array.array("d", [1.5, 0.0, 0.75]))):
            value = vp.a2(params)
            if isinstance(params, array.array) and params.typecode == "i":
                self.assertEqual(value, 1.0 / 3.0)
            elif isinstance(params, range):
                self.assertEqual(value, 2.0 / 3.0)
            else:
                self.assertEqual(value, expected, params)

    def test_array_d_is_not_copied(self):
        a = array.array("d", [1.5, 0.0, 0.75])
        converted = _core._as_doubles(a, "params")
        self.assertEqual(ctypes.addressof(converted.ptr), a.buffer_info()[0])
        del converted
        a.append(1.0)  # the buffer export has ended: the array is resizable again


class RhoProfileTests(WithoutNumpy):
    def test_sphere(self):
        prof = vp.rho_profile(SPHERE, 3)
        self.assertIsInstance(prof, vp.RhoProfile)
        self.assertEqual(prof._fields, ("z", "rho", "drho_dz"))
        for a in prof:
            self.assertDoubleArray(a, 3)
        self.assertEqual(list(prof.z), [-1.0, 0.0, 1.0])
        self.assertEqual(list(prof.rho), [0.0, 1.0, 0.0])
        self.assertEqual([abs(v) for v in prof.drho_dz], [0.0, 0.0, 0.0])
        z, rho, drho = prof  # unpacks like a tuple
        self.assertIs(z, prof.z)

    def test_prolate(self):
        prof = vp.rho_profile([2.0], 5)
        self.assertEqual(prof.z[0], -2.0)
        self.assertAlmostEqual(prof.rho[2], math.sqrt(0.5), delta=1e-15)

    def test_centre_of_mass_placement(self):
        prof = vp.rho_profile(ASYM, 11)
        zs = vp.z_shift(ASYM)
        self.assertEqual(prof.z[0], zs - 1.5)
        self.assertAlmostEqual(prof.z[10], zs + 1.5, delta=1e-14)

    def test_bad_counts_reach_the_library(self):
        for n in (1, 0, -1, -(2 ** 31)):
            with self.assertRaises(vp.VornError) as cm:
                vp.rho_profile(SPHERE, n)
            self.assertEqual(cm.exception.status, 5)
            self.assertEqual(cm.exception.status, vp.STATUS_BAD_COUNT)
            self.assertEqual(cm.exception.message, "n_z must be >= 2")
            self.assertEqual(cm.exception.function, "vorn_compute_rho_profile")
            self.assertIn("n_z must be >= 2", str(cm.exception))

    def test_invalid_params(self):
        with self.assertRaises(vp.VornError) as cm:
            vp.rho_profile([], 5)
        self.assertEqual((cm.exception.status, cm.exception.message), (3, "Empty parameter array"))
        with self.assertRaises(vp.VornError) as cm:
            vp.rho_profile([1e-10], 5)
        self.assertEqual((cm.exception.status, cm.exception.message),
                         (3, "Elongation c must be positive"))
        self.assertEqual(len(vp.rho_profile([2e-10], 5).z), 5)


class RadiusAtTests(WithoutNumpy):
    def test_unit_sphere(self):
        thetas = [0.0, 0.4, math.pi / 2, 2.9, math.pi]
        res = vp.radius_at(SPHERE, thetas, 0.0)
        self.assertIsInstance(res, vp.Radii)
        self.assertEqual(res._fields, ("r", "dr_dtheta"))
        self.assertDoubleArray(res.r, 5)
        self.assertDoubleArray(res.dr_dtheta, 5)
        for r, d in zip(*res):
            self.assertAlmostEqual(r, 1.0, delta=1e-12)
            self.assertAlmostEqual(d, 0.0, delta=1e-9)

    def test_prolate_spheroid(self):
        res = vp.radius_at([2.0], (0.0, math.pi / 2, 0.7, math.pi), 0)
        self.assertEqual(res.r[0], 2.0)
        self.assertAlmostEqual(res.r[1], 1 / math.sqrt(2), delta=1e-12)
        expected = 1 / math.sqrt(2 * math.sin(0.7) ** 2 + math.cos(0.7) ** 2 / 4)
        self.assertAlmostEqual(res.r[2], expected, delta=1e-12)
        self.assertEqual(res.r[3], 2.0)

    def test_shift(self):
        res = vp.radius_at([2.0], [0.0, math.pi], -3.0)
        self.assertEqual(list(res.r), [-1.0, 5.0])

    def test_empty_thetas(self):
        with self.assertRaises(vp.VornError) as cm:
            vp.radius_at(SPHERE, [], 0.0)
        self.assertEqual(cm.exception.status, 5)
        self.assertTrue(cm.exception.message)

    def test_unusable_params_give_unit_radius(self):
        res = vp.radius_at([], [0.1, 0.2], 0.0)
        self.assertEqual(list(res.r), [1.0, 1.0])
        self.assertEqual(list(res.dr_dtheta), [0.0, 0.0])


class ShapeTests(WithoutNumpy):
    def test_sphere(self):
        s = vp.shape(SPHERE, 101)
        self.assertIsInstance(s, vp.Shape)
        self.assertEqual(s._fields, ("z_shift", "r_theta_0", "r_theta_pi"))
        self.assertEqual(s, (0.0, 1.0, 1.0))
        self.assertIsInstance(s.z_shift, float)

    def test_tip_distances(self):
        s = vp.shape(ASYM, 201)
        self.assertEqual(s.r_theta_0, s.z_shift + 1.5)
        self.assertEqual(s.r_theta_pi, abs(s.z_shift - 1.5))

    def test_failures(self):
        cases = [
            (SPHERE, 1, 5, "n_rho_grid must be >= 2"),
            (SPHERE, 0, 5, "n_rho_grid must be >= 2"),
            (SPHERE, -4, 5, "n_rho_grid must be >= 2"),
            ([], 11, 3, "Empty parameter array"),
            ([0.0], 11, 3, "Elongation c must be positive, got:   0.0000E+00"),
            (BEAK, 2, 4, "Shape too close to beak singularity: f_min = "),
            (BEAK, 101, 1, "Invalid shape: rho <= 0 at z = "),
        ]
        for params, n, status, text in cases:
            with self.assertRaises(vp.VornError) as cm:
                vp.shape(params, n)
            self.assertEqual(cm.exception.status, status, (params, n))
            self.assertTrue(cm.exception.message.startswith(text), cm.exception.message)
            self.assertEqual(cm.exception.function, "vorn_compute_shape")


class NeckTests(WithoutNumpy):
    def test_two_bulges(self):
        n = vp.neck(TWO_BULGES)
        self.assertIsInstance(n, vp.Neck)
        self.assertEqual(n._fields, ("found", "z_neck", "r_neck"))
        self.assertIs(n.found, True)
        self.assertAlmostEqual(n.z_neck, 0.0, delta=1e-12)
        self.assertAlmostEqual(n.r_neck, math.sqrt(0.1), delta=1e-12)

    def test_no_neck(self):
        self.assertEqual(vp.neck(SPHERE), (False, 0.0, 0.0))
        self.assertIs(vp.neck(SPHERE).found, False)

    def test_invalid(self):
        for params in ([], [1e-10], [-1.0]):
            with self.assertRaises(vp.VornError) as cm:
                vp.neck(params)
            self.assertEqual(cm.exception.status, 3)
            self.assertTrue(cm.exception.message)


class RadiusGridTests(WithoutNumpy):
    def test_unit_sphere(self):
        g = vp.radius_grid(SPHERE, 5)
        self.assertIsInstance(g, vp.RadiusGrid)
        self.assertEqual(g._fields, ("theta", "r", "z_shift"))
        self.assertDoubleArray(g.theta, 5)
        self.assertDoubleArray(g.r, 5)
        self.assertEqual(g.z_shift, 0.0)
        for r in g.r:
            self.assertAlmostEqual(r, 1.0, delta=1e-12)
        self.assertEqual(g.theta[0], 0.0)
        self.assertEqual(g.theta[4], math.pi)
        self.assertEqual(list(g.theta), [i * (math.pi / 4) for i in range(5)])

    def test_consistent_with_shape_and_radius_at(self):
        n = 33
        g = vp.radius_grid(ASYM, n)
        s = vp.shape(ASYM, n)
        self.assertEqual(g.z_shift, s.z_shift)
        self.assertEqual(g.r[0], s.r_theta_0)
        self.assertEqual(g.r[-1], s.r_theta_pi)
        res = vp.radius_at(ASYM, g.theta, g.z_shift)
        for i in range(1, n - 1):
            self.assertAlmostEqual(g.r[i], res.r[i], delta=1e-12)

    def test_failures(self):
        with self.assertRaises(vp.VornError) as cm:
            vp.radius_grid(SPHERE, 1)
        self.assertEqual((cm.exception.status, cm.exception.message), (5, "n_grid must be >= 2"))
        with self.assertRaises(vp.VornError) as cm:
            vp.radius_grid(SPHERE, -1)
        self.assertEqual(cm.exception.status, 5)
        with self.assertRaises(vp.VornError) as cm:
            vp.radius_grid([], 4)
        self.assertEqual((cm.exception.status, cm.exception.message), (3, "Empty parameter array"))
        with self.assertRaises(vp.VornError) as cm:
            vp.radius_grid(BEAK, 5)
        self.assertIn(cm.exception.status, (1, 4))


class InputValidationTests(WithoutNumpy):
    """Malformed input raises TypeError/ValueError and never reaches the library."""

    def setUp(self):
        super().setUp()
        forbid_library_calls(self)

    def test_params_type(self):
        for bad in (None, 1.0, 3, "1.0", b"\x01", bytearray(8), {1.0: 2.0}, {1.0},
                    [1.0, "2"], [1.0, None], [True], [1.0, 1j], object()):
            for call in (lambda p: vp.a2(p), lambda p: vp.z_shift(p),
                         lambda p: vp.rho_profile(p, 3), lambda p: vp.radius_at(p, [0.0], 0.0),
                         lambda p: vp.shape(p, 11), lambda p: vp.neck(p),
                         lambda p: vp.radius_grid(p, 5), lambda p: vp.observables(p)):
                with self.assertRaises(TypeError, msg=repr(bad)):
                    call(bad)

    def test_params_value(self):
        with self.assertRaises(ValueError):
            vp.a2([10 ** 400])
        with self.assertRaises(ValueError):
            vp.radius_at(SPHERE, [0.0], 10 ** 400)

    def test_thetas_type(self):
        for bad in (None, 0.5, "0.5", [0.5, "x"]):
            with self.assertRaises(TypeError):
                vp.radius_at(SPHERE, bad, 0.0)

    def test_z_shift_type(self):
        for bad in (None, "0", [0.0], True, 1j):
            with self.assertRaises(TypeError):
                vp.radius_at(SPHERE, [0.0], bad)

    def test_count_type(self):
        for bad in (3.0, "3", None, True, [3], 3 + 0j, fractions.Fraction(3)):
            for call in (vp.rho_profile, vp.shape, vp.radius_grid):
                with self.assertRaises(TypeError, msg=repr(bad)):
                    call(SPHERE, bad)

    def test_count_range(self):
        for bad in (2 ** 31, -(2 ** 31) - 1, 10 ** 20):
            for call in (vp.rho_profile, vp.shape, vp.radius_grid):
                with self.assertRaises(ValueError, msg=repr(bad)):
                    call(SPHERE, bad)

    def test_count_accepts_index_types(self):
        class Three:
            def __index__(self):
                return 3
        self.assertEqual(_core._as_count(Three(), "n"), 3)
        self.assertEqual(_core._as_count(2 ** 31 - 1, "n"), 2 ** 31 - 1)
        self.assertEqual(_core._as_count(-(2 ** 31), "n"), -(2 ** 31))


# Every single-shape entry with a count, as (call with that count, the
# count's name in the refusal).
COUNTED_CALLS = [
    (lambda n: vp.rho_profile(ASYM, n), "n_z"),
    (lambda n: vp.shape(ASYM, n), "n_rho_grid"),
    (lambda n: vp.shape(ASYM, n, fast=True), "n_rho_grid"),
    (lambda n: vp.radius_grid(ASYM, n), "n_grid"),
    (lambda n: vp.radius_grid(ASYM, n, fast=True), "n_grid"),
    (lambda n: vp.radius_at(ASYM, array.array("d", bytes(8 * n)), 0.0), "len(thetas)"),
]


class MemoryGuardTests(WithoutNumpy):
    """A count too large for the machine is refused before anything is
    allocated, with the estimate scan() uses, instead of growing until the
    kernel's out-of-memory killer ends the interpreter."""

    def test_refused_before_the_library_is_called(self):
        forbid_library_calls(self)
        n = 10 ** 6
        need = _memory.call_bytes(n)
        with mock.patch.object(_memory, "available_memory", return_value=need // 2):
            for call, count_name in COUNTED_CALLS:
                with self.assertRaises(MemoryError, msg=count_name) as cm:
                    call(n)
                self.assertIn("%s=%d" % (count_name, n), str(cm.exception))
                self.assertIn("available", str(cm.exception))

    def test_small_counts_read_nothing(self):
        # Below the threshold no file of /proc is read: a call stays cheap.
        with mock.patch.object(_memory, "available_memory",
                               side_effect=AssertionError("memory was looked up")):
            for call, _ in COUNTED_CALLS:
                call(181)

    def test_address_space_limit_is_honoured(self):
        # Under ulimit -v the largest counts used to abort the interpreter
        # (shape) or fail inside numpy without naming the request.
        script = (
            "import resource, sys, vorn_parameterization as vp\n"
            "vm = [int(l.split()[1]) * 1024 for l in open('/proc/self/status')"
            " if l.startswith('VmSize:')][0]\n"
            "resource.setrlimit(resource.RLIMIT_AS, (vm + 512 * 2 ** 20, resource.RLIM_INFINITY))\n"
            "for call in (lambda: vp.shape([1.5], 2 ** 31 - 1),"
            " lambda: vp.rho_profile([1.5], 2 ** 31 - 1)):\n"
            "    try:\n"
            "        call()\n"
            "    except MemoryError as e:\n"
            "        print(e)\n")
        done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                              timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = done.stdout.splitlines()
        self.assertEqual(len(lines), 2, done.stdout)
        self.assertIn("shape with n_rho_grid=2147483647 needs about", lines[0])
        self.assertIn("rho_profile with n_z=2147483647 needs about", lines[1])


class ErrorTests(unittest.TestCase):
    def test_vorn_error(self):
        e = vp.VornError(5, "n_z must be >= 2", "vorn_compute_rho_profile")
        self.assertIsInstance(e, RuntimeError)
        self.assertEqual((e.status, e.message, e.function), (5, "n_z must be >= 2",
                                                             "vorn_compute_rho_profile"))
        e2 = pickle.loads(pickle.dumps(e))
        self.assertEqual((e2.status, e2.message, e2.function), (e.status, e.message, e.function))
        self.assertEqual(str(e2), str(e))

    def test_heap_exhaustion_is_a_memory_error(self):
        # Status 6: the library had no heap for the request; both handlers see it.
        library = mock.Mock()
        library.vorn_compute_shape.return_value = vp.STATUS_NO_MEMORY
        with mock.patch.object(_core._library, "get_library", return_value=library):
            with self.assertRaises(MemoryError) as cm:
                vp.shape(ASYM, 181)
        self.assertIsInstance(cm.exception, vp.VornError)
        self.assertEqual(cm.exception.status, 6)
        self.assertEqual(vp.STATUS_NO_MEMORY, 6)

    def test_status_constants_match_header(self):
        self.assertEqual((vp.STATUS_OK, vp.STATUS_INVALID_GRID, vp.STATUS_NOT_STAR_CONVEX,
                          vp.STATUS_INVALID_PARAMS, vp.STATUS_BEAK, vp.STATUS_BAD_COUNT,
                          vp.STATUS_NO_MEMORY),
                         (0, 1, 2, 3, 4, 5, 6))
        # Every status the header defines has its constant and a description.
        header = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir,
                              "include", "vorn_parameterization.h")
        with open(header) as f:
            defined = dict(re.findall(r"#define VORN_(STATUS_\w+) (\d+)", f.read()))
        self.assertIn("STATUS_BAD_COUNT", defined)
        for name, value in defined.items():
            self.assertEqual(getattr(vp, name), int(value), name)
            if value != "0":
                self.assertIn(int(value), vp.STATUS_DESCRIPTIONS, name)
        self.assertIn(vp.STATUS_NO_MEMORY, vp.STATUS_DESCRIPTIONS)

    def test_library_version_is_the_headers(self):
        header = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir,
                              "include", "vorn_parameterization.h")
        with open(header) as f:
            text = f.read()
        expected = [int(re.search(r"#define VORN_PARAMETERIZATION_VERSION_%s (\d+)" % part,
                                  text).group(1)) for part in ("MAJOR", "MINOR", "PATCH")]
        v = vp.library_version()
        self.assertEqual(tuple(v), tuple(expected))
        self.assertEqual((v.major, v.minor, v.patch), tuple(expected))
        self.assertEqual(str(v), "%d.%d.%d" % tuple(expected))
        self.assertEqual(v.major, int(vp.__version__.split(".")[0]))

    def test_docstrings_give_units(self):
        for fn in (vp.z_shift, vp.rho_profile, vp.radius_at, vp.shape, vp.neck, vp.radius_grid,
                   vp.observables, vp.scan):
            self.assertIn("R0", fn.__doc__, fn.__name__)
        for fn in (vp.radius_at, vp.radius_grid):
            self.assertIn("rad", fn.__doc__, fn.__name__)
        self.assertIn("dimensionless", vp.a2.__doc__)


@needs_numpy
class NumpyTests(unittest.TestCase):
    def test_results_are_ndarrays(self):
        prof = vp.rho_profile(SPHERE, 3)
        for a in prof:
            self.assertIsInstance(a, np.ndarray)
            self.assertEqual(a.dtype, np.float64)
        np.testing.assert_array_equal(prof.z, [-1.0, 0.0, 1.0])
        np.testing.assert_array_equal(prof.rho, [0.0, 1.0, 0.0])
        res = vp.radius_at(SPHERE, np.linspace(0, np.pi, 7), 0.0)
        self.assertIsInstance(res.r, np.ndarray)
        np.testing.assert_allclose(res.r, 1.0, atol=1e-12)
        g = vp.radius_grid(SPHERE, 5)
        self.assertIsInstance(g.theta, np.ndarray)
        self.assertIsInstance(g.r, np.ndarray)
        np.testing.assert_array_equal(g.theta, [i * (math.pi / 4) for i in range(5)])
        np.testing.assert_allclose(g.r, 1.0, atol=1e-12)

    def test_float64_input_not_copied(self):
        a = np.array([1.5, 0.0, 0.75])
        converted = _core._as_doubles(a, "params")
        self.assertIs(converted.keep, a)
        self.assertEqual(ctypes.cast(converted.ptr, ctypes.c_void_p).value, a.ctypes.data)
        ro = np.array([1.5, 0.0, 0.75])
        ro.flags.writeable = False
        self.assertIs(_core._as_doubles(ro, "params").keep, ro)
        self.assertEqual(vp.a2(ro), 0.25)

    def test_other_arrays_converted(self):
        base = np.array([1.5, 9.0, 0.0, 9.0, 0.75])
        strided = base[::2]
        self.assertFalse(strided.flags.c_contiguous)
        self.assertEqual(vp.a2(strided), 0.25)
        self.assertEqual(vp.a2(np.array([3, 0, 1])), 1.0 / 3.0)
        self.assertEqual(vp.a2(np.array([1.5, 0.0, 0.75], dtype=np.float32)), 0.25)
        self.assertEqual(vp.a2(np.array([1.5, 0.0, 0.75], dtype=">f8")), 0.25)
        self.assertEqual(vp.a2(np.array([], dtype=np.float64)), 0.0)
        self.assertEqual(vp.a2([np.float64(1.5), np.int64(0), np.float32(0.75)]), 0.25)
        thetas = np.linspace(0, np.pi, 9)
        np.testing.assert_array_equal(vp.radius_at(ASYM, thetas[::2], 0.1).r,
                                      vp.radius_at(ASYM, thetas[::2].copy(), 0.1).r)
        self.assertEqual(vp.radius_at(ASYM, [0.0], np.float64(0.25)).r[0], 0.25 + 1.5)
        self.assertEqual(vp.rho_profile(SPHERE, np.int32(3)).z.shape, (3,))

    def test_bad_arrays(self):
        with self.assertRaises(ValueError):
            vp.a2(np.zeros((2, 2)))
        with self.assertRaises(ValueError):
            vp.a2(np.array(1.0))
        with self.assertRaises(TypeError):
            vp.a2(np.array([1.0 + 0j]))
        with self.assertRaises(TypeError):
            vp.a2(np.array([True]))
        with self.assertRaises(TypeError):
            vp.a2(np.array(["1.0"]))
        with self.assertRaises(TypeError):
            vp.rho_profile(SPHERE, np.float64(3.0))


class ThreadTests(WithoutNumpy):
    def test_concurrent_calls_agree(self):
        ref = vp.radius_grid(ASYM, 64)
        errors = []

        def worker():
            for _ in range(20):
                g = vp.radius_grid(ASYM, 64)
                if list(g.r) != list(ref.r) or g.z_shift != ref.z_shift:
                    errors.append(g.z_shift)

        threads = [threading.Thread(target=worker) for _ in range(8)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(errors, [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
