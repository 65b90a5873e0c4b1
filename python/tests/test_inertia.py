"""Tests of vorn_parameterization.inertia (vorn_compute_inertia).

Checked against the spheroid's closed form M_cc = (1 + 1/(2c^3))/5 in
M R0^2, the unit conversion written out here, symmetry, the mirror image
a3 -> -a3 (odd-even cross terms change sign, nothing else), the naming of
coordinates by name or index, and the refusal of unusable arguments.
"""

import math
import os
import unittest

import vorn_parameterization as vp


def setUpModule():
    if not os.environ.get(vp.ENV_VAR):
        raise unittest.SkipTest(vp.ENV_VAR + " is not set")


def entry(m, i, j):
    return m[i][j]


class InertiaTest(unittest.TestCase):
    def test_spheroid_closed_form_in_both_units(self):
        for c in (0.5, 1.0, 1.7, 3.0):
            t = vp.inertia([c])
            self.assertEqual(t.coordinates, ("c",))
            expected = 0.2 * (1 + 1 / (2 * c ** 3))
            self.assertAlmostEqual(entry(t.m, 0, 0), expected, delta=1e-14)
            radius = 1.21725 * 236 ** (1 / 3)
            unit = 236 * 931.49410242 * radius ** 2 / 197.3269804 ** 2
            self.assertAlmostEqual(entry(t.m_hbar2_mev, 0, 0), expected * unit, delta=1e-12 * unit)

    def test_names_indices_and_mirror(self):
        params = [1.6, 0.1, 0.3, 0.02]
        t = vp.inertia(params, ["c", "a3", "a4", "a5"])
        same = vp.inertia(params, [0, 1, 2, 3])
        self.assertEqual(t.coordinates, ("c", "a3", "a4", "a5"))
        mirrored = vp.inertia([1.6, -0.1, 0.3, -0.02])
        for i in range(4):
            for j in range(4):
                self.assertEqual(entry(t.m, i, j), entry(t.m, j, i))
                self.assertEqual(entry(t.m, i, j), entry(same.m, i, j))
                sign = -1 if (i + j) % 2 else 1
                self.assertAlmostEqual(entry(mirrored.m, i, j), sign * entry(t.m, i, j), delta=1e-13)
        # A subset is the block of the full tensor.
        part = vp.inertia(params, ["a4", "c"])
        self.assertAlmostEqual(entry(part.m, 0, 1), entry(t.m, 2, 0), delta=1e-14)

    def test_refusals(self):
        for kwargs, error in [(dict(coordinates=["a7"]), ValueError),
                              (dict(coordinates=["c", "c"]), ValueError),
                              (dict(coordinates=["x"]), ValueError),
                              (dict(coordinates=[]), ValueError),
                              (dict(coordinates=[True]), TypeError),
                              (dict(mass_number="236"), TypeError)]:
            with self.assertRaises(error, msg=str(kwargs)):
                vp.inertia([1.5, 0.0, 0.2], **kwargs)
        with self.assertRaises(vp.VornError) as raised:
            vp.inertia([1.5], mass_number=math.nan)
        self.assertEqual(raised.exception.status, 3)
        with self.assertRaises(vp.VornError) as raised:
            vp.inertia([1.0, 0.0, -0.3])
        self.assertEqual(raised.exception.status, 4)



class InertiaScanTest(unittest.TestCase):
    SHAPES = [[1.6, 0.1, 0.3], [1.0], [1.0, 0.0, -0.3], [2.0, -0.05, 0.5]]

    def test_scan_is_inertia_shape_by_shape(self):
        # One call per shape: the same tensors, bit for bit, whatever the
        # threads; a shape the library refuses is NaN with its status.
        for threads in (1, 3):
            res = vp.scan(self.SHAPES, outputs=("inertia", "shape"), coordinates=["c", "a4"],
                          threads=threads)
            self.assertEqual(res.inertia.coordinates, ("c", "a4"))
            for k, params in enumerate(self.SHAPES):
                m = res.inertia.m[k]
                try:
                    expected = vp.inertia(params, ["c", "a4"]).m
                except (vp.VornError, ValueError):
                    expected = None
                if expected is None:
                    self.assertNotEqual(res.inertia.status[k], 0)
                    self.assertTrue(all(math.isnan(m[i][j]) for i in range(2) for j in range(2)))
                    self.assertTrue(res.messages[k])
                else:
                    self.assertEqual(res.inertia.status[k], 0)
                    self.assertEqual([[m[i][j] for j in range(2)] for i in range(2)],
                                     [[expected[i][j] for j in range(2)] for i in range(2)])

    def test_default_coordinates_and_errors(self):
        res = vp.scan(self.SHAPES[:1], outputs=("inertia",))
        self.assertEqual(res.inertia.coordinates, ("c", "a3", "a4"))
        joined = vp._scan.concatenate([res, res])
        self.assertEqual(joined.inertia.coordinates, ("c", "a3", "a4"))
        for coordinates in (["c", "c"], ["a9"], []):
            with self.assertRaises(ValueError, msg=coordinates):
                vp.scan(self.SHAPES, outputs=("inertia",), coordinates=coordinates)
        with self.assertRaisesRegex(ValueError, "inertia output runs on local threads"):
            vp.scan(self.SHAPES, outputs=("shape", "inertia"), client=object())


if __name__ == "__main__":
    unittest.main()
